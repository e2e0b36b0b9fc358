#pragma once
// CSyncDlg, the synchronisation dialog (the session log's trace lines name it so): the user
// picks what takes part (projects, tasks, time entries) and the direction, and "Synchronize"
// runs a SyncRun on the GUI thread inside the button handler, with a progress text and bar that
// repaint after each item. The timer window opens it modally when the user switches between
// online and offline work, going on with the switch on QDialog::Accepted:
//     CSyncDlg dialog(manager, /*download=*/true, /*upload=*/false, parent);
//     if (dialog.exec() == QDialog::Accepted) ...
//
// Accepted: after a finished run, once its summary was seen ("Cancel" turns into "Close"), or
// "Don't synchronize".
// Rejected: "Cancel" or the close box while idle. While a run goes on, "Cancel" and the close
// box stop it before its next item; a run that stopped or failed leaves the dialog idle with the
// same choices and a summary of what was done.

#include <QDialog>
#include <memory>

#include "sync/dialog/sync_phases.h"
#include "sync/dialog/sync_plan.h"
#include "sync/journal/write_back_journal.h"

class ConnectionManager;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class CSyncDlg : public QDialog, private syncrun::SyncProgress {
    Q_OBJECT
public:
    // `journal`: where uploads note what they send (none: the program's own file, opened when the
    // first run starts).
    CSyncDlg(ConnectionManager& manager, bool download, bool upload, QWidget* parent = nullptr,
             syncrun::WriteBackJournal* journal = nullptr);
    ~CSyncDlg() override;

    // 0 download, 1 upload, 2 both ways, as the caller's flags chose it.
    int SyncDirection() const { return static_cast<int>(direction_); }
    // The choice the controls show now.
    syncrun::SyncChoice Choice() const;
    // The tally of the last run.
    const syncrun::SyncTally& LastTally() const { return tally_; }
    bool IsRunning() const { return running_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateButtons();
    void InitControls();
    void OnOK();
    void OnDontSynchronize();
    void SetIdleControlsEnabled(bool enabled);
    void ShowFinished();

    // SyncProgress
    void SetText(const std::wstring& text) override;
    void SetRange(int maximum) override;
    void SetPosition(int position) override;
    bool CancelRequested() override;
    QWidget* Owner() const override;

    ConnectionManager& manager_;
    std::unique_ptr<syncrun::WriteBackJournal> ownJournal_;
    syncrun::WriteBackJournal* journal_;
    syncrun::SyncDirection direction_;
    syncrun::SyncTally tally_;
    bool running_ = false;
    bool cancelRequested_ = false;
    bool finished_ = false;

    QCheckBox* projects_ = nullptr;
    QCheckBox* tasks_ = nullptr;
    QCheckBox* timeEntries_ = nullptr;
    QRadioButton* download_ = nullptr;
    QRadioButton* upload_ = nullptr;
    QRadioButton* bothWays_ = nullptr;
    QStackedWidget* status_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* synchronize_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* dontSynchronize_ = nullptr;
};
