#include "timer/timer_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QMetaMethod>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

#include "app/catch_and_log.h"
#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/library_binding.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "app/task_list_request.h"
#include "app/texts.h"
#include "app/timer_hooks.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/qt/held_input.h"
#include "platform/qt/message_box.h"
#include "platform/qt/text_fit.h"
#include "timer/controls.h"
#include "timer/dialogs.h"
#include "timer/hours.h"
#include "timer/session_state.h"
#include "timer/skin.h"
#include "timer/typed_list.h"
#include "qt_text.h"

namespace lw = quillmere::ledgerWeave;
using timer::kInfoBlack;
using timer::kInfoBlue;
using timer::kInfoDarkRed;
using timer::kInfoRed;

namespace {

using timer::qt_text::Q;
using timer::qt_text::W;
using timer::TypedList;
QColor Colour(unsigned rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

// The default info line in the width of `line`: the state stays whole, and names too long for
// the line give up their middles.
QString FittedDefaultLine(const QWidget& line, const std::wstring& project, const std::wstring& task, bool started,
                          bool paused, bool logging) {
    const QFont& font = line.font();
    const QString projectName = Q(project), taskName = Q(task);
    return platform::FitComposedText(
        [&](int nameWidth) {
            return Q(timer::DefaultInfoText(W(platform::ShortenMiddle(projectName, font, nameWidth)),
                                            W(platform::ShortenMiddle(taskName, font, nameWidth)), started, paused,
                                            logging));
        },
        font, line.width(), 1);
}

bool disconnecting = false;

// The window's pixel layout as built (the full layout); the layout states move groups from here.
constexpr int kWidth = 430;
constexpr int kLabelX = 10, kLabelWidth = 62;
constexpr int kListX = 76, kListWidth = 318, kRowHeight = 26;
constexpr int kSmallButtonX = 404;
constexpr int kClientTop = 10, kProjectTop = 42, kTaskTop = 74, kNotesTop = 106, kNotesHeight = 50;
constexpr int kInfoTop = 162, kClockTop = 184, kLogTop = 234;
constexpr int kFullHeight = 292;

const QString kClientHeader = QStringLiteral("- [optional] select a client -");
const QString kProjectHeader = QStringLiteral("- select a project -");
const QString kTaskHeader = QStringLiteral("- select a task -");

// Keeps the window's ticks out while a tick runs or a box or dialog of the window is open: a
// modal loop lets timers fire, and a tick must neither re-enter nor stack questions.
class BusyScope {
public:
    explicit BusyScope(int& busy) : busy_(busy) { ++busy_; }
    ~BusyScope() { --busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& busy_;
};

struct Placed {
    QWidget* widget;
    int y;  // top in the full layout
};

QPixmap Picture(const char* name, timer::SkinTone tone, timer::SkinState state, QSize size = {}) {
    return timer::SkinPicture(QString::fromLatin1(name), tone, state, size);
}

void SetPictures(COwnerStatic* button, const char* name, timer::SkinTone tone, QSize size = {}) {
    using S = timer::SkinState;
    button->SetBitmaps(Picture(name, tone, S::Normal, size), Picture(name, tone, S::Hover, size),
                       Picture(name, tone, S::Pressed, size));
}

QString AppText(const wchar_t* suffix) { return Q(GetAppName() + suffix); }

}  // namespace

// ---- construction ----

CSkinedTimerDlg::CSkinedTimerDlg(const TimerServices& services, const lw::TMR_HOTKEY* preset, bool listed,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), services_(services), clock_(services.clock), listed_(listed) {
    HG_TRACE_CALL();
    sender_ = std::make_unique<timer::LogSender>(services.connections);
    settle_ = std::make_unique<timer::LogSettle>(clock_, [this] { ShowTimeLeft(); });
    if (preset)
        preset_ = std::make_unique<lw::TMR_HOTKEY>(*preset);
    setObjectName(QStringLiteral("timerWindow"));
    setWindowTitle(Q(GetAppName()));
    setWindowIcon(QIcon(timer::SkinIcon(64)));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(timer::SkinStyleSheet());
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    if (GetAlwaysOnTop())
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);

    CreateControls();
    CreateActions();
    ConnectSession();
    display_->SetText(QStringLiteral("00:00:00"));
    PlaceOnScreen();
    FormatControls();
    if (preset_)
        LoadDataReadHotkeyInfo();
    else
        LoadData();
}

CSkinedTimerDlg::~CSkinedTimerDlg() {
    // A task list still coming goes nowhere: its answer no longer reaches this window.
    if (tasksComing_)
        tasksComing_->request->Drop();
    for (QTimer* t : timers_)
        if (t)
            t->stop();
}

void CSkinedTimerDlg::CreateControls() {
    const auto name = [](QWidget* w, int id) { w->setObjectName(QStringLiteral("control%1").arg(id)); };
    const auto label = [this](const QString& text, int y) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("fieldLabel"));
        l->setGeometry(kLabelX, y + 4, kLabelWidth, 18);
        return l;
    };
    // `enoughRows`: more rows than this, and Return in the closed list opens it (two clients, or
    // two projects or tasks besides the fixed rows).
    const auto list = [this, &name](int id, int y, const std::map<int, std::wstring>& ids, int enoughRows,
                                    std::unique_ptr<TypedList>& typing) {
        auto* c = new QComboBox(this);
        name(c, id);
        typing = std::make_unique<TypedList>(c, ids, enoughRows);
        c->setMaxVisibleItems(14);
        c->setGeometry(kListX, y, kListWidth, kRowHeight);
        // A long name shows its beginning, in the edit field and in the open list.
        c->view()->setTextElideMode(Qt::ElideRight);
        c->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return c;
    };
    clientLabel_ = label(QStringLiteral("&Client:"), kClientTop);
    clients_ = list(kClientList, kClientTop, clientIds_, 2, typing_[0]);
    clientLabel_->setBuddy(clients_);
    projectLabel_ = label(QStringLiteral("&Project:"), kProjectTop);
    projects_ = list(kProjectList, kProjectTop, projectIds_, 3, typing_[1]);
    projectLabel_->setBuddy(projects_);
    taskLabel_ = label(QStringLiteral("&Task:"), kTaskTop);
    tasks_ = list(kTaskList, kTaskTop, taskIds_, 3, typing_[2]);
    taskLabel_->setBuddy(tasks_);
    notesLabel_ = label(QStringLiteral("Notes:"), kNotesTop - 2);
    notes_ = new QPlainTextEdit(this);
    name(notes_, kNotes);
    notes_->setGeometry(kListX, kNotesTop, kListWidth, kNotesHeight);
    notes_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    notes_->setTabChangesFocus(true);
    notes_->installEventFilter(this);

    const auto button = [this, &name](int id, int x, int y, int w, int h) {
        auto* b = new COwnerStatic(id, this);
        name(b, id);
        b->setGeometry(x, y, w, h);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    hideClientButton_ = button(kHideClient, kSmallButtonX, kClientTop + 5, 16, 16);
    showClientButton_ = button(kShowClient, kSmallButtonX, kClientTop + 5, 16, 16);
    collapseButton_ = button(kCollapse, kSmallButtonX, kInfoTop + 1, 16, 16);
    expandButton_ = button(kExpand, kSmallButtonX, kInfoTop + 1, 16, 16);
    startButton_ = button(kStartPause, 318, kClockTop, 52, 48);
    resetButton_ = button(kReset, 372, kClockTop, 52, 48);
    logButton_ = button(kLog, 318, kLogTop, 106, 50);

    infoLine_ = new COwnerLabel(this);
    name(infoLine_, kInfoLine);
    infoLine_->setGeometry(kLabelX, kInfoTop, 384, 18);

    display_ = new CTimerStatic(kTimeDisplay, this);
    name(display_, kTimeDisplay);
    display_->setGeometry(kLabelX, kClockTop, 300, 100);
    display_->setCursor(Qt::PointingHandCursor);
    editor_ = new CEditTimeCtrl(this);
    name(editor_, kDurationEditor);
    editor_->setGeometry(kLabelX, kClockTop, 300, 100);
    editor_->hide();

    // Tab goes through the lists and the notes, then the clock and its buttons.
    for (COwnerStatic* b : {static_cast<COwnerStatic*>(display_), startButton_, resetButton_, logButton_})
        b->SetFocusable(true);
    QWidget* const order[] = {clients_, projects_, tasks_, notes_, display_, editor_, startButton_, resetButton_,
                              logButton_};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    for (COwnerStatic* b : {startButton_, resetButton_, logButton_, hideClientButton_, showClientButton_,
                            collapseButton_, expandButton_, static_cast<COwnerStatic*>(display_)})
        connect(b, &COwnerStatic::clicked, this, [this](int id) {
            info_.Release();
            switch (id) {
            case kStartPause: OnStartOrPause(); break;
            case kReset: OnStop(); break;
            case kLog: OnSubmit(); break;
            case kTimeDisplay: OnEditMode(); break;
            case kHideClient: OnHideClient(); break;
            case kShowClient: OnShowClient(); break;
            case kCollapse: OnCollapse(); break;
            case kExpand: OnExpand(); break;
            default: break;
            }
        });
    connect(editor_, &CEditTimeCtrl::secondsChanged, this, [this](std::int64_t seconds) {
        if (clock_.IsPaused())
            clock_.SetEditorSeconds(seconds);
    });
    for (int index = 0; index < 3; ++index) {
        const TypedList& typing = *typing_[index];
        QComboBox* list = typing.List();
        connect(list, &QComboBox::activated, this, [this, index](int row) { OnListPick(index, row); });
        connect(&typing, &TypedList::typed, this, [this] { WakeTicks(); });
        connect(&typing, &TypedList::returnPressed, this, [this, list] { OnListReturn(list); });
        connect(&typing, &TypedList::typingEnded, this, [this, index] { SettleTyping(index); });
    }
}

void CSkinedTimerDlg::CreateActions() {
    const auto action = [this](const QString& text, const char* name, void (CSkinedTimerDlg::*handler)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    startAction_ = action(QStringLiteral("Start Timer"), "startTimerAction", &CSkinedTimerDlg::OnShellrightStarttimer);
    resetAction_ = action(QStringLiteral("Reset Timer"), "resetTimerAction", &CSkinedTimerDlg::OnShellrightStoptimer);
    logAction_ = action(QStringLiteral("Log Hours"), "logHoursAction", &CSkinedTimerDlg::OnSubmit);
    refreshAction_ = action(QStringLiteral("Refresh Clients && Projects list"), "refreshListsAction",
                            &CSkinedTimerDlg::OnShellrightRefreshclientsprojectslist);
}

void CSkinedTimerDlg::ConnectSession() {
    if (!services_.session)
        return;
    screenSaverSeen_ = services_.session->IsScreenSaverActive();
    connect(services_.session, &timer::SessionStateSource::lockedChanged, this, [this](bool locked) {
        HG_TRACE_CALL();
        Guarded(L"SessionChange", [&] { OnSessionLocked(locked); });
    });
    // The one-second work follows the screen saver; a window whose ticks sleep looks at once.
    connect(services_.session, &timer::SessionStateSource::screenSaverActiveChanged, this, [this] { WakeTicks(); });
}

void CSkinedTimerDlg::PlaceOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const timer::Box box = timer::PlaceWindow({area.x(), area.y(), area.width(), area.height()}, kWidth, kFullHeight,
                                              GetTimerRightPos(), GetTimerBottomPos());
    GetLogger().Trace("rcDesktop: x=" + std::to_string(area.x()) + ",y=" + std::to_string(area.y()) +
                      ",cx=" + std::to_string(area.width()) + ",cy=" + std::to_string(area.height()) +
                      "; rcWnd: x=" + std::to_string(box.x) + ",y=" + std::to_string(box.y) +
                      ",cx=" + std::to_string(box.width) + ",cy=" + std::to_string(box.height));
    setFixedSize(box.width, box.height);
    setGeometry(box.x, box.y, box.width, box.height);
}

void CSkinedTimerDlg::FormatControls() {
    SetStartButtonMode(false, QStringLiteral("Start the timer"));
    using T = timer::SkinTone;
    SetPictures(resetButton_, "reset", T::Reset);
    SetPictures(logButton_, "log", T::Log);
    SetPictures(hideClientButton_, "arrow_up", T::Small);
    SetPictures(showClientButton_, "arrow_down", T::Small);
    SetPictures(collapseButton_, "arrow_up", T::Small);
    SetPictures(expandButton_, "arrow_down", T::Small);
    SetPictures(display_, "time_face", T::Face, display_->size());
    resetButton_->setEnabled(false);
    resetButton_->setToolTip(QStringLiteral("Reset the timer"));
    logButton_->setToolTip(QStringLiteral(
        "Submit the time to your FreshBooks account (or local database if running in Offline mode)"));
    hideClientButton_->setToolTip(QStringLiteral("Hide the Client's selection box"));
    showClientButton_->setToolTip(QStringLiteral("Show the Client's selection box"));
    collapseButton_->setToolTip(QStringLiteral("Run the timer in compact mode"));
    expandButton_->setToolTip(QStringLiteral("Run the timer in expand mode"));
    display_->setToolTip(QStringLiteral("Click to edit current timer time"));
    editor_->setToolTip(QStringLiteral(
        "Click on one of Hours/Minutes/Seconds and use the arrows modify the current timer's time"));

    static const int periods[] = {0, 1000, 1000, 60000};
    for (int i = 0; i < 4; ++i) {
        timers_[i] = new QTimer(this);
        timers_[i]->setInterval(periods[i]);
    }
    // The display timer is set anew for every tick (ScheduleTicks).
    QTimer* display = timers_[kDisplayTimer - 1];
    display->setSingleShot(true);
    display->setTimerType(Qt::PreciseTimer);
    connect(display, &QTimer::timeout, this, [this] {
        OnTimer(kDisplayTimer);
        // A running clock's tick does the one-second work too: one wake-up a second.
        if (clock_.IsRunning()) {
            OnTimer(kConnectionTimer);
            OnTimer(kListTimer);
        }
        ScheduleTicks();
    });
    connect(timers_[kConnectionTimer - 1], &QTimer::timeout, this, [this] { OnTimer(kConnectionTimer); });
    connect(timers_[kListTimer - 1], &QTimer::timeout, this, [this] {
        OnTimer(kListTimer);
        ScheduleTicks();
    });
    connect(timers_[kSaveTimer - 1], &QTimer::timeout, this, [this] { OnTimer(kSaveTimer); });
    if (services_.runTimers)
        timers_[kSaveTimer - 1]->start();
    WakeTicks();

    clients_->setToolTip(QStringLiteral("Choose a Client to filter Projects by the selected Client"));
    projects_->setToolTip(QStringLiteral("Choose a Project or click [new project] to create new Project"));
    tasks_->setToolTip(QStringLiteral("First select a Project, then choose a Task or click [new task] to create new Task"));
    notes_->setToolTip(QStringLiteral("Write any notes here before submitting the time"));

    measures_ = {kClientTop, kProjectTop, kInfoTop, kFullHeight};
    hideClients_ = GetHideClientsFilter();
    compact_ = GetTimerCompactMode();
    ManageCollapseExpandState();
}

void CSkinedTimerDlg::SetStartButtonMode(bool running, const QString& tip) {
    SetPictures(startButton_, running ? "pause" : "start", running ? timer::SkinTone::Hold : timer::SkinTone::Go);
    startButton_->setToolTip(tip);
}

void CSkinedTimerDlg::ShowEditor(bool editor) {
    editor_->setVisible(editor);
    display_->setVisible(!editor);
}

// ---- layout ----

void CSkinedTimerDlg::ManageCollapseExpandState() {
    HG_TRACE_CALL();
    const timer::LayoutPlan plan = timer::PlanLayout(measures_, CurrentLayout());
    clientLabel_->setVisible(plan.clientRow);
    clients_->setVisible(plan.clientRow);
    hideClientButton_->setVisible(plan.hideClientButton);
    showClientButton_->setVisible(plan.showClientButton);
    collapseButton_->setVisible(plan.collapseButton);
    expandButton_->setVisible(plan.expandButton);

    const Placed middle[] = {{projectLabel_, kProjectTop + 4}, {projects_, kProjectTop}, {taskLabel_, kTaskTop + 4},
                             {tasks_, kTaskTop},              {notesLabel_, kNotesTop + 2}, {notes_, kNotesTop}};
    for (const Placed& p : middle) {
        p.widget->move(p.widget->x(), p.y + plan.middleTop - kProjectTop);
        p.widget->setVisible(plan.middleGroup);
    }
    const Placed bottom[] = {{infoLine_, kInfoTop},          {collapseButton_, kInfoTop + 1}, {expandButton_, kInfoTop + 1},
                             {display_, kClockTop},          {editor_, kClockTop},           {startButton_, kClockTop},
                             {resetButton_, kClockTop},      {logButton_, kLogTop}};
    for (const Placed& p : bottom)
        p.widget->move(p.widget->x(), p.y + plan.infoTop - kInfoTop);

    if (height() != plan.height) {
        const QRect g = geometry();
        const timer::Box box = timer::ResizeKeepingBottom({g.x(), g.y(), g.width(), g.height()}, plan.height);
        setFixedSize(box.width, box.height);
        setGeometry(box.x, box.y, box.width, box.height);
    }
    show();
}

// ---- the clock ----

void CSkinedTimerDlg::OnStartOrPause() {
    HG_TRACE_CALL();
    CatchAndLog(L"OnStartOrPause", [&] {
        if (clock_.PendingId() > 0) {
            SetInfoText(L"There is a saved timer, please wait...", kInfoRed);
            return;
        }
        emit takingTrayIcon(this);
        if (clock_.IsPaused())
            clock_.SetEditorSeconds(editor_->Seconds());
        const timer::ClockStep step = clock_.Toggle();
        resetButton_->setEnabled(true);
        switch (step) {
        case timer::ClockStep::Started:
            choice_.Start();
            display_->SetLeftText(QStringLiteral("Started: ") + LocalTime(clock_.FirstStartTime()));
            ShowRunningClock();
            break;
        case timer::ClockStep::Paused:
            display_->SetRightText(QStringLiteral("Last pause: ") + LocalTime(clock_.LastPauseTime()));
            ShowPausedClock();
            emit timeCounterSaveDue(false);
            break;
        case timer::ClockStep::Resumed:
            ShowRunningClock();
            RequestTrayIcon(TrayIcon::Paused);
            emit timeCounterSaveDue(false);
            break;
        case timer::ClockStep::Blocked:
            break;
        }
        UpdateActions();
    });
}

void CSkinedTimerDlg::OnEditMode() {
    HG_TRACE_CALL();
    CatchAndLog(L"OnEditMode", [&] {
        if (!clock_.IsRunning())
            OnStartOrPause();
        OnStartOrPause();
        if (clock_.IsPaused())
            editor_->setFocus();
    });
}

void CSkinedTimerDlg::OnStop() {
    HG_TRACE_CALL();
    CatchAndLog(L"OnStop", [&] {
        BusyScope busy(busy_);
        const platform::BoxAnswer answer =
            platform::AskMessageBox(this, platform::BoxIcon::Question, GetAppName(),
                                    L"Are you sure you want to reset the timer?", platform::BoxButtons::YesNo,
                                    platform::BoxAnswer::Yes);
        if (answer != platform::BoxAnswer::Yes)
            return;
        ClearTimer();
        emit timeCounterCleared();
    });
}

void CSkinedTimerDlg::OnSubmit() {
    HG_TRACE_CALL();
    CatchAndLog(L"OnSubmit", [&] { LogHours(false); });
}

void CSkinedTimerDlg::SwitchClientRow(bool hide) {
    SetHideClientsFilter(hide);
    ShowHideClientsFilter();
    emit hideClientsChanged();
}

void CSkinedTimerDlg::SwitchCompact(bool compact) {
    compact_ = compact;
    SetTimerCompactMode(compact);
    ManageCollapseExpandState();
}

void CSkinedTimerDlg::OnHideClient() {
    HG_TRACE_CALL();
    CatchAndLog(L"OnHideClient", [&] { SwitchClientRow(true); });
}

void CSkinedTimerDlg::OnShowClient() {
    HG_TRACE_CALL();
    CatchAndLog(L"OnShowClient", [&] { SwitchClientRow(false); });
}

void CSkinedTimerDlg::OnCollapse() {
    HG_TRACE_CALL();
    CatchAndLog(L"OnCollapse", [&] { SwitchCompact(true); });
}

void CSkinedTimerDlg::OnExpand() {
    HG_TRACE_CALL();
    CatchAndLog(L"OnExpand", [&] { SwitchCompact(false); });
}

QString CSkinedTimerDlg::LocalTime(std::optional<timer::UtcSeconds> time) const {
    return Q(timer::FormatTime12(services_.clock.ToLocal(time.value_or(0))));
}

void CSkinedTimerDlg::ShowRunningClock() {
    SetStartButtonMode(true, QStringLiteral("Stop the timer"));
    ShowEditor(false);
    shownSeconds_ = clock_.ElapsedSeconds();
    display_->SetText(Q(timer::FormatClockText(shownSeconds_)));
    RequestTrayTip(AppText(L" running"));
    ManageCollapseExpandState();
}

void CSkinedTimerDlg::ShowPausedClock() {
    editor_->SetSeconds(clock_.EditorSeconds());
    SetStartButtonMode(false, QStringLiteral("Resume the timer"));
    ShowEditor(true);
    RequestTrayTip(AppText(L" paused"));
    RequestTrayIcon(TrayIcon::Paused);
}

void CSkinedTimerDlg::ShowRestoredClock(timer::UtcSeconds lastPause) {
    HG_TRACE_CALL();
    clock_.SetAutoPaused(false);
    if (clock_.IsStarted())
        choice_.Start();
    resetButton_->setEnabled(clock_.IsStarted());
    display_->SetLeftText(QStringLiteral("Started: ") + LocalTime(clock_.FirstStartTime()));
    display_->SetRightText(QStringLiteral("Last pause: ") + LocalTime(lastPause));
    if (clock_.IsRunning()) {
        ShowRunningClock();
        RequestTrayIcon(TrayIcon::Paused);
    } else {
        ShowPausedClock();
    }
    UpdateActions();
    // A log of this timer whose answer never came is settled before the timer is used.
    LogUnderWay underWay(*this);
    underWay.Begin(false);
    Guarded(L"SettleLog", [&] {
        timer::ThrowFailure(SendLog(L"", [&](const timer::LogFinish& finish) { return sender_->Settle(finish); }));
    });
}

void CSkinedTimerDlg::SetDisconnecting(bool on) { disconnecting = on; }

void CSkinedTimerDlg::ClearTimer() {
    HG_TRACE_CALL();
    preset_.reset();
    sender_->Forget();
    clock_.Reset();
    choice_.End();
    reminder_.Reset();
    shownSeconds_ = 0;
    resetButton_->setEnabled(false);
    SetStartButtonMode(false, QStringLiteral("Start the timer"));
    display_->SetLeftText(QString());
    display_->SetRightText(QString());
    display_->SetText(QStringLiteral("00:00:00"));
    editor_->SetSeconds(0);
    ShowEditor(false);
    RequestTrayTip(QStringLiteral("Not running"));
    RequestTrayIcon(TrayIcon::Paused);
    notes_->clear();
    UpdateActions();
    if (!disconnecting && !closing_ && GetResetProjectTaskAfterResetOrLog())
        LoadData();
}

void CSkinedTimerDlg::OnSessionLocked(bool locked) {
    if (locked) {
        if (GetStopTimerIfScreenSaverIsRunning() && clock_.IsRunning()) {
            OnStartOrPause();
            clock_.SetAutoPaused(true);
        }
        return;
    }
    if (!clock_.IsAutoPaused())
        return;
    const bool resume = GetAutoResumeAfterScreenSaver();
    if (resume)
        OnStartOrPause();
    if (resume)
        RequestBalloon(AppText(L" running"), QStringLiteral("Timer resumed after station unlock."));
    else
        RequestBalloon(AppText(L" paused"), QStringLiteral("Timer paused because of station lock."));
}

// ---- the tray, through the owner ----

void CSkinedTimerDlg::RequestTrayIcon(TrayIcon icon) {
    if (ownsTrayIcon_)
        emit trayIconRequested(icon);
}

void CSkinedTimerDlg::RequestTrayTip(const QString& tip) {
    if (ownsTrayIcon_)
        emit trayTipRequested(tip);
}

void CSkinedTimerDlg::RequestBalloon(const QString& title, const QString& text) {
    if (ownsTrayIcon_)
        emit balloonRequested(title, text);
}

void CSkinedTimerDlg::UpdateActions() {
    startAction_->setText(!clock_.IsStarted() ? QStringLiteral("Start Timer")
                          : clock_.IsPaused() ? QStringLiteral("Resume Timer")
                                              : QStringLiteral("Stop Timer"));
    resetAction_->setEnabled(clock_.IsStarted());
    logAction_->setEnabled(clock_.IsStarted());
    bool online = false;
    CatchAndLog(L"UpdateActions", [&] {
        online = !services_.connections.GetStore().GetHourGlintOffline() && services_.connections.HasOnlineConnection();
    });
    refreshAction_->setEnabled(online);
    WakeTicks();
}

void CSkinedTimerDlg::OnShellrightStarttimer() {
    HG_TRACE_CALL();
    OnStartOrPause();
    show();
    raise();
}

void CSkinedTimerDlg::OnShellrightStoptimer() {
    HG_TRACE_CALL();
    OnStop();
    show();
    raise();
}

// ---- the info line ----

void CSkinedTimerDlg::SetInfoText(const std::wstring& text, unsigned colour) {
    info_.Set(text, colour);
    infoLine_->SetText(Q(text), Colour(colour));
    WakeTicks();  // the message goes after a while
}

void CSkinedTimerDlg::SetHeldInfoText(const std::wstring& text, unsigned colour) {
    SetInfoText(text, colour);
    info_.SetHeld(text, colour, services_.clock.NowUtc());
}

std::wstring CSkinedTimerDlg::GetInfoText() const { return W(infoLine_->GetText()); }

void CSkinedTimerDlg::ShowDefaultLine() {
    if (info_.StandingShown() && !logUnderWay_) {
        infoLine_->SetText(Q(info_.StandingText()), Colour(info_.StandingColour()));
        return;
    }
    const std::wstring project = GetSelProject();
    const std::wstring task = GetSelTask();
    infoLine_->SetText(FittedDefaultLine(*infoLine_, project, task, clock_.IsStarted(), clock_.IsPaused(), logUnderWay_),
                       Colour(kInfoBlack));
}

void CSkinedTimerDlg::ShowLogUnderWay(bool on, bool clearLine) {
    logUnderWay_ = on;
    if (clearLine)
        info_.Clear();
    if (!info_.ShowsMessage())
        ShowDefaultLine();
    WakeTicks();
}

CSkinedTimerDlg::LogUnderWay::~LogUnderWay() {
    if (on_)
        window_.ShowLogUnderWay(false);
}

void CSkinedTimerDlg::LogUnderWay::Begin(bool clearLine) {
    on_ = true;
    window_.ShowLogUnderWay(true, clearLine);
}

template <class Body>
std::wstring CSkinedTimerDlg::Guarded(const wchar_t* tag, Body&& body) {
    try {
        body();
        return {};
    } catch (...) {
        const std::wstring message = CurrentExceptionMessage();
        LogFailure(tag, 0, message);
        std::wstring line = std::wstring(tag) + L": " + message;
        SetInfoText(line, kInfoDarkRed);
        return line;
    }
}

// ---- the window timers ----

void CSkinedTimerDlg::WakeTicks() {
    if (!timers_[0])
        return;  // still being made
    hideClientsSetting_ = GetHideClientsFilter();
    stopOnScreenSaverSetting_ = GetStopTimerIfScreenSaverIsRunning();
    reminderMinutesSetting_ = GetRunningReminderOnMinutes();
    connectionSeen_ = false;
    if (!services_.runTimers)
        return;
    if (!clock_.IsRunning()) {
        for (int id : {kConnectionTimer, kListTimer})
            if (!timers_[id - 1]->isActive())
                timers_[id - 1]->start();
    }
    ScheduleTicks();
}

void CSkinedTimerDlg::ScheduleTicks() {
    if (!services_.runTimers || !timers_[0])
        return;
    QTimer* display = timers_[kDisplayTimer - 1];
    QTimer* connection = timers_[kConnectionTimer - 1];
    QTimer* lists = timers_[kListTimer - 1];
    if (clock_.IsRunning()) {
        // The shown time changes with each second of the system clock.
        const int intoSecond = static_cast<int>(QDateTime::currentMSecsSinceEpoch() % 1000);
        display->start(1000 - intoSecond + 20);
        connection->stop();
        lists->stop();
        return;
    }
    // A clock that stopped or paused shows so once, at once (a second later while a box is open).
    const bool stateShown = clock_.IsStarted() ? pausedShown_ : notStartedShown_;
    if (!stateShown)
        display->start(busy_ > 0 ? 1000 : 0);
    else
        display->stop();
    if (TicksSettled()) {
        connection->stop();
        lists->stop();
    } else if (!lists->isActive()) {
        connection->start();
        lists->start();
    }
}

bool CSkinedTimerDlg::TicksSettled() const {
    if (!connectionSeen_ || clock_.IsRunning() || clock_.IsAutoPaused() || clock_.PendingId() > 0 ||
        !info_.Settled())
        return false;
    const FreshbooksDataCache& cache = services_.cache;
    return !cache.IsLoaderRunning() && cache.GetStatusText().empty() && cache.GetClientsStamp() == clientsStampSeen_ &&
           cache.GetProjectsStamp() == projectsStampSeen_;
}

void CSkinedTimerDlg::OnTimer(int id) {
    if (busy_ > 0)
        return;
    BusyScope busy(busy_);
    switch (id) {
    case kDisplayTimer:
        Guarded(L"OnTimer", [&] { DisplayTick(); });
        break;
    case kConnectionTimer:
        Guarded(L"RefreshInvalidated", [&] { ConnectionTick(); });
        connectionSeen_ = true;
        break;
    case kListTimer:
        ListTick();
        break;
    case kSaveTimer:
        if (clock_.IsStarted())
            emit timeCounterSaveDue(false);
        break;
    default:
        break;
    }
}

void CSkinedTimerDlg::DisplayTick() {
    if (!clock_.IsStarted()) {
        if (!notStartedShown_) {
            notStartedShown_ = true;
            shownSeconds_ = 0;
            display_->SetText(QStringLiteral("00:00:00"));
            RequestTrayTip(QStringLiteral("Not running"));
            RequestTrayIcon(TrayIcon::NotRunning);
        }
        return;
    }
    notStartedShown_ = false;
    if (clock_.IsRunning()) {
        pausedShown_ = false;
        const std::int64_t elapsed = clock_.ElapsedSeconds();
        if (elapsed == shownSeconds_)
            return;
        shownSeconds_ = elapsed;
        const QString text = Q(timer::FormatClockText(elapsed));
        display_->SetText(text);
        RequestTrayTip(text + QStringLiteral(" running"));
        RequestTrayIcon(runningIcon_);
        runningIcon_ = runningIcon_ == TrayIcon::RunningA ? TrayIcon::RunningB : TrayIcon::RunningA;
    } else if (!pausedShown_) {
        RequestTrayTip(Q(timer::FormatClockText(shownSeconds_)) + QStringLiteral(" paused"));
        RequestTrayIcon(TrayIcon::Paused);
        pausedShown_ = true;
    }
}

void CSkinedTimerDlg::ConnectionTick() {
    ConnectionManager& connections = services_.connections;
    const bool offline = connections.GetStore().GetHourGlintOffline();
    setWindowTitle(offline ? AppText(L" - offline") : Q(GetAppName()));
    // Offline the lists come from the local store's connection; the loader runs for it as it does
    // online, once per connection seen.
    const bool connected = offline ? connections.HasDataConnection() : connections.HasOnlineConnection();
    if (offlineSeen_ && *offlineSeen_ != offline) {
        // The other mode has other lists, also while a connection stays open: the cache is
        // reloaded and the lists are filled again from it.
        connectionMarker_ = connected ? 0 : -1;
        clientsStampSeen_.clear();
        projectsStampSeen_.clear();
    }
    offlineSeen_ = offline;
    if (!connected && connectionMarker_ != 0) {
        connectionMarker_ = 0;
        listAccount_.clear();
        LoadData();
    } else if (connected && connectionMarker_ == 0) {
        platform::WaitCursor wait;
        connectionMarker_ = -1;
        if (const ConnectionEntry entry = connections.GetDataConnection(true))
            connectionMarker_ = entry->GetId();
        services_.cache.Invalidate();
        services_.cache.StartLoader();
    }
    // A clock not started shows whether FreshBooks is connected now: the badge goes with a
    // connect and comes back with a disconnect.
    if (!clock_.IsStarted())
        RequestTrayIcon(!offline && !connections.HasOnlineConnection() ? TrayIcon::Offline : TrayIcon::NotRunning);
}

void CSkinedTimerDlg::ListTick() {
    Guarded(L"RefreshLists", [&] {
        const std::wstring clientsStamp = services_.cache.GetClientsStamp();
        const std::wstring projectsStamp = services_.cache.GetProjectsStamp();
        const bool clientsChanged = clientsStamp != clientsStampSeen_;
        const bool projectsChanged = projectsStamp != projectsStampSeen_;
        if (clock_.PendingId() > 0 && GetInfoText().empty())
            SetInfoText(L"There is a saved timer, please wait...", kInfoRed);
        if (clientsChanged || projectsChanged) {
            // The projects come last: with them the lists are complete.
            RefillLists(clientsChanged, projectsChanged);
            if (clientsChanged)
                clientsStampSeen_ = clientsStamp;
            if (projectsChanged && clock_.PendingId() > 0)
                emit restoreRequested(clock_.TakePending());
            projectsStampSeen_ = projectsStamp;
        }
        const std::wstring status = services_.cache.GetStatusText();
        if (!status.empty()) {
            using Take = timer::InfoLine::LoaderText;
            const Take take = info_.ForLoaderText(services_.clock.NowUtc(), FreshbooksDataCache::IsProgressText(status));
            if (take == Take::Show)
                SetInfoText(status, kInfoDarkRed);
            if (take != Take::Later)
                services_.cache.SetStatusText(L"");
        }
    });
    if (clock_.IsStarted())
        emit timeCounterSaveDue(false);
    Guarded(L"InfoLine", [&] {
        StandLine();
        switch (info_.Tick(services_.clock.NowUtc())) {
        case timer::InfoLine::Show::Message:
            break;
        case timer::InfoLine::Show::Blank:
            infoLine_->SetText(QString(), Colour(kInfoBlack));
            break;
        case timer::InfoLine::Show::Default:
            ShowDefaultLine();
            break;
        }
    });
    Guarded(L"ScreenSaver", [&] { ScreenSaverStep(); });
    Guarded(L"Reminder", [&] { ReminderStep(); });
}

void CSkinedTimerDlg::ScreenSaverStep() {
    if (!services_.session || !stopOnScreenSaverSetting_)
        return;
    // Every window follows the screen saver by itself.
    const bool active = services_.session->IsScreenSaverActive();
    if (active == screenSaverSeen_)
        return;
    screenSaverSeen_ = active;
    if (active) {
        if (clock_.IsRunning()) {
            OnStartOrPause();
            clock_.SetAutoPaused(true);
        }
        return;
    }
    if (!clock_.IsAutoPaused())
        return;
    const bool resume = GetAutoResumeAfterScreenSaver();
    if (resume) {
        OnStartOrPause();
        RequestBalloon(AppText(L" running"), QStringLiteral("Timer resumed after ScreenSaver deactivation."));
    } else {
        RequestBalloon(AppText(L" paused"), QStringLiteral("Timer paused because of ScreenSaver activation."));
    }
}

void CSkinedTimerDlg::ReminderStep() {
    const int period = reminderMinutesSetting_;
    if (!clock_.IsRunning() || period <= 0)
        return;
    const auto minutes = static_cast<unsigned>(clock_.ElapsedSeconds() / 60);
    if (const auto mark = reminder_.Tick(minutes, static_cast<unsigned>(period)))
        RequestBalloon(QStringLiteral("Just a reminder"),
                       QStringLiteral("%1 is running %2 minutes.").arg(Q(GetAppName()), QString::number(*mark)));
}

// ---- logging ----

std::wstring CSkinedTimerDlg::GetHours(std::int64_t seconds, bool decimal, bool rounding) const {
    return timer::GetHours(seconds, decimal, rounding, timer::RoundingRule::FromSettings());
}

std::wstring CSkinedTimerDlg::FormatNotes() const {
    timer::NotesValues values;
    values.notes = W(notes_->toPlainText());
    const QLocale locale = QLocale::system();
    const auto toQt = [this](timer::UtcSeconds utc) { return QDateTime::fromSecsSinceEpoch(utc); };
    if (const auto first = clock_.FirstStartTime()) {
        values.startDate = W(locale.toString(toQt(*first).date(), QLocale::ShortFormat));
        values.startTime = W(locale.toString(toQt(*first).time(), QLocale::ShortFormat));
    }
    const timer::UtcSeconds now = services_.clock.NowUtc();
    values.endDate = W(locale.toString(toQt(now).date(), QLocale::ShortFormat));
    values.endTime = W(locale.toString(toQt(now).time(), QLocale::ShortFormat));
    return timer::FormatNotes(GetNotesFormat(), values);
}

void CSkinedTimerDlg::RefuseSelection(QComboBox* list, const wchar_t* message) {
    const bool pause = clock_.IsRunning();
    if (pause)
        OnStartOrPause();
    list->setFocus();
    SetInfoText(pause ? std::wstring(message) + L" The timer is paused." : std::wstring(message), kInfoDarkRed);
    if (compact_) {
        // Shown expanded so that the list can be seen; the compact choice itself stays.
        compact_ = false;
        ManageCollapseExpandState();
        compact_ = true;
    }
}

bool CSkinedTimerDlg::LogHours(bool confirmed) {
    HG_TRACE_CALL();
    BusyScope busy(busy_);
    const BusyScope logging(logging_);
    bool logged = false;
    leftTimeSince_ = false;
    guess_.clear();
    // Until the log is done, its error box included.
    LogUnderWay underWay(*this);
    CatchAndLog(L"LogHours", [&](long& step) {
        if (!services_.connections.HasDataConnection()) {
            SetInfoText(L"You are not connected to FreshBooks at the moment.", kInfoDarkRed);
            return;
        }
        if (!clock_.IsStarted()) {
            SetInfoText(L"Timer is not running.", kInfoDarkRed);
            return;
        }
        if (sender_->Busy())
            return;  // this window's log is on its way
        if (!isVisible()) {
            show();
            repaint();
        }
        // Rows still coming are waited for here, in the Log's wait; then a typing left unfinished
        // ends with the Log, as its drop-down closing would end it.
        WaitForTasksComing();
        SettleTypings();
        const std::wstring projectId = SelectedProjectId();
        if (!timer::IsRealId(projectId)) {
            RefuseSelection(projects_, L"Please, select a Project.");
            return;
        }
        // Only a task of the project's own list goes with it (a hotkey's task is added to the
        // project by its log): a list that did not come for the project is asked for again, and
        // while it fails nothing is sent.
        ListChosenProjectsTasks();
        const bool listed = preset_ || choice_.TasksProject() == projectId;
        if (!listed && !choice_.TasksFailure().empty()) {
            SetInfoText(choice_.TasksFailure(), kInfoDarkRed);
            return;
        }
        const std::wstring taskId = SelectedTaskId();
        if (!timer::IsRealId(taskId) || !listed) {
            RefuseSelection(tasks_, L"Please, select a Task.");
            return;
        }
        const std::wstring projectName = GetSelProject();
        const std::wstring taskName = GetSelTask();
        const std::wstring notes = FormatNotes();
        if (clock_.IsRunning())
            OnStartOrPause();
        const std::int64_t seconds = editor_->Seconds();
        shownSeconds_ = seconds;
        const std::wstring clockText = GetHours(seconds, false, true);
        const std::wstring hours = GetHours(seconds, true, true);
        if (GetLogHoursWarningON() && !confirmed) {
            CLogHoursDlg confirmation(projectName, taskName, clockText, hours, this);
            if (confirmation.exec() != QDialog::Accepted)
                return;
        }
        const std::wstring date = timer::FormatEntryDate(clock_.LogDay(GetLogHoursOnStartDay()));
        step = 1;
        const ConnectionEntry entry = services_.connections.GetDataConnection(true);
        if (!entry)
            return;
        step = 2;
        underWay.Begin(true);  // what the line said before the command is over
        const timer::LogEntry sent{projectId, taskId, hours, notes, date, preset_ != nullptr, seconds,
                                   clock_.FirstStartTime()};
        const timer::LogResult result = SendLog(clockText + L" logged", [&](const timer::LogFinish& finish) {
            return sender_->Log(entry, sent, finish);
        });
        timer::ThrowFailure(result);
        step = 4;
        // An earlier send found after the timer counted on leaves the time since on the timer.
        logged = result.outcome != timer::LogOutcome::Ended && !clock_.IsStarted();
        leftTimeSince_ = result.outcome == timer::LogOutcome::Arrived && !logged;
    });
    return logged;
}

timer::LogResult CSkinedTimerDlg::SendLog(const std::wstring& loggedText, const timer::LogSend& send) {
    setEnabled(false);
    const timer::LogResult result = send([&](timer::LogOutcome outcome, const timer::Arrival& arrival) {
        if (clock_.IsPaused())
            clock_.SetEditorSeconds(editor_->Seconds());
        timer::SettledLog settled;
        try {
            settled = settle_->Settle(outcome, arrival, loggedText);
        } catch (const std::wstring& failure) {
            SetInfoText(failure, kInfoDarkRed);
            throw;
        }
        if (outcome == timer::LogOutcome::Arrived && arrival.unsure)
            guess_ = settled.line;
        if (settled.held)
            SetHeldInfoText(settled.line, settled.colour);
        else
            SetInfoText(settled.line, settled.colour);
        if (settled.reset) {
            ClearTimer();
            emit timeCounterCleared();
        } else {
            emit timeCounterSaveDue(false);
        }
    });
    // Input given to this window while it waited was meant for the timer as it was then: a click
    // on Start must not start the timer that the log has just reset. Timers that fell due run
    // here too, still inside the log: nothing waits on FreshBooks in the middle of it.
    {
        const timer::LogSender::WaitingScope stillLogging;
        platform::DropHeldInput(this);
    }
    setEnabled(true);
    return result;
}

void CSkinedTimerDlg::ShowTimeLeft() {
    shownSeconds_ = clock_.ElapsedSeconds();
    display_->SetLeftText(QStringLiteral("Started: ") + LocalTime(clock_.FirstStartTime()));
    if (clock_.IsRunning())
        display_->SetText(Q(timer::FormatClockText(shownSeconds_)));
    else
        editor_->SetSeconds(shownSeconds_);
}

// ---- the lists ----

std::wstring CSkinedTimerDlg::IdOfRow(const std::map<int, std::wstring>& ids, int row) const {
    const auto it = ids.find(row);
    return it == ids.end() ? std::wstring() : it->second;
}

std::wstring CSkinedTimerDlg::SelectedClientId() const { return choice_.ShownId(timer::ChoiceList::Client); }
std::wstring CSkinedTimerDlg::SelectedProjectId() const { return choice_.ShownId(timer::ChoiceList::Project); }
std::wstring CSkinedTimerDlg::SelectedTaskId() const { return choice_.ShownId(timer::ChoiceList::Task); }

int CSkinedTimerDlg::ChosenRow(int list) const {
    const std::wstring id = choice_.ShownId(static_cast<timer::ChoiceList>(list));
    if (id.empty())
        return -1;
    // Mostly the row the list shows current (not while a typing highlights another): the line
    // reads this every tick, and a long project list is then not searched.
    const int current = ListAt(list)->currentIndex();
    if (IdOfRow(IdsAt(list), current) == id)
        return current;
    for (const auto& [row, rowId] : IdsAt(list))
        if (rowId == id)
            return row;
    return -1;
}

QComboBox* CSkinedTimerDlg::ListAt(int list) const {
    QComboBox* const lists[] = {clients_, projects_, tasks_};
    return lists[list];
}

const std::map<int, std::wstring>& CSkinedTimerDlg::IdsAt(int list) const {
    const std::map<int, std::wstring>* const ids[] = {&clientIds_, &projectIds_, &taskIds_};
    return *ids[list];
}

std::vector<timer::ListRow> CSkinedTimerDlg::RowsOf(const QComboBox* list, const std::map<int, std::wstring>& ids) const {
    std::vector<timer::ListRow> rows;
    for (int i = 0; i < list->count(); ++i)
        rows.push_back({W(list->itemText(i)), IdOfRow(ids, i)});
    return rows;
}

void CSkinedTimerDlg::FillList(QComboBox* list, std::map<int, std::wstring>& ids, const timer::SelectionList& rows) {
    const QSignalBlocker block(list);
    list->clear();
    ids.clear();
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        list->addItem(Q(rows.rows[i].text));
        ids[static_cast<int>(i)] = rows.rows[i].id;
    }
    list->setCurrentIndex(rows.selected);
    TypedList::ShowTextStart(list);
}

std::wstring CSkinedTimerDlg::ResetList(QComboBox* list, std::map<int, std::wstring>& ids,
                                        const std::vector<timer::ListRow>& fixedRows, timer::ChoiceList kind) {
    // A fill never takes what a typing left unfinished: the typing goes back first. A typing in
    // a list whose rows are still coming waits for them, unless that list itself is filled anew.
    for (const auto& typing : typing_)
        if (!typing->RowsComing() || typing->List() == list)
            typing->PutBack();
    const std::wstring typed = W(list->currentText());
    FillList(list, ids, choice_.FillWithoutData(kind, fixedRows));
    return typed;
}

std::wstring CSkinedTimerDlg::TasksProjectId() const {
    // A hotkey's window lists its preset's tasks, whatever project it shows.
    return preset_ ? preset_->ProjectId : SelectedProjectId();
}

void CSkinedTimerDlg::ListTasks(const std::wstring& taskId) { LoadTasks(TasksProjectId(), taskId); }

void CSkinedTimerDlg::ChooseAgain(timer::ChoiceList kind) {
    const int index = static_cast<int>(kind);
    QComboBox* list = ListAt(index);
    std::map<int, std::wstring>* const maps[] = {&clientIds_, &projectIds_, &taskIds_};
    std::map<int, std::wstring>& ids = *maps[index];
    std::vector<timer::ListRow> rows = RowsOf(list, ids);
    std::vector<timer::ListRow> fixed;
    while (!rows.empty() && !timer::IsRealId(rows.front().id)) {
        fixed.push_back(rows.front());
        rows.erase(rows.begin());
    }
    FillList(list, ids, choice_.Fill(kind, fixed, rows, L"", L""));
}

void CSkinedTimerDlg::RefillLists(bool clients, bool complete) {
    // Each list asks for what it shows; a started timer's lists keep it whatever they are asked.
    const std::wstring clientId = hideClientsSetting_ ? std::wstring() : SelectedClientId();
    const std::wstring projectId = SelectedProjectId();
    const std::wstring tasksFor = TasksProjectId();
    const std::wstring taskId = SelectedTaskId();
    if (clients) {
        bool changed = false;
        LoadClients(changed, clientId, false);
    }
    projects_->setEditText(QString());
    LoadProjects(projectId, clientId);
    ListTasks(preset_ || TasksProjectId() == tasksFor ? taskId : std::wstring());
    ReportLostChoices(complete);
}

bool CSkinedTimerDlg::FollowMovedProject() {
    const std::wstring projectId = choice_.Held(timer::ChoiceList::Project).id;
    if (!timer::IsRealId(projectId))
        return false;
    const std::wstring before = choice_.Held(timer::ChoiceList::Client).id;
    if (choice_.FollowProjectsClient(ClientOfProject(projectId), !GetHideClientsFilter()))
        moveToTell_ = true;
    return choice_.Held(timer::ChoiceList::Client).id != before;
}

void CSkinedTimerDlg::ReportLostChoices(bool report, const std::wstring& toldBefore) {
    // Without a connection the lists show what the timer keeps; there is nothing to compare.
    if (!services_.connections.HasDataConnection())
        return;
    const std::wstring lost = choice_.Report(!GetHideClientsFilter(), report);
    // The rows came for an act whose report still shows: theirs is part of it, as when the rows
    // were there at once. The lost choices it told name the rows' too, for the time it has left;
    // a move it told stays, and what the rows lost takes its turn after it.
    const bool joined = !toldBefore.empty() && info_.ShowsMessage() && info_.Text() == toldBefore;
    // Told when a choice is lost; then the line stands, in turn with the default line.
    StandLine(joined);
    std::wstring told;
    if (moveToTell_ && timer::IsRealId(SelectedProjectId())) {
        // Named as the data name it: a hidden client row shows no client. A choice lost beside
        // the move stands, and takes its turn once the move's message has gone.
        const CachedClients clients = services_.cache.GetClients();
        const auto found = clients.find(choice_.Held(timer::ChoiceList::Client).id);
        const std::wstring client = found == clients.end() ? L"no client" : found->second.displayName;
        told = GetSelProject() + L" now belongs to " + client + L".";
        SetHeldInfoText(told, kInfoBlue);
    } else if (joined) {
        infoLine_->SetText(Q(info_.Text()), Colour(info_.Colour()));
    } else if (!lost.empty() && !info_.StandingText().empty()) {
        told = info_.StandingText();
        SetInfoText(told, kInfoDarkRed);
    }
    moveToTell_ = false;
    if (tasksComing_ && !told.empty())
        tasksComing_->told = told;
}

void CSkinedTimerDlg::StandLine(bool retell) {
    // A failed task list, until a list comes; else the lost choices, until chosen again, or the
    // user chooses, or the timer ends (the client only while its row shows).
    const std::wstring& failure = choice_.TasksFailure();
    const std::wstring text = !failure.empty() ? failure : choice_.LostLine(!hideClients_);
    if (retell)
        info_.Restand(text, kInfoDarkRed);
    else
        info_.Stand(text, kInfoDarkRed);
}

void CSkinedTimerDlg::RestoreChoices(const timer::ChoiceIds& ids) {
    HG_TRACE_CALL();
    choice_.Restore(ids);
    RefillLists(true, true);
}

std::wstring CSkinedTimerDlg::ChoiceToSave(timer::ChoiceList kind) const { return choice_.IdToSave(kind); }

bool CSkinedTimerDlg::ConnectedForLists(std::wstring& account) {
    if (!services_.connections.HasDataConnection())
        return false;
    const ConnectionEntry entry = services_.connections.GetDataConnection(true);
    if (!entry)
        return false;
    account = entry->GetAccount();
    return true;
}

bool CSkinedTimerDlg::Keeps(timer::ChoiceList list) const { return choice_.KindOf(list) == timer::FillKind::Keep; }

void CSkinedTimerDlg::LoadClients(bool& changed, const std::wstring& clientId, bool notify) {
    HG_TRACE_CALL();
    platform::WaitCursor wait;
    Guarded(L"LoadClients", [&] {
        const std::vector<timer::ListRow> header{{W(kClientHeader), timer::kHeaderId}};
        const std::wstring typed = ResetList(clients_, clientIds_, header, timer::ChoiceList::Client);
        std::wstring account;
        if (!ConnectedForLists(account) || GetHideClientsFilter())
            return;
        listAccount_ = account;
        if (Keeps(timer::ChoiceList::Client))
            FollowMovedProject();
        FillList(clients_, clientIds_,
                 choice_.Fill(timer::ChoiceList::Client, header, timer::ClientDataRows(services_.cache.GetClients()),
                              clientId, typed));
        if (notify) {
            OnCbnSelendokCmbClients();
            changed = true;
        }
    });
}

void CSkinedTimerDlg::LoadProjects(const std::wstring& projectId, const std::wstring& clientFilter) {
    HG_TRACE_CALL();
    platform::WaitCursor wait;
    Guarded(L"LoadProjects", [&] {
        std::vector<timer::ListRow> fixed{{W(kProjectHeader), timer::kHeaderId}};
        const std::wstring typed = ResetList(projects_, projectIds_, fixed, timer::ChoiceList::Project);
        std::wstring account;
        if (!ConnectedForLists(account))
            return;
        listAccount_ = account;
        fixed.push_back({L"[new project]", timer::kCreateId});
        std::wstring filter = clientFilter;
        if (Keeps(timer::ChoiceList::Project)) {
            // A kept project wins over the client row: the row follows it first, and a filtered
            // list is the shown client's.
            if (FollowMovedProject() && !GetHideClientsFilter()) {
                bool changed = false;
                LoadClients(changed, L"", false);
            }
            if (!filter.empty())
                filter = GetHideClientsFilter() ? std::wstring() : SelectedClientId();
        }
        FillList(projects_, projectIds_,
                 choice_.Fill(timer::ChoiceList::Project, fixed,
                              timer::ProjectDataRows(services_.cache.GetProjects(), filter), projectId, typed));
        // A hotkey's window keeps its preset's tasks: a task shows only beside a project shown.
        if (preset_ && Keeps(timer::ChoiceList::Task))
            ChooseAgain(timer::ChoiceList::Task);
        OnCbnSelendokCmbProject();
    });
}

void CSkinedTimerDlg::LoadTasks(const std::wstring& projectId, const std::wstring& taskId) {
    HG_TRACE_CALL();
    if (JoinTasksComing(projectId, taskId))
        return;
    DropTasksComing();
    platform::WaitCursor wait;
    std::wstring listed;
    bool asked = false;
    const std::wstring failure = Guarded(L"LoadTasks", [&] {
        std::vector<timer::ListRow> fixed{{W(kTaskHeader), timer::kHeaderId}};
        choice_.TasksListed(L"", choice_.TasksFailure());
        const std::wstring typed = ResetList(tasks_, taskIds_, fixed, timer::ChoiceList::Task);
        std::wstring account;
        if (!ConnectedForLists(account))
            return;
        if ((projectId.empty() || projectId == timer::kHeaderId) && !preset_) {
            // No project, no tasks: a task kept beside a lost project is lost with it.
            FillList(tasks_, taskIds_, choice_.Fill(timer::ChoiceList::Task, fixed, {}, taskId, typed));
            return;
        }
        fixed.push_back({L"[new task]", timer::kCreateId});
        FillList(tasks_, taskIds_, choice_.FillWithoutData(timer::ChoiceList::Task, fixed));  // kept when the cache fails below
        // A hotkey that names no project has no tasks to list; asking the cache would only
        // report a project that was never chosen as missing.
        if (projectId.empty() || projectId == timer::kHeaderId)
            return;
        // Rows the cache must ask FreshBooks for come beside the window (but in a Log's wait).
        if (logging_ == 0 && !services_.cache.AreTasksFresh(projectId) && AskForTasks(projectId, taskId, typed)) {
            asked = true;
            return;
        }
        FillList(tasks_, taskIds_,
                 choice_.Fill(timer::ChoiceList::Task, fixed,
                              timer::TaskDataRows(ProjectTasks(projectId)), taskId, typed));
        listed = projectId;
        OnCbnSelendokCmbTask();
    });
    if (asked)
        return;  // the failure of an earlier list stands until the rows come
    // A hotkey's window lists its preset's tasks whatever it shows, and its log adds the task.
    choice_.TasksListed(listed, preset_ ? std::wstring() : failure);
}

bool CSkinedTimerDlg::AskForTasks(const std::wstring& projectId, const std::wstring& taskId,
                                  const std::wstring& typed) {
    ConnectionEntry connection = services_.connections.GetDataConnection(false);
    if (!connection)
        return false;
    static long serials = 0;
    const long serial = ++serials;
    // The answer is told on the request's thread; it is taken here, in the window's event loop,
    // unless the request was dropped first (the window then no longer hears of it).
    auto request = std::make_unique<TaskListRequest>(std::move(connection), projectId, [this, serial] {
        QMetaObject::invokeMethod(this, [this, serial] { OnTasksCame(serial); }, Qt::QueuedConnection);
    });
    tasksComing_.emplace(ComingTasks{std::move(request), serial, taskId, typed,
                                     choice_.ContextOf(timer::ChoiceList::Task)});
    typing_[static_cast<int>(timer::ChoiceList::Task)]->SetRowsComing(true);
    tasks_->setCursor(Qt::WaitCursor);
    return true;
}

bool CSkinedTimerDlg::JoinTasksComing(const std::wstring& projectId, const std::wstring& taskId) {
    if (!tasksComing_ || logging_ > 0 || tasksComing_->request->ProjectId() != projectId ||
        tasksComing_->request->Account() != listAccount_ || !services_.connections.HasDataConnection())
        return false;
    // The rows asked for are coming: nothing new is asked, and the latest ask says how they fill
    // (a task it names included; the header a refill passes on names none).
    if (timer::IsRealId(taskId))
        tasksComing_->taskId = taskId;
    tasksComing_->context = choice_.ContextOf(timer::ChoiceList::Task);
    return true;
}

void CSkinedTimerDlg::DropTasksComing() {
    if (!tasksComing_)
        return;
    tasksComing_.reset();
    typing_[static_cast<int>(timer::ChoiceList::Task)]->SetRowsComing(false);
    tasks_->unsetCursor();
}

void CSkinedTimerDlg::OnTasksCame(long serial) {
    HG_TRACE_CALL();
    if (!tasksComing_ || tasksComing_->serial != serial)
        return;  // an answer for a list the window no longer waits for
    std::optional<TaskListRequest::Answer> answer = tasksComing_->request->TakeAnswer();
    if (!answer)
        return;
    if (answer->account != listAccount_ || !services_.connections.HasDataConnection()) {
        DropTasksComing();  // asked through a connection the lists no longer show
        return;
    }
    FillComingTasks(std::move(*answer));
}

void CSkinedTimerDlg::WaitForTasksComing() {
    if (!tasksComing_)
        return;
    std::optional<TaskListRequest::Answer> answer;
    {
        const platform::WaitCursor wait;
        TaskListRequest& request = *tasksComing_->request;
        platform::DropHeldInputAfter([&] { answer = request.Wait(); });
    }
    FillComingTasks(std::move(*answer));
}

void CSkinedTimerDlg::FillComingTasks(TaskListRequest::Answer answer) {
    const ComingTasks coming = std::move(*tasksComing_);
    const int index = static_cast<int>(timer::ChoiceList::Task);
    const std::optional<QString> typing = typing_[index]->TypingText();
    // A field the user came into (its text all selected, as a Tab leaves it) stays so: the next
    // key replaces the name the rows chose.
    QLineEdit* field = tasks_->lineEdit();
    const bool wholeSelected = !typing && field->hasFocus() && !field->text().isEmpty() &&
                               field->selectedText() == field->text();
    // The typing learns that its rows came once they are in (RowsCame), with what it noted meanwhile.
    tasksComing_.reset();
    tasks_->unsetCursor();
    std::wstring listed;
    const std::wstring failure = Guarded(L"LoadTasks", [&] {
        if (!answer.failure.empty())
            throw answer.failure;
        services_.cache.SetProjectTasks(answer.projectId, answer.tasks);
        const std::vector<timer::ListRow> fixed{{W(kTaskHeader), timer::kHeaderId}, {L"[new task]", timer::kCreateId}};
        // Chosen as the fill would have chosen had the rows been there when they were asked for.
        const timer::WindowChoice::Resuming resuming(choice_, timer::ChoiceList::Task, coming.context);
        FillList(tasks_, taskIds_,
                 choice_.Fill(timer::ChoiceList::Task, fixed, timer::TaskDataRows(answer.tasks), coming.taskId,
                              coming.typed));
        listed = answer.projectId;
    });
    if (wholeSelected)
        field->selectAll();
    choice_.TasksListed(listed, preset_ ? std::wstring() : failure);
    // What the user typed meanwhile ends as it would have with the rows there.
    typing_[index]->RowsCame(typing);
    ReportLostChoices(true, coming.told);
    ShowChoiceOnLine();
}

void CSkinedTimerDlg::NoteTaskPickWhileComing() {
    if (!tasksComing_)
        return;
    // The user's own choice in the list whose rows are coming: the rows keep it.
    tasksComing_->taskId = choice_.Held(timer::ChoiceList::Task).id;
    tasksComing_->typed.clear();
    tasksComing_->context = {static_cast<int>(timer::ChoiceList::Task), false, {}};
}

CachedTasks CSkinedTimerDlg::ProjectTasks(const std::wstring& projectId) {
    FreshbooksDataCache& cache = services_.cache;
    if (logging_ == 0 || cache.AreTasksFresh(projectId))
        return cache.GetProjectTasks(projectId);
    // A Log asking again for its failed list: its wait drops the input as the rest of it does.
    const BusyScope busy(busy_);
    const platform::WaitCursor wait;
    CachedTasks tasks;
    platform::DropHeldInputAfter([&] { tasks = cache.GetProjectTasks(projectId); });
    return tasks;
}

void CSkinedTimerDlg::ListChosenProjectsTasks() {
    const std::wstring projectId = SelectedProjectId();
    if (preset_ || !timer::IsRealId(projectId) || choice_.TasksProject() == projectId)
        return;
    ListTasks(SelectedTaskId());
    ReportLostChoices(true);
}

void CSkinedTimerDlg::LoadData() {
    HG_TRACE_CALL();
    if (clock_.IsStarted()) {
        // A started timer keeps what it is for, also while the lists cannot show it.
        RefillLists(true, false);
    } else {
        // The task typed or chosen before is not brought back: a reset clears it.
        tasks_->setEditText(QString());
        bool changed = false;
        LoadClients(changed, L"", true);
        if (GetHideClientsFilter() || !changed)
            LoadProjects(L"", L"");
        // A project the lists chose by themselves (the only one) lists its tasks too.
        LoadTasks(SelectedProjectId(), L"");
    }
    RunGotoMenusLoader();
    WakeTicks();
    emit dataLoaded();
}

void CSkinedTimerDlg::LoadDataReadHotkeyInfo() {
    HG_TRACE_CALL();
    bool changed = false;
    LoadClients(changed, L"", true);
    const std::wstring projectId = preset_ ? preset_->ProjectId : std::wstring();
    const std::wstring taskId = preset_ ? preset_->TaskId : std::wstring();
    LoadProjects(projectId, L"");
    LoadTasks(projectId, taskId);
    RunGotoMenusLoader();
    WakeTicks();
    emit dataLoaded();
}

void CSkinedTimerDlg::OnCbnSelendokCmbClients() {
    HG_TRACE_CALL();
    const std::wstring clientId = GetHideClientsFilter() ? std::wstring() : SelectedClientId();
    projects_->setEditText(QString());
    LoadProjects(L"", clientId);
}

void CSkinedTimerDlg::OnCbnSelendokCmbProject() {
    HG_TRACE_CALL();
    FollowMovedProject();  // the project chosen is seen with its client
    std::wstring projectId = SelectedProjectId();
    if (projectId == timer::kCreateId) {
        projectId.clear();
        const std::wstring clientId = GetHideClientsFilter() ? std::wstring() : SelectedClientId();
        BusyScope busy(busy_);
        CProjectDlg dialog(services_.connections, services_.cache, clientId, this);
        if (dialog.exec() == QDialog::Accepted) {
            SetInfoText(L"Project saved.", kInfoBlue);
            LoadProjects(dialog.GetNewProjectId(), clientId);
        } else if (choice_.Started()) {
            // A cancel is no pick: the lists show the timer's choice again (its tasks included),
            // the client row as it was.
            choice_.CancelPick();
            LoadProjects(L"", clientId);
            return;
        } else {
            LoadProjects(L"", clientId);
        }
        projectId = SelectedProjectId();
    }
    if (!preset_)
        LoadTasks(projectId, L"");
}

void CSkinedTimerDlg::OnCbnSelendokCmbTask() {
    HG_TRACE_CALL();
    if (SelectedTaskId() != timer::kCreateId)
        return;
    // The task is made for the project whose tasks the list holds (a hotkey's: its preset's).
    const std::wstring projectId = TasksProjectId();
    if (timer::IsRealId(projectId)) {
        BusyScope busy(busy_);
        CTaskDlg dialog(services_.connections, services_.cache, projectId, this);
        if (dialog.exec() == QDialog::Accepted) {
            SetInfoText(L"Task saved.", kInfoBlue);
            LoadTasks(projectId, dialog.GetNewTaskId());
            return;
        }
    }
    if (choice_.Started()) {
        // A cancel is no pick: the list shows the timer's task again.
        choice_.CancelPick();
        LoadTasks(projectId, L"");
        return;
    }
    LoadTasks(projectId, L"");
}

std::wstring CSkinedTimerDlg::GetSelClient() const {
    HG_TRACE_CALL();
    return timer::IsRealId(SelectedClientId()) ? W(clients_->itemText(ChosenRow(0))) : L"No Client";
}

std::wstring CSkinedTimerDlg::GetSelProject() const {
    HG_TRACE_CALL();
    return timer::IsRealId(SelectedProjectId()) ? W(projects_->itemText(ChosenRow(1))) : L"No Project";
}

std::wstring CSkinedTimerDlg::GetSelProjectId() const {
    HG_TRACE_CALL();
    const std::wstring id = SelectedProjectId();
    return timer::IsRealId(id) ? id : std::wstring();
}

std::wstring CSkinedTimerDlg::GetSelTask() const {
    return timer::IsRealId(SelectedTaskId()) ? W(tasks_->itemText(ChosenRow(2))) : L"No Task";
}

std::wstring CSkinedTimerDlg::GetTickCount() const { return GetHours(shownSeconds_, false, false); }

void CSkinedTimerDlg::ShowHideClientsFilter() {
    HG_TRACE_CALL();
    hideClients_ = GetHideClientsFilter();
    // The rows take their places before the lists are filled, which may wait on FreshBooks: the
    // user sees the window as it will be meanwhile.
    ManageCollapseExpandState();
    const std::wstring projectId = GetSelProjectId();
    if (hideClients_) {
        // Every project is listed, and the chosen one stays chosen.
        LoadProjects(projectId, L"");
    } else if (!timer::IsRealId(projectId)) {
        bool changed = false;
        LoadClients(changed, L"", true);
    } else {
        // The client row comes back showing the chosen project's client (or none), so that the
        // project, and with it the task, stays chosen.
        const timer::WindowChoice::Keeping keeping(choice_);
        bool changed = false;
        LoadClients(changed, L"", true);
    }
    if (preset_ && timer::IsRealId(projectId))
        ListTasks(SelectedTaskId());  // the preset's tasks, as every fill of them
    ReportLostChoices(true);  // a kept choice that all projects hold is no longer lost
}

std::optional<std::wstring> CSkinedTimerDlg::ClientOfProject(const std::wstring& projectId) const {
    const std::optional<std::wstring> client = services_.cache.GetProjectClient(projectId);
    if (!client)
        return std::nullopt;
    return timer::IsRealId(*client) ? *client : std::wstring();
}

void CSkinedTimerDlg::OnShellrightRefreshclientsprojectslist() {
    HG_TRACE_CALL();
    Guarded(L"RefreshInvalidated", [&] {
        services_.cache.Invalidate();
        services_.cache.StartLoader();
    });
}

std::wstring CSkinedTimerDlg::Notes() const { return W(notes_->toPlainText()); }
void CSkinedTimerDlg::SetNotes(const std::wstring& notes) { notes_->setPlainText(Q(notes)); }

// ---- picks and typing ----

void CSkinedTimerDlg::OnListPick(int list, int row) {
    HG_TRACE_CALL();
    info_.Release();
    Pick(list, row);
    // The open list leaves the cursor after the name it gives back, also the one that was chosen
    // before; the field shows the name's beginning.
    TypedList::ShowTextStart(ListAt(list));
    ShowChoiceOnLine();
}

void CSkinedTimerDlg::Pick(int list, int row) {
    static constexpr const wchar_t* tags[] = {L"OnCbnSelendokCmbClients", L"OnCbnSelendokCmbProject",
                                              L"OnCbnSelendokCmbTask"};
    const auto kind = static_cast<timer::ChoiceList>(list);
    if (row == ChosenRow(list) && IdOfRow(IdsAt(list), row) != timer::kCreateId) {
        // The row already chosen: the choice stays, and the lists below keep theirs. The client's
        // projects are listed, should a fill have listed others; tasks that did not come for the
        // chosen project are asked for again.
        BusyScope busy(busy_);
        CatchAndLog(tags[list], [&] {
            if (kind == timer::ChoiceList::Client)
                ListClientProjects();
            else
                ListChosenProjectsTasks();
        });
        return;
    }
    using Handler = void (CSkinedTimerDlg::*)();
    static constexpr Handler handlers[] = {&CSkinedTimerDlg::OnCbnSelendokCmbClients,
                                           &CSkinedTimerDlg::OnCbnSelendokCmbProject,
                                           &CSkinedTimerDlg::OnCbnSelendokCmbTask};
    // The user's own choice: it and the lists below follow it.
    const timer::WindowChoice::Picking picking(choice_, kind);
    choice_.Pick(kind, {W(ListAt(list)->itemText(row)), IdOfRow(IdsAt(list), row)});
    if (kind == timer::ChoiceList::Task)
        NoteTaskPickWhileComing();
    BusyScope busy(busy_);
    CatchAndLog(tags[list], [&] { (this->*handlers[list])(); });
}

void CSkinedTimerDlg::ListClientProjects() {
    if (GetHideClientsFilter())
        return;
    if (Keeps(timer::ChoiceList::Project)) {
        // The project and task stay chosen (a kept project wins over the client row).
        LoadProjects(L"", SelectedClientId());
        if (preset_)
            ListTasks(SelectedTaskId());  // the preset's tasks, as every fill of them
        ReportLostChoices(true);
        return;
    }
    // A project of another client goes, as with a new pick of the client; with no client chosen
    // every project is listed.
    const std::wstring clientId = SelectedClientId();
    const bool listed = !timer::IsRealId(clientId) || ClientOfProject(SelectedProjectId()) == clientId;
    const std::wstring projectId = listed ? SelectedProjectId() : L"";
    const std::wstring taskId = SelectedTaskId();
    LoadProjects(projectId, clientId);
    if (timer::IsRealId(projectId) && SelectedProjectId() == projectId)
        LoadTasks(projectId, taskId);
}

void CSkinedTimerDlg::SettleTyping(int list) {
    HG_TRACE_CALL();
    CatchAndLog(L"OnTypeInComboBox", [&] {
        QComboBox* box = ListAt(list);
        const int row = timer::FindRowIgnoringCase(RowsOf(box, IdsAt(list)), W(box->currentText()));
        info_.Release();
        if (row < 0) {
            Unchoose(list);
        } else {
            {
                // The field shows the row's own name (the typed text may differ in case).
                const QSignalBlocker block(box);
                box->setCurrentIndex(row);
            }
            Pick(list, row);
        }
    });
    ShowChoiceOnLine();
}

void CSkinedTimerDlg::Unchoose(int list) {
    if (ChosenRow(list) < 0)
        return;
    const auto kind = static_cast<timer::ChoiceList>(list);
    const timer::WindowChoice::Picking picking(choice_, kind);
    choice_.Pick(kind, {});
    if (kind == timer::ChoiceList::Task)
        NoteTaskPickWhileComing();
    BusyScope busy(busy_);
    // The lists below follow: no client lists every project, no project lists no tasks.
    if (kind == timer::ChoiceList::Client && projects_->count() > 1)
        LoadProjects(L"", L"");
    else if (kind == timer::ChoiceList::Project && tasks_->count() > 1)
        LoadTasks(L"", L"");
}

void CSkinedTimerDlg::SettleTypings() {
    for (const auto& typing : typing_)
        typing->Finish();
}

void CSkinedTimerDlg::OnListReturn(QComboBox* list) {
    HG_TRACE_CALL();
    CatchAndLog(L"ListEnter", [&] {
        if (list == tasks_) {
            ListTasks(L"");
        } else if (list == projects_) {
            LoadProjects(ProjectTheFieldNames(), L"");
        } else {
            // A timer not started takes the client anew as a pick of it: the project and task
            // shown stay chosen where the projects listed hold them.
            std::optional<timer::WindowChoice::Picking> picking;
            if (!choice_.Started())
                picking.emplace(choice_, timer::ChoiceList::Client);
            bool changed = false;
            LoadClients(changed, L"", true);
        }
        ReportLostChoices(true);
    });
    ShowChoiceOnLine();
}

std::wstring CSkinedTimerDlg::ProjectTheFieldNames() const {
    // Every client's projects are listed anew: where the field still names the project shown,
    // that project stays chosen, never the first of its namesakes (a started timer keeps its
    // project anyway).
    const int row = ChosenRow(static_cast<int>(timer::ChoiceList::Project));
    if (choice_.Started() || row < 0 ||
        projects_->currentText().compare(projects_->itemText(row), Qt::CaseInsensitive) != 0)
        return L"";
    return SelectedProjectId();
}

void CSkinedTimerDlg::ShowChoiceOnLine() {
    Guarded(L"InfoLine", [&] {
        StandLine();  // a choice of the user's own ends it
        if (!info_.ShowsMessage())
            ShowDefaultLine();
    });
    WakeTicks();
}

void CSkinedTimerDlg::DeleteWordBeforeCaret() {
    QTextCursor cursor = notes_->textCursor();
    const QString text = notes_->toPlainText();
    int p = std::clamp(std::min(cursor.anchor(), cursor.position()), 0, static_cast<int>(text.size()));
    if (p <= 0)
        return;
    const auto white = [](QChar c) { return c == u'\t' || c == u' ' || c == u'\n'; };
    int from = p;
    while (from > 0 && white(text.at(from - 1)))
        --from;
    while (from > 0 && !white(text.at(from - 1)))
        --from;
    cursor.setPosition(from);
    cursor.setPosition(p, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    notes_->setTextCursor(cursor);
}

bool CSkinedTimerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == notes_ && key->modifiers().testFlag(Qt::ControlModifier)) {
        if (key->key() == Qt::Key_Backspace) {
            CatchAndLog(L"NotesDeleteWord", [&] { DeleteWordBeforeCaret(); });
            return true;
        }
        if (key->key() == Qt::Key_A) {
            if (!notes_->toPlainText().isEmpty())
                notes_->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- closing and minimising ----

void CSkinedTimerDlg::closeEvent(QCloseEvent* event) {
    HG_TRACE_CALL();
    if (isSignalConnected(QMetaMethod::fromSignal(&CSkinedTimerDlg::closeRequested))) {
        event->ignore();
        // The flag holds while the owner handles the close; a close the user cancelled leaves
        // the window as it was.
        const QPointer<CSkinedTimerDlg> self(this);
        closing_ = true;
        emit closeRequested();
        if (self)
            closing_ = false;
        return;
    }
    event->accept();
}

void CSkinedTimerDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    bool hideIt = false;
    // Without a notification area a hidden window could not be brought back: it stays in the
    // taskbar.
    CatchAndLog(L"OnSysCommand", [&] { hideIt = GetHideOnMinimize() && QSystemTrayIcon::isSystemTrayAvailable(); });
    if (hideIt)
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
}
