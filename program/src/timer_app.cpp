#include "program/timer_app.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>

#include "app/about_dialog.h"
#include "app/account_dialogs.h"
#include "app/catch_and_log.h"
#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/file_log.h"
#include "app/library_binding.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "app/texts.h"
#include "app/timer_hooks.h"
#include "app/version.h"
#include "platform/desktop/global_hotkeys.h"
#include "platform/desktop/session_watch.h"
#include "platform/oledate.h"
#include "platform/qt/message_box.h"
#include "platform/qt/registry.h"
#include "program/close_dialog.h"
#include "program/library_startup.h"
#include "program/program_dialogs.h"
#include "program/startup.h"
#include "timer/clock.h"
#include "timer/info_line.h"
#include "timer/session_state.h"
#include "timer/skin.h"

namespace program {
namespace {

using quillmere::ledgerWeave::TMR_HOTKEY;
using Steady = std::chrono::steady_clock;

// The desktop session's lock and screen saver, as the timer windows take them.
class SessionSource : public timer::SessionStateSource {
public:
    explicit SessionSource(platform::SessionState& state) : state_(state) {
        connect(&state_, &platform::SessionState::LockChanged, this, &SessionSource::lockedChanged);
        connect(&state_, &platform::SessionState::ScreenSaverChanged, this, &SessionSource::screenSaverActiveChanged);
    }
    bool IsLocked() const override { return state_.IsLocked(); }
    bool IsScreenSaverActive() const override { return state_.IsScreenSaverActive(); }

private:
    platform::SessionState& state_;
};

// An id text of a list ("12", "-1" for no choice) as the saved timer stores it.
long IdNumber(const std::wstring& text) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        return used == text.size() ? value : 0;
    } catch (...) {
        return 0;
    }
}

double OleOfUtc(const timer::Clock& clock, timer::UtcSeconds utc) {
    return platform::OleDateFromCalendar(clock.ToLocal(utc));
}

timer::UtcSeconds UtcOfOle(double ole) { return static_cast<timer::UtcSeconds>(platform::UtcSecondsOfLocalOleDate(ole)); }

// How long a balloon stays.
constexpr int kBalloonMs = 5000;

// How long a saved timer waits for the project list before it is restored anyway.
const PendingRestore kPending{std::chrono::seconds(30)};

}  // namespace

struct TimerApplication::Entry {
    QPointer<CSkinedTimerDlg> window;
    WindowId id = kNoWindow;
    std::unique_ptr<SavedTimer> saved;
    std::unique_ptr<WindowTarget> target;
    Steady::time_point pendingSince{};
};

// One window as the closing paths see it.
class TimerApplication::WindowTarget : public CloseTarget {
public:
    WindowTarget(TimerApplication& app, Entry& entry) : app_(app), entry_(entry) {}
    bool Started() const override { return entry_.window && entry_.window->IsStarted(); }
    std::wstring Title() const override { return TimerTitle(app_.SlotOf(entry_)); }
    bool LogHours() override {
        if (!entry_.window)
            return false;
        const std::wstring title = Title();
        bool logged = entry_.window->LogHours(true);
        const std::wstring guess = entry_.window ? entry_.window->LastLogGuess() : std::wstring();
        // "Yes" asked for all of the timer's time: when an earlier send of it turns out to have
        // reached FreshBooks, the time since that send is logged after it.
        if (!logged)
            logged = entry_.window && entry_.window->LeftTimeSince() && entry_.window->LogHours(true);
        // A guess among equal entries at FreshBooks: the window that said so may close now, or
        // the log of the time since took its line. The log file keeps it, and a window that stays
        // says it again.
        if (!guess.empty()) {
            file_log(GetFailureLogPath()).Write(title + L": " + guess);
            if (entry_.window)
                entry_.window->SetInfoText(guess, timer::kInfoDarkRed);
        }
        return logged;
    }
    void KeepSaved(bool release) override {
        if (auto failure = entry_.saved->Keep(app_.SnapshotOf(entry_.window), GetAutoSaveTimers(), release))
            entry_.window->SetInfoText(*failure, timer::kInfoDarkRed);
    }
    void DropSaved() override { entry_.saved->Clear(); }
    void ResetClock() override {
        if (entry_.window)
            entry_.window->ClearTimer();
    }
    void Hide() override {
        if (!entry_.window)
            return;
        // Without a notification area a hidden window could not be brought back.
        if (app_.tray_->Available())
            entry_.window->hide();
        else
            entry_.window->showMinimized();
    }
    void Destroy() override { app_.Forget(entry_.window); }

private:
    TimerApplication& app_;
    Entry& entry_;
};

TimerApplication::TimerApplication(const ProgramServices& services, QObject* parent)
    : QObject(parent), services_(services) {
    ReadSettings();
    if (services_.session)
        sessionSource_ = std::make_unique<SessionSource>(*services_.session);
    keys_ = platform::MakeGlobalHotkeys(this);
    hotkeys_ = std::make_unique<HotkeyRegistry>(*keys_);
    links_ = std::make_unique<GotoLinks>(services_.connections, services_.store);
    counters_ = std::make_unique<StowkeeperTimeCounters>(services_.store, [this] {
        // Offline the data connection is the local store's, which opens on its first use: at
        // start-up, before any window asked for it.
        ConnectionManager& connections = services_.connections;
        if (!connections.HasDataConnection())
            return std::wstring();
        const ConnectionEntry entry = connections.GetDataConnection(false);
        return entry ? entry->GetAccount() : std::wstring();
    });
    disconnector_ = std::make_unique<Disconnector>(services_.cache, services_.connections);
    tray_ = std::make_unique<Tray>([this] { return MenuState(); });
    connect(tray_.get(), &Tray::Command, this, &TimerApplication::RunCommand);
    connect(tray_.get(), &Tray::ShowRequested, this, [this] { ShowWindow(Owner()); });
    connect(keys_.get(), &platform::GlobalHotkeys::Pressed, this, &TimerApplication::OnHotkey);
    SetGotoMenusLoader([this] { links_->Load(); });
    // Saved timers whose project list never comes are restored after a while all the same; the
    // watch runs while a window waits for one.
    pendingWatch_ = new QTimer(this);
    pendingWatch_->setInterval(1000);
    connect(pendingWatch_, &QTimer::timeout, this, &TimerApplication::RestorePendingWithoutProjects);
    leftOverRetry_ = new QTimer(this);
    leftOverRetry_->setSingleShot(true);
    leftOverRetry_->setInterval(500);
    connect(leftOverRetry_, &QTimer::timeout, this, &TimerApplication::SettleLeftOverLogs);
    // A window being dragged moves many times: its place is stored once it has rested a moment.
    placeWatch_ = new QTimer(this);
    placeWatch_->setSingleShot(true);
    placeWatch_->setInterval(500);
    connect(placeWatch_, &QTimer::timeout, this, [this] { RememberPlace(moved_); });
    // The settings are read again when their file changes (it is replaced on every write, so its
    // folder is watched), never on a timer.
    const std::filesystem::path settingsFile = platform::RegistryFileOf(kSettingsKey);
    if (!settingsFile.empty() && std::filesystem::is_directory(settingsFile.parent_path())) {
        settingsWatch_ = new QFileSystemWatcher(this);
        settingsWatch_->addPath(QString::fromStdString(settingsFile.parent_path().string()));
        connect(settingsWatch_, &QFileSystemWatcher::directoryChanged, this, [this] { WakeWindows(); });
    }
}

void TimerApplication::ReadSettings() {
    autoSaveTimers_ = GetAutoSaveTimers();
    showGotoMenu_ = GetShowGotoMenu();
}

void TimerApplication::WakeWindows() {
    ReadSettings();
    for (CSkinedTimerDlg* window : Windows())
        window->WakeTicks();
    SettleLeftOverLogs();
}

void TimerApplication::SettleLeftOverLogs() {
    if (leftOverSettled_ || exiting_ || ending_)
        return;
    // Never inside a log's wait, which timers and a change of the settings do not stop: it is
    // tried again once no log waits.
    if (timer::LogSender::Waiting()) {
        leftOverRetry_->start();
        return;
    }
    CatchAndLog(L"SettleLeftOverLogs", [&] {
        if (!leftOver_)
            leftOver_ = std::make_unique<timer::LogSender>(services_.connections);
        // The keys a timer still has: the saved timers of the account and the windows' own. They
        // are read only when a note is there to settle: offline, the store may be busy with a
        // long load, and nothing is settled anyway.
        std::optional<std::set<std::wstring>> owned;
        const auto owns = [&](const std::wstring& key) {
            if (!owned) {
                owned.emplace();
                for (long id : SavedTimersToReopen(*counters_))
                    owned->insert(std::to_wstring(id));
                for (const auto& entry : windows_)
                    if (entry->saved->Record().id > 0)
                        owned->insert(std::to_wstring(entry->saved->Record().id));
            }
            return owned->contains(key);
        };
        // What it waits for shows on the tray's window for as long as it waits (a message of
        // the line lasts a few seconds, a request may take a minute).
        QPointer<CSkinedTimerDlg> shown = Owner();
        std::wstring line;
        QTimer keepShown;
        keepShown.setInterval(1000);
        connect(&keepShown, &QTimer::timeout, this, [&] {
            if (shown)
                shown->SetInfoText(line, timer::kInfoRed);
        });
        const auto waiting = [&](const std::wstring& waitsFor) {
            const bool over = waitsFor.empty();
            if (shown && (!over || shown->GetInfoText() == line))
                shown->SetInfoText(waitsFor, over ? timer::kInfoBlack : timer::kInfoRed);
            line = waitsFor;
            if (over)
                keepShown.stop();
            else
                keepShown.start();
        };
        leftOverSettled_ = leftOver_->SettleLeftOver(owns, waiting);
    });
}

TimerApplication::~TimerApplication() {
    SetGotoMenusLoader({});
    for (auto& entry : windows_)
        delete entry->window.data();
}

bool TimerApplication::Start() {
    HG_TRACE_CALL();
    LibraryStartupServices services(services_.store, services_.connector, services_.connections,
                                    [this] { return OpenSavedTimers(); }, [this] { return OpenNewTimer(); });
    if (!RunStartup(services))
        return false;
    QTimer::singleShot(0, this, [this] { SettleLeftOverLogs(); });
    if (!tray_->Available() && main_) {
        // Without a notification area the main window carries the tray's menu.
        main_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(main_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            tray_->Refresh();
            tray_->Menu()->popup(main_->mapToGlobal(at));
        });
    }
    return true;
}

CSkinedTimerDlg* TimerApplication::CreateTimerWindow(const TMR_HOTKEY* preset, bool listed) {
    HG_TRACE_CALL();
    TimerServices services{services_.connections, services_.cache, services_.clock, sessionSource_.get()};
    auto entry = std::make_unique<Entry>();
    auto* window = new CSkinedTimerDlg(services, preset, listed);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    entry->window = window;
    entry->id = nextId_++;
    entry->saved = std::make_unique<SavedTimer>(*counters_, [this] { return NowOle(); });
    window->SetSavedTimerSource([saved = entry->saved.get()] { return saved->Record().id; });
    entry->saved->TakeNotesAlong([window = QPointer(window)] { return window && window->HoldsUnsavedLogNotes(); },
                                 [window = QPointer(window)](long id) {
                                     if (window)
                                         window->MoveLogNotesTo(id);
                                 });
    // What a log that reached FreshBooks left of the timer is written at once, also while Exit
    // asks its questions and while saving is off.
    window->SetSettledWrite([this, window, saved = entry->saved.get()](bool reset) {
        return reset ? saved->Clear() : saved->SaveSettled(SnapshotOf(window), autoSaveTimers_);
    });
    entry->target = std::make_unique<WindowTarget>(*this, *entry);
    connect(window, &CSkinedTimerDlg::dataLoaded, this, [this, window] { OnDataLoaded(window); });
    connect(window, &CSkinedTimerDlg::takingTrayIcon, this, [this](CSkinedTimerDlg* w) { TakeTray(w, true); });
    connect(window, &CSkinedTimerDlg::trayIconRequested, this, [this, window](TrayIcon icon) {
        if (Owner() == window)
            tray_->SetIcon(TrayIconOf(icon));
    });
    connect(window, &CSkinedTimerDlg::trayTipRequested, this, [this, window](const QString& tip) {
        if (Owner() == window)
            tray_->SetTip(tip);
    });
    connect(window, &CSkinedTimerDlg::balloonRequested, this, [this, window](const QString& title, const QString& text) {
        if (Owner() == window && tray_->Icon())
            tray_->Icon()->showMessage(title, text, QSystemTrayIcon::Information, kBalloonMs);
    });
    connect(window, &CSkinedTimerDlg::timeCounterSaveDue, this, [this, window](bool closing) { OnSaveDue(window, closing); });
    connect(window, &CSkinedTimerDlg::timeCounterCleared, this, [this, window] { OnCleared(window); });
    connect(window, &CSkinedTimerDlg::restoreRequested, this, [this, window](long id) { OnRestore(window, id); });
    connect(window, &CSkinedTimerDlg::closeRequested, this, [this, window] { OnCloseRequested(window); });
    connect(window, &CSkinedTimerDlg::hideClientsChanged, this, [this] {
        for (CSkinedTimerDlg* other : Windows())
            other->ShowHideClientsFilter();
    });
    window->installEventFilter(this);
    windows_.push_back(std::move(entry));
    if (!main_)
        main_ = window;
    // The window loaded its lists while it was being made, before anyone could hear of it.
    OnDataLoaded(window);
    return window;
}

bool TimerApplication::OpenSavedTimers() {
    CSkinedTimerDlg* first = nullptr;
    // A store that fails here leaves the start to a new timer, whose lists say what failed.
    std::vector<long> ids;
    CatchAndLog(L"LoadAllActiveTimeCounters", [&] { ids = SavedTimersToReopen(*counters_); });
    for (long id : ids) {
        CSkinedTimerDlg* window = CreateTimerWindow(nullptr, true);
        window->SetPendingTimeCounter(id);
        Find(window)->pendingSince = Steady::now();
        pendingWatch_->start();
        window->show();
        if (!first)
            first = window;
    }
    if (first)
        main_ = first;
    return first != nullptr;
}

bool TimerApplication::OpenNewTimer() {
    CSkinedTimerDlg* window = CreateTimerWindow(nullptr, true);
    main_ = window;
    window->show();
    return true;
}

TimerApplication::Entry* TimerApplication::Find(const CSkinedTimerDlg* window) {
    for (auto& entry : windows_)
        if (entry->window == window)
            return entry.get();
    return nullptr;
}

WindowId TimerApplication::IdOf(const CSkinedTimerDlg* window) const {
    for (const auto& entry : windows_)
        if (entry->window == window)
            return entry->id;
    return kNoWindow;
}

CSkinedTimerDlg* TimerApplication::WindowOf(WindowId id) const {
    for (const auto& entry : windows_)
        if (entry->id == id)
            return entry->window;
    return nullptr;
}

std::vector<CSkinedTimerDlg*> TimerApplication::Windows() const {
    std::vector<CSkinedTimerDlg*> result;
    for (const auto& entry : windows_)
        if (entry->window)
            result.push_back(entry->window);
    return result;
}

TimerSlot TimerApplication::SlotOf(const Entry& entry) const {
    TimerSlot slot;
    slot.id = entry.id;
    CSkinedTimerDlg* window = entry.window;
    slot.exists = window != nullptr;
    if (!window)
        return slot;
    slot.started = window->IsStarted();
    slot.paused = window->IsPaused();
    if (const TMR_HOTKEY* preset = window->HotkeyPreset())
        slot.hotkey = preset->Key;
    slot.project = window->GetSelProject();
    slot.task = window->GetSelTask();
    slot.elapsedSeconds = static_cast<long>(window->Clock().ElapsedSeconds());
    return slot;
}

std::vector<TimerSlot> TimerApplication::Slots() const {
    std::vector<TimerSlot> all;
    for (const auto& entry : windows_)
        all.push_back(SlotOf(*entry));
    return all;
}

CSkinedTimerDlg* TimerApplication::Owner() const {
    CSkinedTimerDlg* owner = WindowOf(ownership_.Owner());
    return owner ? owner : main_.data();
}

TrayMenuState TimerApplication::MenuState() const {
    TrayMenuState state;
    if (CSkinedTimerDlg* owner = Owner()) {
        state.started = owner->IsStarted();
        state.paused = owner->IsPaused();
    }
    state.onlineMode = !services_.store.IsLoaded() || !services_.store.GetHourGlintOffline();
    state.freshbooksConnected = services_.connections.HasOnlineConnection();
    state.showGoto = showGotoMenu_;
    state.gotoLinks = links_->Links();
    state.runningTimers = BuildRunningTimersMenu(Slots(), IdOf(main_), ownership_.Owner()).rows;
    return state;
}

ClockSnapshot TimerApplication::SnapshotOf(CSkinedTimerDlg* window) const {
    ClockSnapshot clock;
    if (!window)
        return clock;
    const timer::TimerClock& timerClock = window->Clock();
    clock.started = timerClock.IsStarted();
    clock.paused = timerClock.IsPaused();
    clock.elapsedSeconds = static_cast<long>(timerClock.ElapsedSeconds());
    clock.firstStart = OleOfUtc(services_.clock, timerClock.FirstStartTime().value_or(services_.clock.NowUtc()));
    clock.clientId = IdNumber(window->ChoiceToSave(timer::ChoiceList::Client));
    clock.projectId = IdNumber(window->ChoiceToSave(timer::ChoiceList::Project));
    clock.taskId = IdNumber(window->ChoiceToSave(timer::ChoiceList::Task));
    clock.notes = window->Notes();
    return clock;
}

const QIcon& TimerApplication::TrayIconOf(timer::TrayIcon which) {
    // Drawn once for each picture: a running clock shows its two pictures in turn, one a second.
    QIcon& icon = trayIcons_[which];
    if (icon.isNull())
        for (int size : {16, 22, 24, 32})
            icon.addPixmap(timer::TrayPicture(which, size));
    return icon;
}

double TimerApplication::NowOle() const { return OleOfUtc(services_.clock, services_.clock.NowUtc()); }

void TimerApplication::OnDataLoaded(CSkinedTimerDlg* window) {
    HG_TRACE_CALL();
    CatchAndLog(L"TimerApp_DataLoaded", [&] {
        links_->Load();
        if (!hotkeysLoaded_) {
            // The first window to load its lists takes the tray and registers the hotkeys.
            hotkeysLoaded_ = true;
            TakeTray(window, true);
            tray_->Show(TrayIconOf(timer::TrayIcon::NotRunning), QString::fromStdWString(GetAppName()));
            hotkeys_->Load(main_ != nullptr);
        }
        tray_->Refresh();
    });
}

void TimerApplication::TakeTray(CSkinedTimerDlg* window, bool take) {
    // The previous owner paused below asks for the tray as every pause does; the tray stays
    // with the window that is taking it.
    if (handingOver_)
        return;
    const TrayOwnership::Take result =
        ownership_.Request(IdOf(window), take, GetRunMultipleTimersAtSameTime(), Slots());
    if (!result.granted)
        return;
    if (CSkinedTimerDlg* previous = WindowOf(result.pause)) {
        handingOver_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{handingOver_};
        previous->OnStartOrPause();
    }
    for (CSkinedTimerDlg* each : Windows())
        each->SetOwnsTrayIcon(each == window);
    tray_->Refresh();
}

void TimerApplication::GiveTrayToMostSignificant() {
    const WindowId chosen = MostSignificantTimer(Slots(), IdOf(main_));
    if (CSkinedTimerDlg* window = WindowOf(chosen))
        TakeTray(window, true);
}

void TimerApplication::OnSaveDue(CSkinedTimerDlg* window, bool closing) {
    HG_TRACE_CALL();
    Entry* entry = Find(window);
    // While Exit asks its questions the other windows tick on; what they were answered stays
    // as it was written.
    if (!entry || exiting_)
        return;
    const bool pending = window->Clock().PendingId() > 0;
    if (auto failure = entry->saved->Save(SnapshotOf(window), closing, autoSaveTimers_, pending))
        window->SetInfoText(*failure, timer::kInfoDarkRed);
    tray_->Refresh();
}

void TimerApplication::OnCleared(CSkinedTimerDlg* window) {
    if (Entry* entry = Find(window)) {
        if (auto failure = entry->saved->Clear())
            window->SetInfoText(*failure, timer::kInfoDarkRed);
    }
    tray_->Refresh();
}

void TimerApplication::OnRestore(CSkinedTimerDlg* window, long id) {
    HG_TRACE_CALL();
    Entry* entry = Find(window);
    if (!entry || id <= 0)
        return;
    CatchAndLog(L"InitWithTimeCounter", [&] {
        const RestoredTimer restored = entry->saved->Restore(id, [&] {
            return platform::AskMessageBox(
                       window, platform::BoxIcon::Question, GetAppName(),
                       L"Looks like hourGlint didn't exit properly and there is a timer still ticking.\r\n"
                       L"Answer with 'Yes'\r\n\t- if you'd like to pause it at the point when it stopped,\r\n"
                       L" or answer with 'No'\r\n\t- if you'd like it to resume all the time between.",
                       platform::BoxButtons::YesNo, platform::BoxAnswer::Yes) == platform::BoxAnswer::Yes;
        });
        const TimeCounterRecord& record = restored.record;
        window->SetNotes(record.notes);
        const auto id = [](long value) { return value > 0 ? std::to_wstring(value) : std::wstring(); };
        window->RestoreChoices({id(record.clientId), id(record.projectId), id(record.taskId)});
        const timer::UtcSeconds now = services_.clock.NowUtc();
        window->Clock().Restore(restored.running ? timer::ClockState::Running : timer::ClockState::Paused,
                                UtcOfOle(record.firstStart), now - restored.durationSeconds, restored.durationSeconds);
        // A timer kept paused does not stop one that came back running before it: both were
        // kept as they were, and the running one goes on counting in the background.
        const CSkinedTimerDlg* owner = Owner();
        if (restored.running || !owner || owner == window || !owner->Clock().IsRunning())
            TakeTray(window, true);
        window->ShowRestoredClock(UtcOfOle(record.lastActive));
    });
}

void TimerApplication::RestorePendingWithoutProjects() {
    CatchAndLog(L"PendingRestore", [&] {
        bool waiting = false;
        for (auto& entry : windows_) {
            CSkinedTimerDlg* window = entry->window;
            if (!window || window->Clock().PendingId() <= 0)
                continue;
            waiting = true;
            const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Steady::now() - entry->pendingSince);
            const bool loadEnded = !services_.cache.IsLoaderRunning() && !services_.cache.GetStatusText().empty();
            if (kPending.Due(false, loadEnded, waited))
                OnRestore(window, window->Clock().TakePending());
        }
        if (!waiting)
            pendingWatch_->stop();
    });
}

void TimerApplication::OnCloseRequested(CSkinedTimerDlg* window) {
    HG_TRACE_CALL();
    Entry* entry = Find(window);
    if (!entry)
        return;
    CatchAndLog(L"TimerDlg_OnClose", [&] {
        window->SetClosing(true);
        DialogCloseQuestion question(window);
        const bool isMain = window == main_;
        CloseWindow(*entry->target, isMain, question);
        if (isMain && window)
            window->SetClosing(false);
        GiveTrayToMostSignificant();
    });
}

void TimerApplication::ShowWindow(CSkinedTimerDlg* window) {
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

bool TimerApplication::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<CSkinedTimerDlg*>(watched);
    if (window && window->isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        moved_ = window;
        placeWatch_->start();
    } else if (window && event->type() == QEvent::Hide) {
        RememberPlace(window);
    }
    return QObject::eventFilter(watched, event);
}

void TimerApplication::RememberPlace(CSkinedTimerDlg* window) {
    if (!window)
        return;
    if (window == moved_)
        placeWatch_->stop();
    const QRect place = window->geometry();
    CatchAndLog(L"RememberPlace", [&] {
        SetTimerRightPos(place.x() + place.width());
        SetTimerBottomPos(place.y() + place.height());
    });
}

void TimerApplication::Forget(CSkinedTimerDlg* window) {
    if (!window)
        return;
    RememberPlace(window);
    ownership_.Forget(IdOf(window));
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if ((*it)->window == window) {
            windows_.erase(it);
            break;
        }
    }
    // Closed windows other than the main one are freed.
    window->hide();
    window->deleteLater();
}

std::vector<CloseTarget*> TimerApplication::Targets() {
    std::vector<CloseTarget*> targets;
    for (auto& entry : windows_)
        if (entry->window)
            targets.push_back(entry->target.get());
    return targets;
}

void TimerApplication::BringRunningTimersToTop() {
    HG_TRACE_CALL();
    std::vector<CSkinedTimerDlg*> windows = Windows();
    if (windows.empty() && main_)
        windows.push_back(main_);
    for (CSkinedTimerDlg* window : windows)
        ShowWindow(window);
}

bool TimerApplication::AnswerSessionEnd() {
    HG_TRACE_CALL();
    bool refuse = false;
    CatchAndLog(L"OnQueryEndSession", [&] {
        DialogCloseQuestion question(Owner());
        refuse = RefuseSessionEnd(Targets(), question);
    });
    return refuse;
}

void TimerApplication::EndNow() {
    HG_TRACE_CALL();
    if (ending_)
        return;
    ending_ = true;
    pendingWatch_->stop();
    for (auto& entry : windows_) {
        CSkinedTimerDlg* window = entry->window;
        if (!window)
            continue;
        // A timer whose saved row waits to be restored into its window keeps that row as it is.
        const bool pending = window->Clock().PendingId() > 0;
        CatchAndLog(L"EndNow", [&] { entry->saved->SaveNow(SnapshotOf(window), GetAutoSaveTimers(), pending); });
    }
    if (CSkinedTimerDlg* last = Windows().empty() ? nullptr : Windows().back())
        RememberPlace(last);
    // Each open dialog ends as if cancelled; their event loops return once this handler has.
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (modal->isVisible())
            modal->hide();
    }
    emit finished();
}

void TimerApplication::OnHotkey(std::uint32_t keyWord) {
    HG_TRACE_CALL();
    CatchAndLog(L"StartStopHotkeyTimer", [&] {
        const TMR_HOTKEY* row = hotkeys_->RowFor(keyWord);
        if (!row)
            return;
        const HotkeyAction action = ActionForHotkey(Slots(), row->Key);
        if (CSkinedTimerDlg* window = WindowOf(action.toggle)) {
            window->OnStartOrPause();
            return;
        }
        CSkinedTimerDlg* window = CreateTimerWindow(row, true);
        ShowWindow(window);
        window->OnStartOrPause();
    });
    WakeWindows();
}

void TimerApplication::RunCommand(int command) {
    HG_TRACE_CALL();
    CSkinedTimerDlg* owner = Owner();
    if (GotoLinkOf(command)) {
        links_->Open(command);
        return;
    }
    if (command >= kRunningTimersFirstCommand && command <= kRunningTimersLastCommand) {
        const auto rows = BuildRunningTimersMenu(Slots(), IdOf(main_), ownership_.Owner()).rows;
        const std::size_t row = static_cast<std::size_t>(command - kRunningTimersFirstCommand);
        if (row < rows.size())
            ShowWindow(WindowOf(rows[row].window));
        return;
    }
    switch (command) {
        case kShowTimer:
            ShowWindow(owner);
            break;
        case kStartNewTimer: {
            CSkinedTimerDlg* window = CreateTimerWindow(nullptr, true);
            ShowWindow(window);
            window->OnStartOrPause();
            break;
        }
        case kStartTimer:
            if (owner) {
                owner->OnStartOrPause();
                ShowWindow(owner);
            }
            break;
        case kResetTimer:
            if (owner) {
                owner->OnStop();
                ShowWindow(owner);
            }
            break;
        case kLogHours:
            if (owner)
                owner->OnSubmit();
            break;
        case kBrowseTimeEntries:
            GetProgramDialogs().RunTimeEntriesBrowser(owner);
            break;
        case kOnline:
            SwitchOnline();
            break;
        case kConnect:
            GetAccountDialogs().ConnectPredefined(nullptr);
            break;
        case kDisconnect:
            Disconnect(CloseAllPath::Disconnect);
            break;
        case kSetupNewAccount:
            GetAccountDialogs().RunSetupAccountWizard(owner);
            break;
        case kSettings:
            GetProgramDialogs().RunSettings(owner);
            break;
        case kRefreshLists:
            if (owner)
                owner->OnShellrightRefreshclientsprojectslist();
            break;
        case kAbout: {
            CAboutDlg about;
            about.exec();
            break;
        }
        case kCheckForUpdates:
            CheckForUpdates();
            break;
        case kExit:
            Exit();
            break;
        default:
            break;
    }
    tray_->Refresh();
    // Whatever the command did (a connection, a dialog's settings) the windows look at anew.
    if (!exiting_)
        WakeWindows();
}

bool TimerApplication::Disconnect(CloseAllPath path) {
    HG_TRACE_CALL();
    CSkinedTimerDlg* owner = Owner();
    CSkinedTimerDlg::SetDisconnecting(true);
    DialogCloseQuestion question(owner);
    const bool done = disconnector_->Run(path, Targets(), question, [this, owner] {
        if (!owner)
            return;
        owner->ClearTimer();
        // A timer kept here stays in the store as kept; the window's next timer gets a row of
        // its own.
        if (Entry* entry = Find(owner))
            entry->saved->Release();
    });
    CSkinedTimerDlg::SetDisconnecting(false);
    return done;
}

void TimerApplication::Exit() {
    HG_TRACE_CALL();
    exiting_ = true;
    if (!Disconnect(CloseAllPath::Exit)) {
        exiting_ = false;
        return;
    }
    pendingWatch_->stop();
    // One slow request of the loader does not hold the exit: it is asked to stop, and the
    // program ends without waiting for its answer.
    services_.cache.StopLoaderWithin(kLoaderWaitAtExit);
    tray_->Icon()->hide();
    for (auto& entry : windows_)
        if (entry->window) {
            entry->window->removeEventFilter(this);
            RememberPlace(entry->window);
            entry->window->deleteLater();
        }
    windows_.clear();
    main_ = nullptr;
    emit finished();
}

void TimerApplication::SwitchOnline() {
    CatchAndLog(L"GoToOptions_LoadData", [&] {
        StowkeeperDLL& store = services_.store;
        ConnectionManager& manager = services_.connections;
        if (!store.GetHourGlintOffline()) {
            if (!manager.HasOnlineConnection()) {
                if (const ConnectionEntry local = manager.ChooseConnection(PROVIDER_LOCAL_STORE))
                    store.SetHourGlintOfflineAccount(local->GetAccount(), local->GetUser());
            } else if (const ConnectionEntry online = manager.ChooseOnlineConnection()) {
                if (GetProgramDialogs().RunSync(true, false))
                    store.SetHourGlintOfflineAccount(online->GetAccount(), online->GetUser());
            }
        } else {
            if (!manager.HasOnlineConnection() && !ConnectToFreshBooks::Connect(manager))
                return;
            if (GetProgramDialogs().RunSync(false, true)) {
                store.SetHourGlintOfflineAccount(L"", L"");
                store.SetHourGlintOffline(false);
            }
        }
    });
}

void TimerApplication::CheckForUpdates() {
    CatchAndLog(L"CheckForUpdates", [&] {
        std::wstring version = GetProgramVersion();
        std::wstring newest = GetLastCheckedOnlineVersion();
        if (!newest.empty())
            version = newest;
        services_.connector.CheckForNewerVersion(GetAppName(), L"linux", version, newest, 0);
        SetLastCheckedOnlineVersion(newest);
    });
}

}  // namespace program
