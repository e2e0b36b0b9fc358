// The log-hours confirmation and the new project and task dialogs: their rules before anything
// is saved, the countdown, and saves that fail and are tried again, against the local FreshBooks
// service.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <atomic>
#include <chrono>

#include "app/data_cache.h"
#include "app/settings.h"
#include "connection_fixture.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "timer/controls.h"
#include "timer/dialogs.h"
#include "window_test_support.h"

namespace {

using testsupport::FbFault;
using testsupport::FbKind;

// Each test starts with two clients and two tasks already on the local service's "acme" account.
// The project-dialog tests count on these, and on their order: client rows follow "- no client -"
// in the order added, and both tasks show up in the task list.
class TimerDialogsTest : public apptest::ConnectionFixture {
protected:
    TimerDialogsTest() {
        service.Add("acme", FbKind::Client, {{"organization", "Acme Ltd"}});
        service.Add("acme", FbKind::Client, {{"organization", "Bravo"}});
        service.Add("acme", FbKind::Task, {{"name", "Design"}});
        service.Add("acme", FbKind::Task, {{"name", "Build"}});
    }
    // Stops the cache's loader before the members are destroyed, because the loader's clock lambda
    // reads `oleNow` through `this`.
    ~TimerDialogsTest() override { cache.StopLoader(true); }

    // Tests that never call this run the dialogs with no data connection.
    void Connect() { manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L""); }

    // Looks a child up by its objectName. A missing name yields null, and the test then crashes on
    // first use instead of failing quietly.
    template <class T>
    static T* Find(QWidget* dialog, const char* name) {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }

    // A fixed instant, so the cache's time stamps are the same on every run. It is atomic because
    // the cache reads it through its clock lambda, not only on the test's own call path.
    std::atomic<double> oleNow{platform::OleDateFromCalendar({2024, 3, 5, 9, 4, 2})};
    // Declared after `oleNow` so the clock it captures is already initialised when the cache is
    // built.
    FreshbooksDataCache cache{manager, [this] { return oleNow.load(); }};
};

TEST_F(TimerDialogsTest, TheConfirmationCountsDownAndLogsOneTickAfterZero) {
    // With a start of 2, two `OnTimer` calls bring the line to "0 seconds" while the dialog is
    // still open. Only the third call accepts it: one tick after zero.
    SetLogHoursCountDownValue(2);
    // The names hold `%`, `%1` and quotes, so a name substituted as format text would show up in
    // `Question()`.
    CLogHoursDlg dialog(L"Site 100%", L"It's \"done\" %1", L"01:30:00", L"1.50");
    // Names are shown as they are, never read as format text.
    EXPECT_EQ(dialog.Question(),
              QStringLiteral("Log 01:30:00 (1.50) hours to\ntask 'It's \"done\" %1' from project 'Site 100%'?"));
    EXPECT_EQ(dialog.CountdownLine(), QStringLiteral("Logging automatically in 2 seconds ..."));
    Find<QCheckBox>(&dialog, "dontAsk")->setChecked(true);
    dialog.show();
    timertest::Shoot(&dialog, "log_hours_countdown");
    dialog.OnTimer();
    dialog.OnTimer();
    EXPECT_EQ(dialog.CountdownLine(), QStringLiteral("Logging automatically in 0 seconds ..."));
    // Zero means no `done()` has run yet: neither Accepted nor Rejected.
    EXPECT_EQ(dialog.result(), 0);
    dialog.OnTimer();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The "don't ask" box took effect because the dialog ended by accepting.
    EXPECT_FALSE(GetLogHoursWarningON());  // the box was checked
}

TEST_F(TimerDialogsTest, CancelKeepsTheQuestionOnAndWithoutCountdownThereIsNoLine) {
    SetLogHoursCountDownON(false);
    CLogHoursDlg dialog(L"P", L"T", L"00:00:10", L"0.00");
    EXPECT_EQ(dialog.CountdownLine(), QString());
    Find<QCheckBox>(&dialog, "dontAsk")->setChecked(true);
    // The box is checked, but cancelling leaves the warning on, so the box only counts when the
    // dialog accepts.
    timertest::Button(&dialog, "cancelButton")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(GetLogHoursWarningON());
}

TEST_F(TimerDialogsTest, TheProjectDialogRefusesAnEmptyNameAndFollowsTheBillingMethod) {
    Connect();
    // The preset client id "2" selects Bravo, the second client added.
    CProjectDlg dialog(manager, cache, L"2");
    auto* client = Find<QComboBox>(&dialog, "client");
    EXPECT_EQ(timertest::Rows(client),
              (QStringList{QStringLiteral("- no client -"), QStringLiteral("Acme Ltd"), QStringLiteral("Bravo")}));
    EXPECT_EQ(client->currentText(), QStringLiteral("Bravo"));  // the preset client
    auto* tasks = Find<QListWidget>(&dialog, "tasks");
    ASSERT_EQ(tasks->count(), 2);
    EXPECT_EQ(tasks->item(0)->checkState(), Qt::Checked);

    // The two small buttons.
    QTest::mouseClick(Find<COwnerStatic>(&dialog, "uncheckAll"), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(tasks->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(tasks->item(1)->checkState(), Qt::Unchecked);
    QTest::mouseClick(Find<COwnerStatic>(&dialog, "checkAll"), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(tasks->item(1)->checkState(), Qt::Checked);

    auto* billing = Find<QComboBox>(&dialog, "billingMethod");
    auto* rate = Find<QLineEdit>(&dialog, "rate");
    auto* rateLabel = Find<QLabel>(&dialog, "rateLabel");
    const struct {
        int row;
        const char* label;
        bool enabled;
    } methods[] = {{2, "Project rate:", true}, {3, "Flat rate:", true}, {1, "NA:", false}, {0, "NA:", false}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.label);
        // The rate is refilled before each row, so the emptiness check really shows what that row
        // did.
        rate->setText(QStringLiteral("80"));
        // `setCurrentIndex` does not emit `activated`, so the test emits it by hand to run the
        // dialog's own handler, as a user's pick would.
        billing->setCurrentIndex(m.row);
        emit billing->activated(m.row);
        EXPECT_EQ(rateLabel->text(), QString::fromLatin1(m.label));
        EXPECT_EQ(rate->isEnabled(), m.enabled);
        EXPECT_EQ(rate->text().isEmpty(), !m.enabled);
    }

    // A name of spaces only counts as empty.
    Find<QLineEdit>(&dialog, "projectName")->setText(QStringLiteral("   "));
    // Refused: exactly one information box, the dialog stays open (result 0), and no project
    // reaches the service.
    dialog.OnOK();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"'Project Name' is a required field.");
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::BoxIcon::Information);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(service.List("acme", FbKind::Project).empty());
}

TEST_F(TimerDialogsTest, ASaveThatFailedAfterTheProjectWasMadeUpdatesItOnTheNextTry) {
    Connect();
    CProjectDlg dialog(manager, cache, L"");
    Find<QLineEdit>(&dialog, "projectName")->setText(QStringLiteral("Site"));
    // The project is made; attaching the tasks fails.
    service.InjectFault(FbFault::ServiceFails("project.update", "Try later."));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find(L"Try later."), std::wstring::npos);
    ASSERT_EQ(service.List("acme", FbKind::Project).size(), 1u);

    Find<QLineEdit>(&dialog, "projectName")->setText(QStringLiteral("Site 2"));
    // The retry updates the project made on the first try, including the new name, rather than
    // creating a second one.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto projects = service.List("acme", FbKind::Project);
    ASSERT_EQ(projects.size(), 1u);  // no second project
    EXPECT_EQ(projects[0].at("name"), "Site 2");
    // An absent `client_id` and an empty one count the same here: both mean the "- no client -"
    // row.
    EXPECT_EQ(projects[0].count("client_id") ? projects[0].at("client_id") : "", "");  // "- no client -"
    // No billing row was picked, so the dialog sends this method as its default.
    EXPECT_EQ(projects[0].at("bill_method"), "staff-rate");
    EXPECT_EQ(service.ProjectTasks("acme", projects[0].at("project_id")).size(), 2u);
    EXPECT_EQ(dialog.GetNewProjectId(), platform::Utf8ToWide(projects[0].at("project_id")));
    // The cache was refreshed before the dialog ended.
    EXPECT_EQ(cache.GetProjects().count(dialog.GetNewProjectId()), 1u);
}

TEST_F(TimerDialogsTest, TheTaskDialogSavesOnceAlsoWhenTheProjectStepFailedAndNotBillableHasNoRate) {
    // The project is added before `Connect()` so the cache lists it along with the fixture's
    // tasks.
    const std::string project = service.Add("acme", FbKind::Project, {{"name", "Site"}});
    Connect();
    CTaskDlg dialog(manager, cache, platform::Utf8ToWide(project));
    Find<QLineEdit>(&dialog, "taskName")->setText(QString());
    dialog.OnOK();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"'Task Name' is a required field.");

    Find<QLineEdit>(&dialog, "taskName")->setText(QStringLiteral("Review"));
    Find<QLineEdit>(&dialog, "rate")->setText(QStringLiteral("55"));
    // Choosing "not billable" disables the rate and shows "NA", even though "55" was typed into
    // it.
    Find<QRadioButton>(&dialog, "billableNo")->setChecked(true);
    EXPECT_FALSE(Find<QLineEdit>(&dialog, "rate")->isEnabled());
    EXPECT_EQ(Find<QLabel>(&dialog, "rateLabel")->text(), QStringLiteral("NA"));
    service.InjectFault(FbFault::ServiceFails("project.update", "Try later."));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), 0);
    // The task was created before the project step failed: three tasks, the two from the fixture
    // plus "Review".
    EXPECT_EQ(service.List("acme", FbKind::Task).size(), 3u);

    // The retry reuses the task from the first try and only attaches it to the project.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto tasks = service.List("acme", FbKind::Task);
    ASSERT_EQ(tasks.size(), 3u);  // the task of the first try, not a second one
    EXPECT_EQ(tasks[2].at("name"), "Review");
    EXPECT_EQ(tasks[2].count("rate") ? tasks[2].at("rate") : "", "");
    // Checked as "not 1", so both an absent and an empty `billable` pass.
    EXPECT_NE(tasks[2].count("billable") ? tasks[2].at("billable") : "", "1");
    EXPECT_EQ(service.ProjectTasks("acme", project), std::vector<std::string>{tasks[2].at("task_id")});
    EXPECT_EQ(dialog.GetNewTaskId(), platform::Utf8ToWide(tasks[2].at("task_id")));
}

TEST_F(TimerDialogsTest, TheWaitForTheCacheEndsAlsoWhenTheLoaderDoesNot) {
    Connect();
    // The first list the loader asks for answers after four seconds, far past the 300 ms the
    // dialog is willing to wait.
    service.InjectFault(FbFault::Slow("client.list", std::chrono::milliseconds(4000)));
    QElapsedTimer waited;
    waited.start();
    WaitForCache(cache, 300);
    // The bound is loose on purpose: 3000 ms leaves room for a slow machine while still proving
    // the wait did not last the four seconds.
    EXPECT_LT(waited.elapsed(), 3000);
    EXPECT_TRUE(cache.IsLoaderRunning());  // still at its first step; the dialog goes on
}

TEST_F(TimerDialogsTest, WithoutADataConnectionSaveDoesNothingVisible) {
    // `Connect()` is never called. The dialog asks the user to connect, the fixture declines, and
    // saving then shows no box and stays open.
    CTaskDlg dialog(manager, cache, L"");
    Find<QLineEdit>(&dialog, "taskName")->setText(QStringLiteral("Review"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(dialogs.connectRuns, 1);  // the user was asked to connect and declined
}

}  // namespace
