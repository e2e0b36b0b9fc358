/*
 * Builds and drives the synchronisation dialog. The constructor creates check boxes, direction
 * radios, a stacked status area (progress page, then summary page) and the buttons, then sets them
 * from the caller's flags. OnOK runs a whole SyncRun inside the button handler with the dialog as
 * its SyncProgress. CancelRequested pumps the event queue, so Cancel and the close box reach
 * reject and closeEvent, which only raise cancelRequested_ while running_ is set. After a run the
 * summary replaces the progress, and a finished run turns Cancel into Close, whose reject accepts.
 */
#include "sync/dialog/sync_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/catch_and_log.h"
#include "app/session_log.h"
#include "sync/dialog/sync_run.h"

namespace {

// Keeps its place in the layout while hidden, so that the dialog does not jump when a run starts.
template <class W>
W* Steady(W* widget) {
    // The size policy is read, changed and set back because the widget hands it out by value.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    return widget;
}

// Puts the widget after a fixed gap of indent pixels; the caller adds the returned layout to its
// own.
QHBoxLayout* Indented(int indent, QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->addSpacing(indent);
    row->addWidget(widget);
    return row;
}

}  // namespace

// Only the direction is kept from InitialChoice; InitControls derives the check boxes from it
// again.
CSyncDlg::CSyncDlg(ConnectionManager& manager, bool download, bool upload, QWidget* parent,
                   syncrun::WriteBackJournal* journal)
    : QDialog(parent),
      manager_(manager),
      journal_(journal),
      direction_(syncrun::InitialChoice(download, upload).direction) {
    setObjectName(QStringLiteral("CSyncDlg"));
    setWindowTitle(QStringLiteral("Synchronize"));
    setSizeGripEnabled(false);
    // CreateButtons fetches the vertical layout that CreateControls installs on the dialog, so
    // these calls must keep this order.
    CreateControls();
    CreateButtons();
    InitControls();
}

CSyncDlg::~CSyncDlg() = default;

void CSyncDlg::CreateControls() {
    // Passing this makes it the dialog's layout, which CreateButtons later reaches through
    // layout().
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Synchronize your FreshBooks account and local database"), this);
    layout->addWidget(heading);

    projects_ = new QCheckBox(QStringLiteral("Projects"), this);
    projects_->setObjectName(QStringLiteral("projects"));
    tasks_ = new QCheckBox(QStringLiteral("Tasks"), this);
    tasks_->setObjectName(QStringLiteral("tasks"));
    timeEntries_ = new QCheckBox(QStringLiteral("Time entries"), this);
    timeEntries_->setObjectName(QStringLiteral("timeEntries"));
    for (QCheckBox* box : {projects_, tasks_, timeEntries_})
        layout->addLayout(Indented(20, box));

    download_ = new QRadioButton(QStringLiteral("Download from your FreshBooks account"), this);
    download_->setObjectName(QStringLiteral("download"));
    upload_ = new QRadioButton(QStringLiteral("Upload local changes to your FrehBooks account"), this);
    upload_->setObjectName(QStringLiteral("upload"));
    bothWays_ = new QRadioButton(QStringLiteral("Synchronize both ways"), this);
    bothWays_->setObjectName(QStringLiteral("bothWays"));
    for (QRadioButton* radio : {download_, upload_, bothWays_})
        layout->addLayout(Indented(40, radio));

    // The progress and, after a run, its summary share one place, kept while hidden.
    status_ = Steady(new QStackedWidget(this));
    // Page 0 holds the progress and page 1 the summary; OnOK switches between them by index.
    auto* progressPage = new QWidget(status_);
    auto* progressLayout = new QVBoxLayout(progressPage);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressText_ = new QLabel(progressPage);
    progressText_->setObjectName(QStringLiteral("progressText"));
    // Plain text, so progress texts containing markup characters show as written.
    progressText_->setTextFormat(Qt::PlainText);
    progressLayout->addWidget(progressText_);
    progressBar_ = new QProgressBar(progressPage);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setTextVisible(false);
    progressLayout->addWidget(progressBar_);
    status_->addWidget(progressPage);
    summary_ = new QLabel(status_);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->addWidget(summary_);
    layout->addWidget(status_);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
}

void CSyncDlg::CreateButtons() {
    dontSynchronize_ = new QPushButton(QStringLiteral("Don't synchronize"), this);
    dontSynchronize_->setObjectName(QStringLiteral("dontSynchronize"));
    synchronize_ = new QPushButton(QStringLiteral("Synchronize"), this);
    synchronize_->setObjectName(QStringLiteral("synchronize"));
    // Synchronize is the default, and the other two buttons have autoDefault off, so Enter runs
    // Synchronize even while they have focus.
    synchronize_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setAutoDefault(false);
    dontSynchronize_->setAutoDefault(false);

    auto* row = new QHBoxLayout;
    row->addWidget(dontSynchronize_);
    row->addStretch();
    row->addWidget(synchronize_);
    row->addWidget(cancel_);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);

    connect(synchronize_, &QPushButton::clicked, this, &CSyncDlg::OnOK);
    connect(dontSynchronize_, &QPushButton::clicked, this, &CSyncDlg::OnDontSynchronize);
    // Cancel goes through reject, the same path as Escape, so one method decides between stopping
    // a run, rejecting and accepting.
    connect(cancel_, &QPushButton::clicked, this, &CSyncDlg::reject);
}

void CSyncDlg::InitControls() {
    // Turns the direction back into flags: Download gives (true, false), Upload (false, true) and
    // BothWays (true, true), so InitialChoice returns the same direction and its default boxes for
    // it.
    const syncrun::SyncChoice choice = syncrun::InitialChoice(direction_ != syncrun::SyncDirection::Upload,
                                                              direction_ != syncrun::SyncDirection::Download);
    download_->setChecked(direction_ == syncrun::SyncDirection::Download);
    upload_->setChecked(direction_ == syncrun::SyncDirection::Upload);
    bothWays_->setChecked(direction_ == syncrun::SyncDirection::BothWays);
    projects_->setChecked(choice.projects);
    tasks_->setChecked(choice.tasks);
    timeEntries_->setChecked(choice.timeEntries);
    // Stays hidden until the first run, while keeping its space through Steady.
    status_->hide();
}

syncrun::SyncChoice CSyncDlg::Choice() const {
    syncrun::SyncChoice choice;
    choice.projects = projects_->isChecked();
    choice.tasks = tasks_->isChecked();
    choice.timeEntries = timeEntries_->isChecked();
    // Both ways takes precedence over upload, and download is the result when neither of those is
    // checked.
    choice.direction = bothWays_->isChecked() ? syncrun::SyncDirection::BothWays
                       : upload_->isChecked() ? syncrun::SyncDirection::Upload
                                              : syncrun::SyncDirection::Download;
    return choice;
}

void CSyncDlg::OnOK() {
    HG_TRACE_CALL();
    // A finished dialog only accepts; a second run never starts from it.
    if (finished_) {
        accept();
        return;
    }
    // Guards against a nested run while events are being processed during one.
    if (running_)
        return;
    running_ = true;
    cancelRequested_ = false;
    tally_ = {};
    SetIdleControlsEnabled(false);
    progressBar_->setValue(0);
    status_->setCurrentIndex(0);
    status_->show();

    std::unique_ptr<syncrun::SyncRun> run;
    // Its result is taken as whether the run finished, and is passed on as SummaryText's finished
    // flag.
    const bool done = CatchAndLog(L"SyncDlg::OnOK", [&] {
        // The program's journal file is opened for the first run; a run cannot start without it.
        if (!journal_) {
            ownJournal_ = std::make_unique<syncrun::WriteBackJournal>();
            journal_ = ownJournal_.get();
        }
        // The dialog passes itself as the run's progress through its private SyncProgress base;
        // the run lives only inside this handler.
        run = std::make_unique<syncrun::SyncRun>(manager_, *journal_, static_cast<syncrun::SyncProgress&>(*this));
        run->Run(Choice());
    });
    // The tally is read from the run even after a throw, since the run keeps what was done; with
    // no run built it stays empty.
    tally_ = run ? run->Tally() : syncrun::SyncTally{};
    running_ = false;
    summary_->setText(QString::fromStdWString(syncrun::SummaryText(tally_, done)));
    // Example: "Nothing selected" is thrown before any count changes, so every count is 0 and done
    // is unset, and the summary stays hidden.
    status_->setCurrentIndex(1);
    // A run refused before it started has nothing to sum up.
    status_->setVisible(done || tally_.downloaded + tally_.uploaded + tally_.localChangesKept + tally_.failedAttempts > 0);
    // An unfinished run leaves the choices enabled so the user can change them and press
    // Synchronize again.
    if (done)
        ShowFinished();
    else
        SetIdleControlsEnabled(true);
}

// Cancel becomes the only button and the default, so both Enter and Escape end the dialog, and
// reject turns either into accept.
void CSyncDlg::ShowFinished() {
    finished_ = true;
    synchronize_->hide();
    dontSynchronize_->hide();
    cancel_->setText(QStringLiteral("Close"));
    cancel_->setDefault(true);
    cancel_->setFocus();
}

void CSyncDlg::OnDontSynchronize() {
    HG_TRACE_CALL();
    CatchAndLog(L"SyncDlg::OnDontSynchronize", [&] {
        // Ignored while a run goes on; the button is also disabled then.
        if (!running_)
            accept();
    });
}

void CSyncDlg::reject() {
    HG_TRACE_CALL();
    // While running, only the flag is set; the run sees it at its next CancelRequested, and the
    // disabled Cancel shows the request was taken.
    if (running_) {
        cancelRequested_ = true;
        cancel_->setEnabled(false);
        return;
    }
    // The synchronisation has happened: the caller goes on with its switch.
    if (finished_)
        accept();
    else
        QDialog::reject();
}

void CSyncDlg::closeEvent(QCloseEvent* event) {
    if (running_) {
        reject();
        // Ignoring the event keeps the dialog open until the run stops before its next item.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CSyncDlg::SetIdleControlsEnabled(bool enabled) {
    for (QWidget* widget : std::initializer_list<QWidget*>{projects_, tasks_, timeEntries_, download_, upload_,
                                                           bothWays_, synchronize_, dontSynchronize_})
        widget->setEnabled(enabled);
    // Cancel is enabled in both states, which undoes reject's disabling once a stopped run leaves
    // the dialog idle.
    cancel_->setEnabled(true);
}

void CSyncDlg::SetText(const std::wstring& text) { progressText_->setText(QString::fromStdWString(text)); }

void CSyncDlg::SetRange(int maximum) { progressBar_->setRange(0, maximum); }

void CSyncDlg::SetPosition(int position) { progressBar_->setValue(position); }

bool CSyncDlg::CancelRequested() {
    // Lets queued paints and clicks run first, so a Cancel click handled by reject during this
    // call is already in the returned flag.
    QApplication::processEvents();
    return cancelRequested_;
}

// The getter is const but the owner is a non-const QWidget*, so the cast only hands out this
// dialog as the parent of question boxes.
QWidget* CSyncDlg::Owner() const { return const_cast<CSyncDlg*>(this); }
