/*
 * Builds the timer's dialogs in its skin. CLogHoursDlg asks before logging hours, and can log them
 * itself when a one-second countdown runs out. CProjectDlg and CTaskDlg collect a form, create or
 * update the record through a data connection from ConnectionManager, and then reload the data
 * cache before accepting. AttachTaskToProject writes a project's task list again with one more
 * task. The helpers in the anonymous namespaces make the shared rows, fields and button row so the
 * forms look alike.
 */
#include "timer/dialogs.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/catch_and_log.h"
#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "app/texts.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/numbers.h"
#include "platform/qt/message_box.h"
#include "platform/qt/text_fit.h"
#include "timer/controls.h"
#include "timer/info_line.h"
#include "timer/skin.h"
#include "qt_text.h"

namespace lw = quillmere::ledgerWeave;

namespace {

using timer::qt_text::Q;
using timer::qt_text::W;

QFrame* EtchedLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Save (default) and Cancel, right-aligned.
QHBoxLayout* ButtonRow(QDialog* dialog, const QString& okText, QPushButton*& ok, QPushButton*& cancel) {
    // Cancel is not auto-default, so Enter still goes to Save while Cancel has focus. The object
    // names let the skin's style sheet reach the buttons.
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(okText, dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    ok->setMinimumWidth(88);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    cancel->setMinimumWidth(88);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

QLabel* FieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("fieldLabel"));
    return label;
}

QGridLayout* FormGrid() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    return grid;
}

// The form, an etched line and Save / Cancel below it; Save runs `onSave`.
template <class OnSave>
void FinishForm(QDialog* dialog, QGridLayout* grid, OnSave onSave) {
    QPushButton* save = nullptr;
    QPushButton* cancel = nullptr;
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->addLayout(grid);
    layout->addWidget(EtchedLine(dialog));
    layout->addLayout(ButtonRow(dialog, QStringLiteral("Save"), save, cancel));
    QObject::connect(save, &QPushButton::clicked, dialog, onSave);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// A dialog in the timer's skin.
// Dialogs grow with their texts up to this width; longer names are cut or wrapped inside.
constexpr int kMaxDialogWidth = 640;

void SkinDialog(QDialog* dialog, const QString& name, const QString& title) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(timer::SkinStyleSheet());
    dialog->setMaximumWidth(kMaxDialogWidth);
}

// A drop-down list whose width does not follow its longest row; the open list elides at the end.
QComboBox* DropDown(const QString& name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    // The width is set for 24 characters, not the longest client or method name.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(24);
    list->view()->setTextElideMode(Qt::ElideRight);
    return list;
}

QLineEdit* LineEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// A few lines of free text; Tab moves on to the next field.
QPlainTextEdit* TextBox(const QString& name, QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setTabChangesFocus(true);
    // A fixed 56 px height keeps the form the same size whatever is typed.
    box->setFixedHeight(56);
    return box;
}

// The rate's label and edit, switched by ShowRate.
void MakeRateField(QWidget* parent, QLabel*& label, QLineEdit*& rate) {
    // The caption stays empty until ShowRate gives it one. rateLabel replaces the fieldLabel
    // object name.
    label = FieldLabel(QString(), parent);
    label->setObjectName(QStringLiteral("rateLabel"));
    rate = LineEdit(QStringLiteral("rate"), parent);
}

// A rate that does not apply is emptied and cannot be typed.
void ShowRate(QLabel* label, QLineEdit* rate, const QString& caption, bool applies) {
    label->setText(caption);
    if (!applies)
        rate->clear();
    rate->setEnabled(applies);
}

// Focus moves first, so after the box is closed the user is back in the empty field.
void RefuseEmpty(QLineEdit* edit, const wchar_t* message) {
    edit->setFocus();
    platform::ShowMessageBox(edit, platform::BoxIcon::Information, GetAppName(), message);
}

}  // namespace

// ---- CLogHoursDlg ----

namespace {

constexpr int kLogHoursMargin = 18;        // left and right of the dialog's contents
constexpr int kLogHoursQuestionLines = 6;  // the hours, and two lines or so for each name

}  // namespace

CLogHoursDlg::CLogHoursDlg(const std::wstring& project, const std::wstring& task, const std::wstring& clockText,
                           const std::wstring& hoursText, QWidget* parent)
    : QDialog(parent), countdown_(std::make_unique<timer::LogCountdown>(5)) {
    HG_TRACE_CALL();
    SkinDialog(this, QStringLiteral("logHoursDialog"), QStringLiteral("Log hours to FreshBooks"));

    question_ = new QLabel(this);
    question_->setObjectName(QStringLiteral("question"));
    question_->setTextFormat(Qt::PlainText);
    // Without this the font would be the default, not the style sheet's, and the names would be
    // measured too narrow or too wide.
    question_->ensurePolished();  // the skin's font for the question, to measure the names in
    // However long the names, the question keeps a sensible width on the screen: it wraps, and
    // names too long for its lines give up their middles. The hours come first and always show
    // whole.
    const QFont& font = question_->font();
    const QString clock = Q(clockText), hours = Q(hoursText), taskName = Q(task), projectName = Q(project);
    // FitComposedText is given a builder that puts the question together for a given name width,
    // the font, the dialog's width on screen less both margins, and a limit of six lines.
    question_->setText(platform::FitComposedText(
        [&](int nameWidth) {
            // One multi-argument arg(): a name holding "%1" stays as it is.
            return QStringLiteral("Log %1 (%2) hours to\ntask '%3' from project '%4'?")
                .arg(clock, hours, platform::ShortenMiddle(taskName, font, nameWidth),
                     platform::ShortenMiddle(projectName, font, nameWidth));
        },
        font, platform::WidthOnScreen(parent ? parent : this, kMaxDialogWidth) - kLogHoursMargin * 2,
        kLogHoursQuestionLines));
    countdownLine_ = new QLabel(this);
    countdownLine_->setObjectName(QStringLiteral("countdown"));
    dontAsk_ = new QCheckBox(QStringLiteral("Don't show this window anymore, always log the hours immediately"), this);
    dontAsk_->setObjectName(QStringLiteral("dontAsk"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kLogHoursMargin, 16, kLogHoursMargin, 12);
    layout->setSpacing(10);
    layout->addWidget(question_);
    layout->addWidget(dontAsk_);
    layout->addWidget(EtchedLine(this));
    layout->addWidget(countdownLine_);
    layout->addLayout(ButtonRow(this, QStringLiteral("Log now"), logNow_, cancel_));
    // The dialog takes its contents' size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(logNow_, &QPushButton::clicked, this, [this] {
        HG_TRACE_CALL();
        CatchAndLog(L"LogHoursDlg_OnOK", [&] { OnLogNow(); });
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // A negative setting counts as 0.
    countdown_ = std::make_unique<timer::LogCountdown>(static_cast<unsigned>(std::max(0, GetLogHoursCountDownValue())));
    countdownLine_->setText(Q(timer::CountdownText(countdown_->Left())));
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] {
        HG_TRACE_CALL();
        CatchAndLog(L"LogHoursDlg_OnTimer", [&] { OnTimer(); });
    });
    // With the countdown off the line is hidden and CountdownLine returns an empty string.
    if (GetLogHoursCountDownON())
        timer_->start();
    else
        countdownLine_->hide();
}

CLogHoursDlg::~CLogHoursDlg() = default;

QString CLogHoursDlg::Question() const { return question_->text(); }
QString CLogHoursDlg::CountdownLine() const { return countdownLine_->isHidden() ? QString() : countdownLine_->text(); }

// The timer is stopped before OnLogNow, so a later tick cannot accept the dialog a second time.
void CLogHoursDlg::OnTimer() {
    if (countdown_->Tick()) {
        timer_->stop();
        OnLogNow();
        return;
    }
    countdownLine_->setText(Q(timer::CountdownText(countdown_->Left())));
}

void CLogHoursDlg::OnLogNow() {
    // The "don't ask" choice is stored only when the dialog is accepted, not when it is cancelled.
    if (dontAsk_->isChecked())
        SetLogHoursWarningON(false);
    accept();
}

// ---- the tasks of a project ----

bool AttachTaskToProject(lw::Connection& connection, const std::wstring& projectId, const std::wstring& taskId,
                         bool onlyWhenMissing) {
    // One set of parameters filters both loads by the project.
    lw::FreshbooksParams byProject;
    byProject.SetProjectId(projectId);
    auto tasks = connection.Create<lw::FreshbooksTasks>();
    tasks->Load(&byProject);
    // When only a missing task should be added and it is already listed, nothing is written and
    // false is returned.
    if (onlyWhenMissing)
        for (int i = 0; i < tasks->GetCount(); ++i)
            if (tasks->GetTaskId(i) == taskId)
                return false;
    auto project = connection.Create<lw::FreshbooksProject>();
    project->Load(&byProject);
    // The list is written whole from the task list; a project that came with its ids keeps none twice.
    while (project->GetTaskCount() > 0)
        project->RemoveTask(0);
    for (int i = 0; i < tasks->GetCount(); ++i)
        project->SetTaskId(project->InsertTask(-1), tasks->GetTaskId(i));
    // The new task goes after the existing ones, and the project is saved with the whole list.
    project->SetTaskId(project->InsertTask(-1), taskId);
    project->Save();
    return true;
}

// ---- waiting for the cache ----

void WaitForCache(FreshbooksDataCache& cache, int limitMs) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers both waits, so the whole call blocks the caller for at most limitMs. It
    // polls every 20 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    const auto waitForLoader = [&] {
        while (cache.IsLoaderRunning() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // A loader that is already past its projects step would miss the new item: let it end first.
    waitForLoader();
    cache.Invalidate();
    cache.StartLoader();
    // Returns at the deadline even when the reload is still running.
    waitForLoader();
}

// ---- CProjectDlg ----

namespace {

// entry is the text shown in the list, data is the item's value, and text is what is sent as the
// bill method. Entry data - 1 is the row index that OnOK uses.
struct BillingMethod {
    const char* entry;
    int data;
    const wchar_t* text;
};
constexpr BillingMethod kBillingMethods[] = {
    {"Hourly Staff Rate", 1, L"staff-rate"},
    {"Hourly Task Rate", 2, L"task-rate"},
    {"Hourly Project Rate", 3, L"project-rate"},
    {"Flat Project Amount", 4, L"flat-rate"},
};

}  // namespace

CProjectDlg::CProjectDlg(ConnectionManager& connections, FreshbooksDataCache& cache, const std::wstring& clientId,
                         QWidget* parent)
    : QDialog(parent), connections_(connections), cache_(cache), presetClientId_(clientId) {
    HG_TRACE_CALL();
    SkinDialog(this, QStringLiteral("projectDialog"), QStringLiteral("New Project"));

    name_ = LineEdit(QStringLiteral("projectName"), this);
    description_ = TextBox(QStringLiteral("description"), this);
    client_ = DropDown(QStringLiteral("client"), this);
    billing_ = DropDown(QStringLiteral("billingMethod"), this);
    MakeRateField(this, rateLabel_, rate_);
    rate_->setAlignment(Qt::AlignRight);
    tasks_ = new QListWidget(this);
    tasks_->setObjectName(QStringLiteral("tasks"));
    tasks_->setMinimumHeight(110);
    checkAll_ = new COwnerStatic(1303, this);
    checkAll_->setObjectName(QStringLiteral("checkAll"));
    checkAll_->setToolTip(QStringLiteral("Check all tasks"));
    uncheckAll_ = new COwnerStatic(1302, this);
    uncheckAll_->setObjectName(QStringLiteral("uncheckAll"));
    uncheckAll_->setToolTip(QStringLiteral("Uncheck all tasks"));
    using timer::SkinPicture;
    using timer::SkinState;
    using timer::SkinTone;
    // The pressed picture is the normal one.
    checkAll_->SetBitmaps(SkinPicture(QStringLiteral("check_all"), SkinTone::Small, SkinState::Normal),
                          SkinPicture(QStringLiteral("check_all"), SkinTone::Small, SkinState::Hover),
                          SkinPicture(QStringLiteral("check_all"), SkinTone::Small, SkinState::Normal));
    uncheckAll_->SetBitmaps(SkinPicture(QStringLiteral("uncheck_all"), SkinTone::Small, SkinState::Normal),
                            SkinPicture(QStringLiteral("uncheck_all"), SkinTone::Small, SkinState::Hover),
                            SkinPicture(QStringLiteral("uncheck_all"), SkinTone::Small, SkinState::Normal));
    checkAll_->setFixedSize(20, 20);
    uncheckAll_->setFixedSize(20, 20);

    auto* grid = FormGrid();
    grid->addWidget(FieldLabel(QStringLiteral("Project Name:"), this), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(FieldLabel(QStringLiteral("Description:"), this), 1, 0, Qt::AlignTop);
    grid->addWidget(description_, 1, 1);
    grid->addWidget(FieldLabel(QStringLiteral("Associated Client:"), this), 2, 0);
    grid->addWidget(client_, 2, 1);
    grid->addWidget(FieldLabel(QStringLiteral("Billing Method:"), this), 3, 0);
    grid->addWidget(billing_, 3, 1);
    grid->addWidget(rateLabel_, 4, 0);
    grid->addWidget(rate_, 4, 1);
    auto* taskHead = new QVBoxLayout;
    taskHead->addWidget(FieldLabel(QStringLiteral("Tasks:"), this));
    auto* smallButtons = new QHBoxLayout;
    smallButtons->addWidget(checkAll_);
    smallButtons->addWidget(uncheckAll_);
    smallButtons->addStretch();
    taskHead->addLayout(smallButtons);
    taskHead->addStretch();
    grid->addLayout(taskHead, 5, 0);
    grid->addWidget(tasks_, 5, 1);
    grid->setColumnMinimumWidth(1, 260);

    // Enter in the one-line edits saves, as the default button does; the description takes it.
    FinishForm(this, grid, [this] {
        HG_TRACE_CALL();
        OnOK();
    });
    connect(billing_, &QComboBox::activated, this, [this] {
        HG_TRACE_CALL();
        CatchAndLog(L"Project_BillingMethod", [&] { OnBillingMethodChanged(); });
    });
    connect(checkAll_, &COwnerStatic::clicked, this, [this] { SetAllTasksChecked(true); });
    connect(uncheckAll_, &COwnerStatic::clicked, this, [this] { SetAllTasksChecked(false); });

    // activated fires only on a user's choice, so OnBillingMethodChanged is called directly for
    // the first method.
    for (const BillingMethod& method : kBillingMethods)
        billing_->addItem(QString::fromLatin1(method.entry), method.data);
    billing_->setCurrentIndex(0);
    OnBillingMethodChanged();
    LoadData();
}

void CProjectDlg::OnBillingMethodChanged() {
    const int data = billing_->currentData().toInt();
    // Only project rate (3) and flat amount (4) take a rate. Staff and task rates empty and lock
    // the field.
    if (data == 3 || data == 4)
        ShowRate(rateLabel_, rate_, data == 3 ? QStringLiteral("Project rate:") : QStringLiteral("Flat rate:"), true);
    else
        ShowRate(rateLabel_, rate_, QStringLiteral("NA:"), false);
}

void CProjectDlg::SetAllTasksChecked(bool checked) {
    HG_TRACE_CALL();
    for (int i = 0; i < tasks_->count(); ++i)
        tasks_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CProjectDlg::LoadData() {
    HG_TRACE_CALL();
    CatchAndLog(L"Project_LoadData", [&] {
        client_->clear();
        tasks_->clear();
        taskIds_.clear();
        // Value 0 means no client. Without a connection the lists stay at this entry and no tasks.
        client_->addItem(QStringLiteral("- no client -"), QVariant(qlonglong(0)));
        client_->setCurrentIndex(0);
        const ConnectionEntry entry = connections_.GetDataConnection(true);
        if (!entry)
            return;
        lw::FreshbooksParams params;
        auto clients = entry->GetConnection()->Create<lw::FreshbooksClients>();
        clients->Load(&params);
        for (int i = 0; i < clients->GetCount(); ++i) {
            client_->addItem(Q(clients->GetDisplayName(i)),
                             static_cast<qlonglong>(platform::ParseLong(clients->GetClientId(i))));
            if (clients->GetClientId(i) == presetClientId_)
                client_->setCurrentIndex(client_->count() - 1);
        }
        lw::FreshbooksParams all;
        auto tasks = entry->GetConnection()->Create<lw::FreshbooksTasks>();
        tasks->Load(&all);
        for (int i = 0; i < tasks->GetCount(); ++i) {
            auto* item = new QListWidgetItem(Q(tasks->GetName(i)), tasks_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            // taskIds_ is keyed by the row in tasks_. OnOK looks up checked rows by this index.
            taskIds_[tasks_->count() - 1] = tasks->GetTaskId(i);
        }
    });
}

void CProjectDlg::OnOK() {
    HG_TRACE_CALL();
    const std::wstring name = W(name_->text().trimmed());
    if (name.empty()) {
        RefuseEmpty(name_, L"'Project Name' is a required field.");
        return;
    }
    const std::wstring description = W(description_->toPlainText());
    std::wstring rate = W(rate_->text());
    const long clientData = static_cast<long>(client_->currentData().toLongLong());
    // A client value of 0 sends no client id.
    const std::wstring clientId = clientData != 0 ? platform::FormatLong(clientData) : std::wstring();
    const int billing = billing_->currentData().toInt();
    if (billing == 1 || billing == 2)
        rate.clear();
    // The clamp keeps the index inside the four table rows for any item value.
    const wchar_t* billMethod = kBillingMethods[std::clamp(billing, 1, 4) - 1].text;

    CatchAndLog(L"Project_OnOK", [&](long& step) {
        const ConnectionEntry entry = connections_.GetDataConnection(true);
        if (!entry)
            return;
        lw::Connection* connection = entry->GetConnection();
        // step is the last stage reached inside CatchAndLog: 1 saving the project, 2 adding tasks,
        // 3 reloading the cache.
        step = 1;
        auto project = connection->Create<lw::FreshbooksProject>();
        // A project saved by an earlier Save is loaded and updated, not created a second time.
        if (!newProjectId_.empty()) {
            lw::FreshbooksParams byId;
            byId.SetProjectId(newProjectId_);
            project->Load(&byId);
        }
        project->SetName(name);
        project->SetBillMethod(billMethod);
        if (!rate.empty())
            project->SetRate(rate);
        if (!clientId.empty())
            project->SetClientId(clientId);
        if (!description.empty())
            project->SetDescription(description);
        project->Save();
        newProjectId_ = project->GetProjectId();

        step = 2;
        // The saved project is loaded again by its id, and each checked task is appended. It is
        // written back only when at least one was appended.
        auto withTasks = connection->Create<lw::FreshbooksProject>();
        lw::FreshbooksParams byId;
        byId.SetProjectId(newProjectId_);
        withTasks->Load(&byId);
        bool appended = false;
        for (int i = 0; i < tasks_->count(); ++i) {
            if (tasks_->item(i)->checkState() != Qt::Checked)
                continue;
            withTasks->SetTaskId(withTasks->InsertTask(-1), taskIds_[i]);
            appended = true;
        }
        if (appended)
            withTasks->Save();

        step = 3;
        // The cache reload runs before accept, so the dialog closes only after the reload ends or
        // the wait runs out.
        WaitForCache(cache_);
        accept();
    });
}

// ---- CTaskDlg ----

CTaskDlg::CTaskDlg(ConnectionManager& connections, FreshbooksDataCache& cache, const std::wstring& projectId,
                   QWidget* parent)
    : QDialog(parent), connections_(connections), cache_(cache), projectId_(projectId) {
    HG_TRACE_CALL();
    SkinDialog(this, QStringLiteral("taskDialog"), QStringLiteral("New Task"));

    name_ = LineEdit(QStringLiteral("taskName"), this);
    details_ = TextBox(QStringLiteral("details"), this);
    billableYes_ = new QRadioButton(QStringLiteral("Yes"), this);
    billableYes_->setObjectName(QStringLiteral("billableYes"));
    billableNo_ = new QRadioButton(QStringLiteral("No"), this);
    billableNo_->setObjectName(QStringLiteral("billableNo"));
    MakeRateField(this, rateLabel_, rate_);

    auto* billable = new QHBoxLayout;
    billable->addWidget(billableYes_);
    billable->addWidget(billableNo_);
    billable->addStretch();
    auto* grid = FormGrid();
    grid->addWidget(FieldLabel(QStringLiteral("Task Name:"), this), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(FieldLabel(QStringLiteral("Details:"), this), 1, 0, Qt::AlignTop);
    grid->addWidget(details_, 1, 1);
    grid->addWidget(FieldLabel(QStringLiteral("Billable:"), this), 2, 0);
    grid->addLayout(billable, 2, 1);
    grid->addWidget(rateLabel_, 3, 0);
    grid->addWidget(rate_, 3, 1);
    grid->setColumnMinimumWidth(1, 240);

    FinishForm(this, grid, [this] {
        HG_TRACE_CALL();
        OnOK();
    });
    // toggled fires on both checking and unchecking Yes, so choosing No also updates the rate
    // field.
    connect(billableYes_, &QRadioButton::toggled, this, [this] {
        HG_TRACE_CALL();
        CatchAndLog(L"Task_Billable", [&] { OnBillableChanged(); });
    });
    billableYes_->setChecked(true);
    OnBillableChanged();
}

void CTaskDlg::OnBillableChanged() {
    if (billableYes_->isChecked())
        ShowRate(rateLabel_, rate_, QStringLiteral("Task Rate:"), true);
    else
        ShowRate(rateLabel_, rate_, QStringLiteral("NA"), false);
}

void CTaskDlg::OnOK() {
    HG_TRACE_CALL();
    const std::wstring name = W(name_->text().trimmed());
    if (name.empty()) {
        RefuseEmpty(name_, L"'Task Name' is a required field.");
        return;
    }
    const std::wstring details = W(details_->toPlainText());
    const bool billable = billableYes_->isChecked();
    // The rate is trimmed and sent only for a billable task.
    const std::wstring rate = billable ? W(rate_->text().trimmed()) : std::wstring();

    CatchAndLog(L"Task_OnOK", [&](long& step) {
        const ConnectionEntry entry = connections_.GetDataConnection(true);
        if (!entry)
            return;
        lw::Connection* connection = entry->GetConnection();
        step = 1;
        auto task = connection->Create<lw::FreshbooksTask>();
        if (!newTaskId_.empty()) {
            // An earlier Save made the task and failed later: update that task.
            lw::FreshbooksParams byId;
            byId.SetTaskId(newTaskId_);
            task->Load(&byId);
        }
        task->SetName(name);
        if (!details.empty())
            task->SetDescription(details);
        // A task that is not billable gets neither the billable flag nor a rate.
        if (billable) {
            task->SetBillable(L"1");
            task->SetRate(rate);
        }
        task->Save();
        newTaskId_ = task->GetTaskId();

        step = 2;
        if (!projectId_.empty())
            AttachTaskToProject(*connection, projectId_, newTaskId_, false);

        step = 3;
        WaitForCache(cache_);
        accept();
    });
}
