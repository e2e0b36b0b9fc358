// A timer window's own requests for a task list, made in place on the GUI thread on a user's act,
// against the local FreshBooks service answering slowly: the wait holds the user's input as the
// log's own wait does (LogsWaitTest in timer_log_test.cpp), with the same ticks and checks
// (apptest::ExpectHeldForTheWaitOnly). A tick posted just before the act runs inside the wait; a
// key given meanwhile reaches none of the window's fields; the wait cursor shows; and the act
// makes the one request it always made. Where the cache answers by itself, nothing is held.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "app/file_log.h"
#include "app/settings.h"
#include "during_a_wait.h"
#include "platform/qt/held_input.h"
#include "platform/text.h"
#include "timer/dialogs.h"
#include "timer/timer_window.h"
#include "timer_window_fixture.h"
#include "window_test_support.h"

namespace {

using namespace std::chrono_literals;
using apptest::During;
using testsupport::FbFault;
using testsupport::FbKind;
using timertest::Choose;
using timertest::Click;
using timertest::TypeIntoWindow;
using W = CSkinedTimerDlg;

constexpr double kMinute = 1.0 / 1440;
constexpr auto kSlowAnswer = 300ms;

// What the user types during a wait.
const QString kTyped = QStringLiteral("Por");

// Counts the presses of kTyped's keys that reach the widgets it watches (not the act's own Return).
class KeyCount : public QObject {
public:
    void Watch(QWidget& window) {
        for (QWidget* widget : window.findChildren<QWidget*>())
            widget->installEventFilter(this);
    }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            presses += !text.isEmpty() && kTyped.contains(text, Qt::CaseInsensitive);
        }
        return false;
    }
};

// The window is open on Website / Design, running, with Audit's tasks loaded before; the focus is
// in the project field.
class ListWaitTest : public timertest::TimerWindowTest {
protected:
    void SetUp() override {
        audit_ = service.Add("acme", FbKind::Project, {{"name", "Audit"}});
        service.SetProjectTasks("acme", audit_, {build_});
        SetLogHoursWarningON(false);
        Connect();
        window_ = MakeWindow();
        LoadLists(*window_);
        window_->show();
        ASSERT_TRUE(Choose(List(*window_, W::kProjectList), QStringLiteral("Audit")));
        ASSERT_NO_FATAL_FAILURE(ChooseWebsiteDesign(*window_));
        Click(*window_, W::kStartPause);
        ASSERT_TRUE(window_->Clock().IsRunning());
        List(*window_, W::kProjectList)->lineEdit()->setFocus();
    }

    // The lists come anew while the service fails every task list: the window's list of Website's
    // tasks fails, and Website / Design stays chosen. Then the service answers again.
    void FailTheTaskList() {
        FbFault failing = FbFault::HttpFails("task.list", 500);
        failing.times = 1000;
        service.InjectFault(failing);
        oleNow = oleNow + kMinute;  // the lists' new stamp
        cache.Invalidate();
        cache.StartLoader();
        cache.StopLoader(true);
        window_->OnTimer(W::kListTimer);
        ASSERT_TRUE(window_->GetInfoText().starts_with(L"LoadTasks: ")) << platform::WideToUtf8(window_->GetInfoText());
        ASSERT_EQ(window_->GetSelProject() + L" - " + window_->GetSelTask(), L"Website - Design");
        service.ClearFaults();
    }

    std::string audit_;
    std::unique_ptr<W> window_;
};

// The acts that ask FreshBooks for a task list, each on a list that is stale or failed.
enum class ListAct {
    PickOfAnotherProject,        // whose tasks were loaded more than five minutes ago
    ReturnInTheTaskField,        // closed, on the chosen project's stale tasks
    ClientRowSwitch,             // the row hidden, on the chosen project's stale tasks
    PickOfTheChosenProject,      // after its task list failed
    LogAfterTheTaskListFailed,   // whose question follows the wait
};

void PrintTo(ListAct act, std::ostream* out) {
    static const char* const kNames[] = {"APickOfAnotherProject", "ReturnInTheTaskField", "TheClientRowSwitch",
                                         "APickOfTheChosenProjectAfterAFailure", "ALogAfterAFailure"};
    *out << kNames[static_cast<int>(act)];
}

class ListWaitsTest : public ListWaitTest, public ::testing::WithParamInterface<std::tuple<ListAct, During>> {
protected:
    // Brings the list into the state the act asks FreshBooks from.
    void Prepare(ListAct act) {
        switch (act) {
        case ListAct::PickOfAnotherProject:
        case ListAct::ClientRowSwitch:
            oleNow = oleNow + 6 * kMinute;
            break;
        case ListAct::ReturnInTheTaskField:
            oleNow = oleNow + 6 * kMinute;
            List(*window_, W::kTaskList)->lineEdit()->setFocus();
            break;
        case ListAct::PickOfTheChosenProject:
            FailTheTaskList();
            break;
        case ListAct::LogAfterTheTaskListFailed:
            FailTheTaskList();
            SetLogHoursWarningON(true);
            break;
        }
    }

    // Does the act; for the Log, whether it logged (the test logs through its question).
    bool Do(ListAct act) {
        switch (act) {
        case ListAct::PickOfAnotherProject:
            return Choose(List(*window_, W::kProjectList), QStringLiteral("Audit"));
        case ListAct::ReturnInTheTaskField:
            QTest::keyClick(window_->windowHandle(), Qt::Key_Return);
            return true;
        case ListAct::ClientRowSwitch:
            window_->OnHideClient();
            return true;
        case ListAct::PickOfTheChosenProject:
            return Choose(List(*window_, W::kProjectList), QStringLiteral("Website"));
        case ListAct::LogAfterTheTaskListFailed: {
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (auto* question = qobject_cast<CLogHoursDlg*>(QApplication::activeModalWidget())) {
                    answer.stop();
                    question->accept();
                }
            });
            answer.start(20);
            return window_->LogHours(false);
        }
        }
        return false;
    }

    // The task the act chooses once its request is answered.
    std::string ListedTask(ListAct act) const { return act == ListAct::PickOfAnotherProject ? build_ : design_; }
};

// The request of each act holds the input for its whole wait, whatever a tick does inside it
// (apptest::ExpectHeldForTheWaitOnly): a tick due as the act begins runs inside the wait, where
// the wait cursor shows and a key given then is dropped; an exception out of the tick ends in
// the window's catch-and-log with the hold over. The act makes the one request it always made,
// and, with the tick's exception aside, lists its tasks (the Log then logs).
TEST_P(ListWaitsTest, HoldTheInputForTheWholeWait) {
    const auto [act, during] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare(act));
    service.InjectFault(FbFault::Slow("task.list", kSlowAnswer));
    const std::size_t asked = service.RequestCount("task.list");
    const std::size_t entries = service.List("acme", FbKind::TimeEntry).size();
    KeyCount keys;
    keys.Watch(*window_);

    apptest::Inside inside;
    bool waitCursor = false;
    QMetaObject::invokeMethod(
        qApp,
        [&, during = during] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
            TypeIntoWindow(*window_, kTyped);
            apptest::Tick(during, inside);
        },
        Qt::QueuedConnection);
    bool escaped = false;
    bool done = false;
    try {
        done = Do(act);
        QCoreApplication::processEvents();  // where a tick that the act did not hold runs
    } catch (const std::runtime_error&) {
        escaped = true;
    }

    apptest::ExpectHeldForTheWaitOnly(during, inside);
    EXPECT_TRUE(waitCursor) << "the wait showed no wait cursor";
    EXPECT_EQ(keys.presses, 0) << "a key typed during the wait reached the window";
    EXPECT_EQ(service.RequestCount("task.list"), asked + 1);
    EXPECT_FALSE(escaped) << "the tick's exception passed the window by";
    if (during == During::AnException) {
        const std::string failures = apptest::ReadFile(GetFailureLogPath());
        EXPECT_NE(failures.find("[LoadTasks(0)]a tick failed"), std::string::npos) << failures;
        return;
    }
    EXPECT_TRUE(done);
    const auto logged = service.List("acme", FbKind::TimeEntry);
    if (act != ListAct::LogAfterTheTaskListFailed) {
        EXPECT_EQ(window_->SelectedTaskId(), platform::Utf8ToWide(ListedTask(act)));
        EXPECT_EQ(logged.size(), entries);
    } else {
        ASSERT_EQ(logged.size(), entries + 1) << platform::WideToUtf8(window_->GetInfoText());
        EXPECT_EQ(logged.back().at("task_id"), ListedTask(act));
    }
}

std::string WaitRowName(const ::testing::TestParamInfo<std::tuple<ListAct, During>>& info) {
    static const char* const kDuring[] = {"", "ThenAnException", "WithAQuestion"};
    return ::testing::PrintToString(std::get<0>(info.param)) + kDuring[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Acts, ListWaitsTest,
                         ::testing::Combine(::testing::Values(ListAct::PickOfAnotherProject, ListAct::ReturnInTheTaskField,
                                                              ListAct::ClientRowSwitch, ListAct::PickOfTheChosenProject,
                                                              ListAct::LogAfterTheTaskListFailed),
                                            ::testing::Values(During::Nothing, During::AnException,
                                                              During::AQuestion)),
                         WaitRowName);

// A pick whose tasks the cache holds fresh asks nothing and holds nothing: what the user types
// right after it lands in the field.
TEST_F(ListWaitTest, APickOnFreshTasksHoldsNoKey) {
    KeyCount keys;
    keys.Watch(*window_);
    bool held = true;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            held = platform::InputHeld();
            TypeIntoWindow(*window_, kTyped);
        },
        Qt::QueuedConnection);
    const std::size_t asked = service.RequestCount("task.list");
    ASSERT_TRUE(Choose(List(*window_, W::kProjectList), QStringLiteral("Audit")));
    QCoreApplication::processEvents();
    EXPECT_EQ(service.RequestCount("task.list"), asked);
    EXPECT_FALSE(held);
    EXPECT_EQ(keys.presses, kTyped.size()) << "keys typed after the pick were dropped";
}

}  // namespace
