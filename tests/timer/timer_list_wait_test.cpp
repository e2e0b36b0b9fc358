// A timer window's own requests for a task list, against the local FreshBooks service answering
// at once, slowly, with a failure, or when the test lets it. A list that fills on the user's act or
// a refill is asked for beside the window: the input given meanwhile acts at once on what the
// window shows (given from the service as the request arrives, FreshbooksService::WhenRequested),
// the task field shows the wait cursor, and the rows, when they come, keep what the user did
// meanwhile. The Log's own asking for a failed list holds the input as the log's wait does
// (LogsWaitTest in timer_log_test.cpp): what is given then is dropped. Where the cache answers by
// itself, nothing waits.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "app/file_log.h"
#include "app/settings.h"
#include "app/task_list_request.h"
#include "during_a_wait.h"
#include "platform/qt/held_input.h"
#include "platform/text.h"
#include "timer/controls.h"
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
using timertest::Control;
using timertest::Rows;
using timertest::TypeIntoWindow;
using W = CSkinedTimerDlg;

// Keys as the window system gives them, without waiting for the lists they ask for: a fast typist.
void Type(W& window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window.windowHandle(), c.toLatin1());
}
void Press(W& window, Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }

// A task field showing the wait cursor while its rows come.
bool ATaskListShowsItsWait() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<W*>(widget); window && window->TasksComing()) {
            const auto* tasks = Control<QComboBox>(*window, W::kTaskList);
            return tasks && tasks->cursor().shape() == Qt::WaitCursor;
        }
    return false;
}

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

// A click in the middle of one of the window's controls, given to the window as the window system
// gives it.
void ClickOn(W& window, int id) {
    QWidget* control = Control(window, id);
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, control->mapTo(&window, control->rect().center()));
}

// Website has a third task, Testing.
class InputDuringListTest : public timertest::TimerWindowTest {
protected:
    InputDuringListTest() {
        testing_ = service.Add("acme", FbKind::Task, {{"name", "Testing"}});
        service.SetProjectTasks("acme", website_, {design_, build_, testing_});
    }
    void TearDown() override { service.WhenRequested("", {}); }

    // Gives `input` to the window while the next request for a task list is in flight, as the
    // window system hands it over to the event loop. Notes whether the wait cursor showed then.
    void GiveDuringTheRequest(std::function<void()> input) {
        given_ = false;
        done_ = false;
        waitCursor_ = false;
        service.WhenRequested("task.list", [this, input = std::move(input)] {
            if (given_.exchange(true))
                return;
            // A wait in place (a Log's) shows it over the window; a list coming, over its field.
            const QCursor* cursor = QGuiApplication::overrideCursor();
            waitCursor_ = cursor && cursor->shape() == Qt::WaitCursor;
            QMetaObject::invokeMethod(
                qApp,
                [this, input] {
                    waitCursor_ = waitCursor_ || ATaskListShowsItsWait();
                    input();
                    done_ = true;
                },
                Qt::QueuedConnection);
        });
    }

    std::string testing_;
    // Until the input was given and every list asked for came.
    void AwaitTheInputAndTheLists() {
        EXPECT_TRUE(RunEventsUntil([&] { return done_.load(); }, 30000)) << "the input was given";
        timertest::AwaitLists();
        QCoreApplication::processEvents();
    }

    std::atomic<bool> given_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> waitCursor_{false};
};

// The window is open on Website / Design, running, with Audit's tasks loaded before; the focus is
// in the project field.
class ListWaitTest : public InputDuringListTest {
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
        timertest::AwaitLists();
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

class ListActTest : public ListWaitTest {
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

    // The task the act chooses once its request is answered, and the rows it lists.
    std::string ListedTask(ListAct act) const { return act == ListAct::PickOfAnotherProject ? build_ : design_; }
    static std::string ListedRows(ListAct act) {
        return act == ListAct::PickOfAnotherProject ? "- select a task -|[new task]|Build"
                                                    : "- select a task -|[new task]|Build|Design|Testing";
    }
};

class ListLoadsTest : public ListActTest, public ::testing::WithParamInterface<ListAct> {};

// While each act's request is in flight, the window is live: its own tick runs at once, the keys
// given land at once in the field with the focus, and the task field shows the wait cursor. Once
// the rows came, the window shows what the same input given after them would have left: the
// letters stay before the name they were typed at. The act makes the one request it always made.
TEST_P(ListLoadsTest, ActOnTheInputGivenMeanwhileAtOnce) {
    const ListAct act = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare(act));
    service.InjectFault(FbFault::Slow("task.list", kSlowAnswer));
    const std::size_t asked = service.RequestCount("task.list");
    auto* display = Control<CTimerStatic>(*window_, W::kTimeDisplay);
    const QComboBox* focused =
        act == ListAct::ReturnInTheTaskField ? List(*window_, W::kTaskList) : List(*window_, W::kProjectList);

    bool ticked = false, typedAtOnce = false, coming = false;
    GiveDuringTheRequest([&] {
        coming = window_->TasksComing();
        clock.Advance(1);
        const QString shown = display->GetText();
        window_->OnTimer(W::kDisplayTimer);
        ticked = display->GetText() != shown;
        Type(*window_, kTyped);
        typedAtOnce = focused->lineEdit()->text().startsWith(kTyped);
    });
    ASSERT_TRUE(Do(act));
    AwaitTheInputAndTheLists();

    ASSERT_TRUE(given_);
    EXPECT_TRUE(coming) << "the rows had come before the input";
    EXPECT_TRUE(waitCursor_) << "the task field showed no wait cursor";
    EXPECT_EQ(service.RequestCount("task.list"), asked + 1);
    EXPECT_TRUE(ticked) << "the window's tick waited for the list";
    EXPECT_TRUE(typedAtOnce) << "the keys waited for the list";
    EXPECT_TRUE(focused->lineEdit()->text().startsWith(kTyped)) << focused->lineEdit()->text().toStdString();
    EXPECT_FALSE(window_->TasksComing());
    EXPECT_FALSE(platform::InputHeld());
}

INSTANTIATE_TEST_SUITE_P(Acts, ListLoadsTest,
                         ::testing::Values(ListAct::PickOfAnotherProject, ListAct::ReturnInTheTaskField,
                                           ListAct::ClientRowSwitch, ListAct::PickOfTheChosenProject),
                         [](const ::testing::TestParamInfo<ListAct>& info) { return ::testing::PrintToString(info.param); });

class LogsListWaitTest : public ListActTest, public ::testing::WithParamInterface<During> {};

// The Log's own asking for its failed task list holds the input for its whole wait, whatever a
// tick does inside it (apptest::ExpectHeldForTheWaitOnly): a tick due during the request runs
// inside the wait, where the wait cursor shows and a key given then is dropped; an exception out
// of the tick ends in the window's catch-and-log with the hold over. The Log makes the one
// request it always made and, with the tick's exception aside, logs the task listed.
TEST_P(LogsListWaitTest, HoldsTheInputForTheWholeWait) {
    const During during = GetParam();
    const ListAct act = ListAct::LogAfterTheTaskListFailed;
    ASSERT_NO_FATAL_FAILURE(Prepare(act));
    service.InjectFault(FbFault::Slow("task.list", kSlowAnswer));
    const std::size_t asked = service.RequestCount("task.list");
    const std::size_t entries = service.List("acme", FbKind::TimeEntry).size();
    KeyCount keys;
    keys.Watch(*window_);

    apptest::Inside inside;
    GiveDuringTheRequest([&] {
        TypeIntoWindow(*window_, kTyped);
        apptest::Tick(during, inside);
    });
    bool escaped = false;
    bool done = false;
    try {
        done = Do(act);
        QCoreApplication::processEvents();  // where a tick that the act did not hold runs
    } catch (const std::runtime_error&) {
        escaped = true;
    }

    apptest::ExpectHeldForTheWaitOnly(during, inside);
    EXPECT_TRUE(waitCursor_) << "the wait showed no wait cursor";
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
    ASSERT_EQ(logged.size(), entries + 1) << platform::WideToUtf8(window_->GetInfoText());
    EXPECT_EQ(logged.back().at("task_id"), ListedTask(act));
}

INSTANTIATE_TEST_SUITE_P(Ticks, LogsListWaitTest,
                         ::testing::Values(During::Nothing, During::AnException, During::AQuestion),
                         [](const ::testing::TestParamInfo<During>& info) { return ::testing::PrintToString(info.param); });

// A click given while a pick's task list is asked for acts at once, and the keys after it go where
// it put the focus, the list filled after them as the pick asked; the same input given while a Log
// asks again for its failed list is dropped with the rest of the Log's wait.
enum class ClickTarget { Start, Notes };

void PrintTo(ClickTarget target, std::ostream* out) { *out << (target == ClickTarget::Start ? "OnStart" : "OnTheNotes"); }

class ClicksDuringListTest : public ListActTest,
                             public ::testing::WithParamInterface<std::tuple<ListAct, ClickTarget>> {};

TEST_P(ClicksDuringListTest, ActAfterAPicksListButNotInsideALog) {
    const auto [act, target] = GetParam();
    const bool log = act == ListAct::LogAfterTheTaskListFailed;
    ASSERT_NO_FATAL_FAILURE(Prepare(act));
    service.InjectFault(FbFault::Slow("task.list", kSlowAnswer));
    const std::size_t entries = service.List("acme", FbKind::TimeEntry).size();
    auto* notes = Control<QPlainTextEdit>(*window_, W::kNotes);
    KeyCount keys;
    keys.Watch(*window_);

    GiveDuringTheRequest([&, target = target] {
        ClickOn(*window_, target == ClickTarget::Start ? W::kStartPause : W::kNotes);
        Type(*window_, kTyped);
    });
    ASSERT_TRUE(Do(act));
    AwaitTheInputAndTheLists();

    ASSERT_TRUE(given_);
    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entries + (log ? 1 : 0));
    if (log)
        EXPECT_EQ(keys.presses, 0) << "a key typed during the Log's wait reached the window";
    else
        EXPECT_EQ(window_->SelectedTaskId(), platform::Utf8ToWide(ListedTask(act)));
    const QComboBox* projects = List(*window_, W::kProjectList);
    if (target == ClickTarget::Start) {
        // The Log resets its timer; a click on Start that acted after it would start it anew.
        EXPECT_EQ(window_->Clock().IsStarted(), !log);
        EXPECT_FALSE(window_->Clock().IsRunning()) << "the click on Start was dropped";
    } else {
        EXPECT_EQ(QApplication::focusWidget() == notes, !log);
        EXPECT_EQ(notes->toPlainText().toStdString(), log ? "" : kTyped.toStdString());
        EXPECT_EQ(projects->currentText().toStdString(), log ? "Website" : "Audit");
    }
    EXPECT_FALSE(platform::InputHeld());
}

INSTANTIATE_TEST_SUITE_P(Clicks, ClicksDuringListTest,
                         ::testing::Combine(::testing::Values(ListAct::PickOfAnotherProject,
                                                              ListAct::LogAfterTheTaskListFailed),
                                            ::testing::Values(ClickTarget::Start, ClickTarget::Notes)),
                         [](const ::testing::TestParamInfo<std::tuple<ListAct, ClickTarget>>& info) {
                             return ::testing::PrintToString(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == ClickTarget::Start ? "OnStart" : "OnTheNotes");
                         });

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

// Where the task list that a pick needs comes from: the cache (fresh, no request), or the
// service, answering at once, after a short or a long while, or failing.
enum class Answer { FromTheCache, AtOnce, AfterAShortWhile, AfterALongWhile, Fails };

void PrintTo(Answer answer, std::ostream* out) {
    static const char* const kNames[] = {"FromTheCache", "AnsweredAtOnce", "AnsweredAfter300ms", "AnsweredAfter1s",
                                         "Failed"};
    *out << kNames[static_cast<int>(answer)];
}

// The keys a fast typist gives right after "Web" and Return in the project field of a window not
// started, and what the window shows once they have acted: where the list came, and where it
// failed.
struct KeysRow {
    const char* name;
    std::vector<std::variant<Qt::Key, const char*>> keys;
    struct Outcome {
        const char* project;  // the fields' texts
        const char* task;
        const char* projectChosen;  // the line's names of the choice
        const char* taskChosen;
    } listed, failed;
};

void PrintTo(const KeysRow& row, std::ostream* out) { *out << row.name; }

class KeysDuringAPickTest : public InputDuringListTest,
                            public ::testing::WithParamInterface<std::tuple<KeysRow, Answer>> {};

// The keys given while a pick's task list is asked for act at once, and the rows keep what they
// did: the pair chosen and the fields' texts are the same whatever the wait, as when the list
// comes from the cache, and where the list failed, the keys act on the failed list.
TEST_P(KeysDuringAPickTest, ActInOrderOnTheListFilled) {
    const auto& [row, answer] = GetParam();
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    window->show();
    if (answer == Answer::FromTheCache)
        cache.GetProjectTasks(platform::Utf8ToWide(website_));
    else
        oleNow = oleNow + 6 * kMinute;  // every task list is past the cache's five minutes
    FbFault fault = answer == Answer::Fails ? FbFault::HttpFails("task.list", 500) : FbFault::Slow("task.list", 0ms);
    if (answer == Answer::AfterAShortWhile)
        fault.delay = 300ms;
    else if (answer == Answer::AfterALongWhile)
        fault.delay = 1000ms;
    fault.times = 1000;
    service.InjectFault(fault);
    QComboBox* projects = List(*window, W::kProjectList);
    QComboBox* tasks = List(*window, W::kTaskList);
    const std::size_t asked = service.RequestCount("task.list");
    std::size_t askedByThePick = 0;
    const auto keys = [&, &row = row] {
        askedByThePick = service.RequestCount("task.list") - asked;
        for (const auto& key : row.keys) {
            if (const auto* text = std::get_if<const char*>(&key))
                Type(*window, QString::fromUtf8(*text));
            else
                Press(*window, std::get<Qt::Key>(key));
        }
        done_ = true;
    };
    projects->lineEdit()->setFocus();
    TypeIntoWindow(*window, QStringLiteral("Web"));
    if (answer == Answer::FromTheCache)
        QMetaObject::invokeMethod(qApp, keys, Qt::QueuedConnection);  // right after the Return
    else
        GiveDuringTheRequest(keys);
    Press(*window, Qt::Key_Return);
    AwaitTheInputAndTheLists();

    EXPECT_EQ(askedByThePick, answer == Answer::FromTheCache ? 0 : 1);
    const KeysRow::Outcome& expected = answer == Answer::Fails ? row.failed : row.listed;
    EXPECT_EQ(projects->currentText().toStdString(), expected.project);
    EXPECT_EQ(tasks->currentText().toStdString(), expected.task);
    EXPECT_EQ(platform::WideToUtf8(window->GetSelProject()), expected.projectChosen);
    EXPECT_EQ(platform::WideToUtf8(window->GetSelTask()), expected.taskChosen);
    EXPECT_FALSE(platform::InputHeld());
    if (answer == Answer::AfterAShortWhile)
        timertest::Shoot(window.get(), (std::string("timer_keys_during_a_pick_") + row.name).c_str());
}

const KeysRow kKeysRows[] = {
    // "Tes" typed while the rows come completes once they came, and the Return given meanwhile
    // picks then. Where the list failed, "Tes" names no row: Return asks again for the list
    // (failing again) and chooses none.
    {"TabLettersReturn",
     {Qt::Key_Tab, "Tes", Qt::Key_Return},
     {"Website", "Testing", "Website", "Testing"},
     {"Website", "- select a task -", "Website", "No Task"}},
    // The caret rests at the start of the project chosen: the letters go before its name, which
    // then names no project.
    {"LettersOnly",
     {"Tes"},
     {"TesWebsite", "- select a task -", "No Project", "No Task"},
     {"TesWebsite", "- select a task -", "No Project", "No Task"}},
    {"Escape",
     {Qt::Key_Escape},
     {"Website", "- select a task -", "Website", "No Task"},
     {"Website", "- select a task -", "Website", "No Task"}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeysDuringAPickTest,
                         ::testing::Combine(::testing::ValuesIn(kKeysRows),
                                            ::testing::Values(Answer::FromTheCache, Answer::AtOnce,
                                                              Answer::AfterAShortWhile, Answer::AfterALongWhile,
                                                              Answer::Fails)),
                         [](const ::testing::TestParamInfo<std::tuple<KeysRow, Answer>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    ::testing::PrintToString(std::get<1>(info.param));
                         });

// A running timer on Website / Design; Portal's two tasks (Support, Setup) are asked for when it
// is picked, and their answer waits at the gate.
class LoadUnderWayTest : public InputDuringListTest {
protected:
    void SetUp() override {
        portal_ = service.Add("acme", FbKind::Project, {{"name", "Portal"}});
        support_ = service.Add("acme", FbKind::Task, {{"name", "Support"}});
        setup_ = service.Add("acme", FbKind::Task, {{"name", "Setup"}});
        service.SetProjectTasks("acme", portal_, {support_, setup_});
        SetLogHoursWarningON(false);
        Connect();
        window_ = MakeWindow();
        LoadLists(*window_);
        window_->show();
        ASSERT_NO_FATAL_FAILURE(ChooseWebsiteDesign(*window_));
        Click(*window_, W::kStartPause);
        service.WhenRequested("task.list", [gate = gate_] { gate->Pass(); });
    }
    void TearDown() override {
        gate_->Open();
        service.WhenRequested("", {});
        InputDuringListTest::TearDown();
    }
    // Picks the project as a click in its open list does, without waiting for its rows.
    void PickProject(const QString& name) {
        QComboBox* projects = List(*window_, W::kProjectList);
        const int row = projects->findText(name);
        ASSERT_GE(row, 0);
        projects->setCurrentIndex(row);
        emit projects->activated(row);
    }
    // Picks Portal; its rows are then on their way.
    void PickPortal() {
        ASSERT_NO_FATAL_FAILURE(PickProject(QStringLiteral("Portal")));
        ASSERT_TRUE(RunEventsUntil([&] { return gate_->Arrived() == 1; }, 30000)) << "Portal's tasks were asked for";
        ASSERT_TRUE(window_->TasksComing());
    }
    // Lets the answer go, and waits until no request runs any more and its answer was handled.
    void Answer() {
        gate_->Open();
        ASSERT_TRUE(RunEventsUntil([] { return TaskListRequest::RunningAfter(0ms) == 0; }, 30000));
        timertest::AwaitLists();
        QCoreApplication::processEvents();
    }
    std::string Chosen() const {
        return platform::WideToUtf8(window_->GetSelProject() + L" / " + window_->GetSelTask());
    }

    std::shared_ptr<timertest::Gate> gate_ = std::make_shared<timertest::Gate>();
    std::string portal_, support_, setup_;
    std::unique_ptr<W> window_;
};

// What ends a typing given in the task field while Portal's rows come.
enum class TypingEnd { Return, Tab, Nothing, Escape };

void PrintTo(TypingEnd end, std::ostream* out) {
    static const char* const kNames[] = {"Return", "Tab", "Nothing", "Escape"};
    *out << kNames[static_cast<int>(end)];
}

class TypingAcrossALoadTest : public LoadUnderWayTest, public ::testing::WithParamInterface<TypingEnd> {};

// "Sup" typed while the rows come stays in the field, drawn at once; once they came it completes
// to Support as if typed then: a Return given meanwhile picks it, a Tab given meanwhile (the focus
// moved on at once) settles on it, with nothing given the drop-down opens on it and the next
// Return picks it, and Escape put the field back. A Log then sends what the window shows.
TEST_P(TypingAcrossALoadTest, SettlesAgainstTheRowsWhenTheyCome) {
    const TypingEnd end = GetParam();
    ASSERT_NO_FATAL_FAILURE(PickPortal());
    QComboBox* tasks = List(*window_, W::kTaskList);
    auto* notes = Control<QPlainTextEdit>(*window_, W::kNotes);
    tasks->lineEdit()->setFocus();
    tasks->lineEdit()->selectAll();
    Type(*window_, QStringLiteral("Sup"));
    EXPECT_EQ(tasks->lineEdit()->text().toStdString(), "Sup") << "the typing waited for the rows";
    if (end == TypingEnd::Return)
        Press(*window_, Qt::Key_Return);
    else if (end == TypingEnd::Tab)
        Press(*window_, Qt::Key_Tab);
    else if (end == TypingEnd::Escape)
        Press(*window_, Qt::Key_Escape);
    if (end == TypingEnd::Tab)
        EXPECT_TRUE(notes->hasFocus()) << "the Tab waited for the rows";
    EXPECT_EQ(window_->SelectedTaskId(), L"0") << "a typing chose before its rows came";
    ASSERT_NO_FATAL_FAILURE(Answer());

    EXPECT_EQ(gate_->Arrived(), 1);
    if (end == TypingEnd::Nothing) {
        EXPECT_TRUE(tasks->view()->isVisible()) << "the drop-down opens on the completion";
        EXPECT_EQ(tasks->lineEdit()->text().toStdString(), "Support");
        EXPECT_EQ(tasks->lineEdit()->selectedText().toStdString(), "port");
        Press(*window_, Qt::Key_Return);
    }
    EXPECT_FALSE(tasks->view()->isVisible());
    if (end == TypingEnd::Escape) {
        EXPECT_EQ(Chosen(), "Portal / No Task");
        EXPECT_EQ(tasks->currentText().toStdString(), "- select a task -");
        return;
    }
    EXPECT_EQ(Chosen(), "Portal / Support");
    EXPECT_EQ(tasks->currentText().toStdString(), "Support");
    const std::size_t entries = service.List("acme", FbKind::TimeEntry).size();
    ASSERT_TRUE(window_->LogHours(true)) << platform::WideToUtf8(window_->GetInfoText());
    const auto logged = service.List("acme", FbKind::TimeEntry);
    ASSERT_EQ(logged.size(), entries + 1);
    EXPECT_EQ(logged.back().at("project_id"), portal_);
    EXPECT_EQ(logged.back().at("task_id"), support_);
}

INSTANTIATE_TEST_SUITE_P(Ends, TypingAcrossALoadTest,
                         ::testing::Values(TypingEnd::Return, TypingEnd::Tab, TypingEnd::Nothing, TypingEnd::Escape),
                         [](const ::testing::TestParamInfo<TypingEnd>& info) {
                             return ::testing::PrintToString(info.param);
                         });

// While Portal's rows come, Pause, the notes, a second Return in the task field and a pick of
// Portal again act at once and ask nothing new; the rows then fill the list.
TEST_F(LoadUnderWayTest, PauseNotesAndAskingAgainActAtOnce) {
    ASSERT_NO_FATAL_FAILURE(PickPortal());
    QComboBox* tasks = List(*window_, W::kTaskList);
    auto* notes = Control<QPlainTextEdit>(*window_, W::kNotes);
    ClickOn(*window_, W::kStartPause);
    EXPECT_TRUE(window_->Clock().IsPaused()) << "Pause waited for the rows";
    ClickOn(*window_, W::kNotes);
    Type(*window_, QStringLiteral("live"));
    EXPECT_EQ(notes->toPlainText().toStdString(), "live");
    tasks->lineEdit()->setFocus();
    Press(*window_, Qt::Key_Return);
    Press(*window_, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(PickProject(QStringLiteral("Portal")));
    ASSERT_NO_FATAL_FAILURE(Answer());

    EXPECT_EQ(gate_->Arrived(), 1) << "asking again for the rows coming asked FreshBooks again";
    EXPECT_EQ(Rows(tasks).join(u'|').toStdString(), "- select a task -|[new task]|Setup|Support");
    EXPECT_TRUE(tasks->view()->isVisible()) << "the Return in the closed list opens it once its rows came";
    EXPECT_EQ(Chosen(), "Portal / No Task");
    EXPECT_TRUE(window_->Clock().IsPaused());
    EXPECT_EQ(notes->toPlainText().toStdString(), "live");
}

// An answer for a list the window no longer waits for fills nothing: what the window shows after
// the act stays, and the late rows are nowhere.
struct StaleRow {
    const char* name;
    std::function<void(LoadUnderWayTest&, W&)> act;
    const char* chosen;
    const char* taskRows;
};

void PrintTo(const StaleRow& row, std::ostream* out) { *out << row.name; }

class StaleAnswerTest : public LoadUnderWayTest, public ::testing::WithParamInterface<StaleRow> {};

TEST_P(StaleAnswerTest, FillsNothing) {
    ASSERT_NO_FATAL_FAILURE(PickPortal());
    GetParam().act(*this, *window_);
    const std::string before = Rows(List(*window_, W::kTaskList)).join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(Answer());
    EXPECT_EQ(Chosen(), GetParam().chosen);
    EXPECT_EQ(before, GetParam().taskRows);
    EXPECT_EQ(Rows(List(*window_, W::kTaskList)).join(u'|').toStdString(), GetParam().taskRows);
    EXPECT_FALSE(window_->TasksComing());
}

const StaleRow kStaleRows[] = {
    {"AnotherProjectPicked",
     [](LoadUnderWayTest&, W& window) {
         ASSERT_TRUE(Choose(timertest::Control<QComboBox>(window, W::kProjectList), QStringLiteral("Website")));
     },
     "Website / No Task", "- select a task -|[new task]|Build|Design|Testing"},
    {"TheProjectFieldEmptied",
     [](LoadUnderWayTest&, W& window) {
         ASSERT_TRUE(
             Choose(timertest::Control<QComboBox>(window, W::kProjectList), QStringLiteral("- select a project -")));
     },
     "No Project / No Task", "- select a task -"},
    // The reset lists anew: Acme's only project is chosen again, with its own rows.
    {"TheTimerReset",
     [](LoadUnderWayTest&, W& window) {
         SetResetProjectTaskAfterResetOrLog(true);
         window.ClearTimer();
     },
     "Website / No Task", "- select a task -|[new task]|Build|Design|Testing"},
};

INSTANTIATE_TEST_SUITE_P(Acts, StaleAnswerTest, ::testing::ValuesIn(kStaleRows),
                         [](const ::testing::TestParamInfo<StaleRow>& info) { return std::string(info.param.name); });

// A Log given while the chosen project's rows come waits for them in its own wait and then logs
// the task the typing named; where they fail, it asks again, tells the failure and sends nothing.
class LogDuringALoadTest : public LoadUnderWayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LogDuringALoadTest, WaitsForTheRowsComing) {
    const bool fails = GetParam();
    if (fails) {
        FbFault failing = FbFault::HttpFails("task.list", 500);
        failing.times = 1000;
        service.InjectFault(failing);
    }
    ASSERT_NO_FATAL_FAILURE(PickPortal());
    List(*window_, W::kTaskList)->lineEdit()->setFocus();
    List(*window_, W::kTaskList)->lineEdit()->selectAll();
    Type(*window_, QStringLiteral("Sup"));
    const std::size_t entries = service.List("acme", FbKind::TimeEntry).size();
    // Let go from beside: the Log holds this thread until the rows came.
    std::thread opener([gate = gate_] { gate->Open(); });
    const bool logged = window_->LogHours(true);
    opener.join();
    const auto sent = service.List("acme", FbKind::TimeEntry);
    if (fails) {
        EXPECT_FALSE(logged);
        EXPECT_EQ(sent.size(), entries);
        EXPECT_TRUE(window_->GetInfoText().starts_with(L"LoadTasks: ")) << platform::WideToUtf8(window_->GetInfoText());
        return;
    }
    EXPECT_TRUE(logged) << platform::WideToUtf8(window_->GetInfoText());
    ASSERT_EQ(sent.size(), entries + 1);
    EXPECT_EQ(sent.back().at("project_id"), portal_);
    EXPECT_EQ(sent.back().at("task_id"), support_);
}

INSTANTIATE_TEST_SUITE_P(Answers, LogDuringALoadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TheRowsFail" : "TheRowsCome");
                         });

// A window closed while its rows come: the late answer touches nothing.
TEST_F(LoadUnderWayTest, AWindowClosedDuringALoadIsLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(PickPortal());
    window_.reset();
    ASSERT_NO_FATAL_FAILURE(Answer());
    EXPECT_EQ(TaskListRequest::RunningAfter(0ms), 0);
}

}  // namespace
