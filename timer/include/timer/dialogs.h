#pragma once
// The timer window's small dialogs, under the names the session log shows:
//   CLogHoursDlg  "Log hours to FreshBooks": confirms a log, optionally logging by itself when
//                 its countdown runs out; its check box switches the question off for good.
//   CProjectDlg   "New Project": name, description, client, billing method, rate and the tasks
//                 the project gets; saves through the data connection and refreshes the list
//                 cache before it ends with Accepted. GetNewProjectId() then names the project.
//   CTaskDlg      "New Task": name, details, billable and rate; saves the task, attaches it to
//                 the project it was opened for, refreshes the cache; GetNewTaskId() after Accepted.
// A failed save is logged and shown in an error box and the dialog stays open; Save pressed again
// updates the project or task the failed attempt already created instead of making a second one.
// The wait for the cache after a save is bounded (WaitForCache).

#include <QDialog>

#include <map>
#include <memory>
#include <string>

class ConnectionManager;
class FreshbooksDataCache;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class COwnerStatic;

namespace timer {
class LogCountdown;
}
namespace quillmere::ledgerWeave {
class Connection;
}

class CLogHoursDlg : public QDialog {
    Q_OBJECT
public:
    CLogHoursDlg(const std::wstring& project, const std::wstring& task, const std::wstring& clockText,
                 const std::wstring& hoursText, QWidget* parent = nullptr);
    ~CLogHoursDlg() override;

    // One second of the countdown (the dialog's own timer calls it).
    void OnTimer();
    QString Question() const;
    QString CountdownLine() const;

private:
    void OnLogNow();

    QLabel* question_ = nullptr;
    QLabel* countdownLine_ = nullptr;
    QCheckBox* dontAsk_ = nullptr;
    QPushButton* logNow_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* timer_ = nullptr;
    std::unique_ptr<timer::LogCountdown> countdown_;
};

// Appends the task to the project's task list: the tasks the project has (a task list loaded for
// the project), then the task; the project is saved. With `onlyWhenMissing` nothing happens when
// the project already lists the task. True when the project was saved.
bool AttachTaskToProject(quillmere::ledgerWeave::Connection& connection, const std::wstring& projectId,
                         const std::wstring& taskId, bool onlyWhenMissing);

// Refreshes the list cache after a save and waits, at most `limitMs`, without handling window
// messages: first for a loader already running, then for the one started for the refresh.
void WaitForCache(FreshbooksDataCache& cache, int limitMs = 15000);

class CProjectDlg : public QDialog {
    Q_OBJECT
public:
    CProjectDlg(ConnectionManager& connections, FreshbooksDataCache& cache, const std::wstring& clientId,
                QWidget* parent = nullptr);

    const std::wstring& GetNewProjectId() const { return newProjectId_; }
    void OnOK();
    // The billing method's rate rule applied to the rate field.
    void OnBillingMethodChanged();

private:
    void LoadData();
    void SetAllTasksChecked(bool checked);

    ConnectionManager& connections_;
    FreshbooksDataCache& cache_;
    std::wstring presetClientId_;
    std::wstring newProjectId_;
    std::map<int, std::wstring> taskIds_;

    QLineEdit* name_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QComboBox* client_ = nullptr;
    QComboBox* billing_ = nullptr;
    QLabel* rateLabel_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QListWidget* tasks_ = nullptr;
    COwnerStatic* checkAll_ = nullptr;
    COwnerStatic* uncheckAll_ = nullptr;
};

class CTaskDlg : public QDialog {
    Q_OBJECT
public:
    CTaskDlg(ConnectionManager& connections, FreshbooksDataCache& cache, const std::wstring& projectId,
             QWidget* parent = nullptr);

    const std::wstring& GetNewTaskId() const { return newTaskId_; }
    void OnOK();
    void OnBillableChanged();

private:
    ConnectionManager& connections_;
    FreshbooksDataCache& cache_;
    std::wstring projectId_;
    std::wstring newTaskId_;

    QLineEdit* name_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QRadioButton* billableYes_ = nullptr;
    QRadioButton* billableNo_ = nullptr;
    QLabel* rateLabel_ = nullptr;
    QLineEdit* rate_ = nullptr;
};
