// Keys and clicks given while a timer window waits in place for a task list, on the real program
// under a real X server, FreshBooks answering task.list at once (the control), after 0.3 s and
// after 1 s, keys typed 60 ms apart. What the act that waits changed is on the screen during the
// wait, and the input held meanwhile acts afterwards as on the screen the user saw: a list opened
// by a held key takes the next Tab as it would at once, a click lands only on what was drawn
// where it was given, and nothing is logged, started or made that the user did not pick.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "desktop_session.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "program/saved_timers.h"
#include "program_on_desktop.h"

namespace program {
namespace {

using namespace std::chrono_literals;
using testsupport::FbFault;
using testsupport::FbKind;

// Places in a timer window with its client row shown (its own pixels).
constexpr int kFieldX = 200;
constexpr int kClientY = 23, kProjectY = 55, kTaskY = 87;
// In the notes field, and in the open task list over it on the row of Design.
constexpr int kDesignRowY = 135;
// In the task field, and in the open project list over it on the row of "[new project]".
constexpr int kNewProjectRowY = 89;
constexpr int kStartX = 344, kStartY = 208;
constexpr int kLogX = 371, kLogY = 259;
constexpr int kHideClientX = 412, kHideClientY = 23;
constexpr int kRowsMove = 32;
constexpr int kListWidth = 318;  // how far the rows below move up when the client row hides

// When FreshBooks answers task.list, and whether a window manager runs.
struct Answer {
    std::chrono::milliseconds after;
    bool windowManager = false;
};

class InputDuringAListTest : public ProgramOnDesktop, public ::testing::WithParamInterface<Answer> {
protected:
    InputDuringAListTest()
        : ProgramOnDesktop({.trayHost = true, .sessionBus = true, .windowManager = GetParam().windowManager}) {}
    void SetUp() override {
        northwind_ = Client("Northwind");
        osaka_ = Client("Osaka");
        rivers_ = Client("Rivers");
        design_ = service.Add("acme", FbKind::Task, {{"name", "Design"}});
        testing_ = service.Add("acme", FbKind::Task, {{"name", "Testing"}});
        charlie_ = Project("Charlie", northwind_);
        website_ = Project("Website", northwind_);
        heron_ = Project("Heron", osaka_);  // Osaka's only project
        Project("Tern", rivers_);
        Project("Porto", rivers_);
        projectsBefore_ = service.List("acme", FbKind::Project).size();
    }
    void TearDown() override {
        service.WhenRequested("", {});
        if (program_) {
            program_->Signal(SIGKILL);
            program_->Wait(30s);
            program_->Stop();
        }
        store.Shutdown();
    }

    // A timer paused after ten minutes on `project` / `task`, which the program reopens as it
    // starts.
    void SavePausedTimer(const std::string& project, const std::string& task) {
        const long long now = std::time(nullptr);
        TimeCounterRecord row;
        row.projectId = std::stol(project);
        row.taskId = std::stol(task);
        row.firstStart = row.start = platform::LocalOleDateOfUtcSeconds(now - 900);
        row.lastActive = platform::LocalOleDateOfUtcSeconds(now - 300);
        row.state = kTimerPaused;
        StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
        ASSERT_GT(counters.Add(counters.AccountId(), row), 0);
        store.Shutdown();
    }
    std::string Client(const std::string& name) {
        return service.Add("acme", FbKind::Client, {{"organization", name}});
    }
    std::string Project(const std::string& name, const std::string& client) {
        const std::string id = service.Add("acme", FbKind::Project, {{"name", name}, {"client_id", client}});
        service.SetProjectTasks("acme", id, {design_, testing_});
        return id;
    }
    // Starts the program (the Log asking nothing) and finds its timer window; `prepare` runs just
    // before the start.
    void Start(quillmere::ledgerWeave::TMR_HOTKEY hotkey = {}, const std::function<void()>& prepare = {}) {
        PrepareProgram(hotkey);
        SetLogHoursWarningON(false);
        if (prepare)
            prepare();
        program_ = StartProgram();
        ASSERT_GT(WaitUntilReady(), 0) << ProgramLog();
        MoveTimersOffTheTray();
        timer_ = TopTimer();
        ASSERT_FALSE(timer_.empty()) << "the timer window shows";
    }
    // The timer window on top (the last one listed), or empty.
    std::string TopTimer() {
        std::string found;
        for (const std::string& id : FindWindows("--name", "^hourGlint$"))
            if (Geometry(id)["HEIGHT"] > 200)
                found = id;
        return found;
    }
    void ClickIn(const std::string& window, int x, int y) {
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
                               "click", "1"}),
                  0);
    }
    void ClickOnScreen(int x, int y) {
        desktop.Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
    void Keys(std::vector<std::string> keys) {
        keys.insert(keys.begin(), {"xdotool", "key", "--delay", "60"});
        ASSERT_EQ(desktop.Run(keys), 0);
    }
    bool Delayed() const { return GetParam().after.count() > 0; }
    // From now on FreshBooks answers task.list after the row's time.
    void AnswerTasksAfterTheRowsTime() {
        if (!Delayed())
            return;
        FbFault slow = FbFault::Slow("task.list", GetParam().after);
        slow.times = 1000;
        service.InjectFault(slow);
    }
    // Does `act`, which asks for a task list, and gives `input` while the program waits for it
    // (from within the request); answered at once, as the user would: once `shown` (what the act
    // brings up) is on the screen, 0.3 s later. `input` runs on the service's thread there: it
    // only drives the desktop.
    void ActThenDuringTheWait(const std::function<void()>& act, std::function<void()> input,
                              const std::function<bool()>& shown = {}) {
        if (!Delayed()) {
            act();
            if (shown)
                EXPECT_TRUE(WaitFor(shown, 30s)) << "the act's window or list showed";
            std::this_thread::sleep_for(300ms);
            input();
            return;
        }
        AnswerTasksAfterTheRowsTime();
        auto given = std::make_shared<std::atomic<bool>>(false);
        service.WhenRequested("task.list", [given, input = std::move(input)] {
            if (given->load())
                return;
            input();
            given->store(true);
        });
        act();
        EXPECT_TRUE(WaitFor([&] { return given->load(); }, 30s)) << "the act asked for a task list";
    }
    // Lets the row settle: the answer, and what the held input does after it.
    void Settle() { std::this_thread::sleep_for(GetParam().after + 1500ms); }
    std::string Shot(const std::string& name) {
        const std::string path = desktoptest::ScreenshotFolder() + "/held_input_" + name + "_" +
                                 std::to_string(GetParam().after.count()) + "ms" +
                                 (GetParam().windowManager ? "_openbox" : "") + ".png";
        desktop.Screenshot(path);
        return path;
    }
    // Logs the timer of `window` and returns the entry FreshBooks got (empty fields: none came).
    testsupport::FbFields LogAndReadTheEntry(const std::string& window) {
        const std::size_t before = service.RequestCount("time_entry.create");
        ClickIn(window, kLogX, kLogY);
        WaitFor([&] { return service.RequestCount("time_entry.create") > before; }, 30s);
        std::this_thread::sleep_for(500ms);
        const auto entries = service.List("acme", FbKind::TimeEntry);
        return entries.empty() ? testsupport::FbFields{} : entries.back();
    }
    // The drop-down lists on the screen: the program's windows as wide as a list.
    int ListsShown() {
        int shown = 0;
        for (const std::string& id : FindWindows("--classname", "hourGlint"))
            shown += Geometry(id)["WIDTH"] == kListWidth;
        return shown;
    }
    // Starts the program on a saved timer on Website / Testing whose task list fails, and puts
    // the focus in the field at `fieldY`; FreshBooks answers task.list again from then on.
    void StartWithAFailedTaskListIn(int fieldY) {
        FbFault failing = FbFault::HttpFails("task.list", 500);
        failing.times = 1000;
        service.InjectFault(failing);
        ASSERT_NO_FATAL_FAILURE(Start({}, [&] { SavePausedTimer(website_, testing_); }));
        ASSERT_TRUE(WaitFor([&] { return service.RequestCount("task.list") > 0; }, 30s))
            << "the timer asked for its tasks";
        ClickIn(timer_, kFieldX, fieldY);
        std::this_thread::sleep_for(500ms);
        service.ClearFaults();
    }
    // Once the row has settled, with no list left open, Start starts the timer.
    void StartOnceSettled(const std::string& shot) {
        Settle();
        Shot(shot);
        EXPECT_EQ(ListsShown(), 0) << "a list stays open while another field has the focus";
        ClickIn(timer_, kStartX, kStartY);
        ASSERT_TRUE(WaitForTimerSaves(1)) << "Start started the timer";
    }
    // "Log time" in `window` sends this entry, and nothing else was made or logged.
    void ExpectLogged(const std::string& window, const std::string& project, const std::string& task,
                      const std::string& notes = "") {
        const auto entry = LogAndReadTheEntry(window);
        const auto field = [&](const char* name) { return entry.count(name) ? entry.at(name) : std::string(); };
        EXPECT_EQ(field("project_id"), project);
        EXPECT_EQ(field("task_id"), task);
        EXPECT_EQ(field("notes"), notes);
        ExpectNothingMadeOrLogged(1);
    }
    void ExpectNothingMadeOrLogged(std::size_t entries) {
        EXPECT_EQ(service.List("acme", FbKind::Project).size(), projectsBefore_) << "a project was made";
        EXPECT_EQ(service.RequestCount("time_entry.create"), entries) << "hours were logged";
        EXPECT_TRUE(FindWindows("--name", "^Log Hours").empty()) << "a Log question opened";
    }
    // The saved timer of the program, read once it has ended.
    std::vector<TimeCounterRecord> EndAndReadSavedTimers() {
        program_->Signal(SIGTERM);
        program_->Wait(30s);
        program_->Stop();
        program_.reset();
        return SavedRecords();
    }

    // The rows whose windows move or open: with and without a window manager.
    void ClientRowSwitchRow() {
        ASSERT_NO_FATAL_FAILURE(Start());
        service.InjectFault(FbFault::HttpFails("task.list", 500));
        ClickIn(timer_, kFieldX, kProjectY);
        Keys({"ctrl+a", "W", "e", "b", "Return"});
        std::this_thread::sleep_for(800ms);
        ClickIn(timer_, kStartX, kStartY);
        ASSERT_TRUE(WaitForTimerSaves(1)) << "Start started the timer";
        const auto before = Geometry(timer_);
        // The buttons keep their place on the screen: the window keeps its bottom edge.
        const int pauseX = before.at("X") + kStartX, pauseY = before.at("Y") + kStartY;
        int heightDuringTheWait = 0;
        ActThenDuringTheWait([&] { ClickIn(timer_, kHideClientX, kHideClientY); },
                             [&] {
                                 heightDuringTheWait = Geometry(timer_)["HEIGHT"];
                                 Shot("client_row_hidden_during_the_wait");
                                 ClickOnScreen(pauseX, pauseY);
                             });
        Settle();
        Shot("client_row_hidden");
        EXPECT_EQ(heightDuringTheWait, before.at("HEIGHT") - kRowsMove) << "the window was drawn at its new size";
        ASSERT_TRUE(WaitForTimerSaves(2)) << "the click paused the clock";
        ExpectNothingMadeOrLogged(0);
        const auto records = EndAndReadSavedTimers();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, kTimerPaused);
        EXPECT_EQ(records[0].projectId, std::stol(website_));
    }
    void HotkeyWindowRow() {
        quillmere::ledgerWeave::TMR_HOTKEY hotkey;
        hotkey.ProjectId = platform::Utf8ToWide(website_);
        hotkey.TaskId = platform::Utf8ToWide(design_);
        ASSERT_NO_FATAL_FAILURE(Start(hotkey));
        const std::string empty = Shot("before_the_hotkey");
        std::string during;
        ActThenDuringTheWait([&] { Keys({"ctrl+alt+k"}); },
                             [&] {
                                 std::this_thread::sleep_for(200ms);
                                 during = Shot("hotkey_window_during_the_wait");
                                 const std::string hotkeyWindow = TopTimer();
                                 if (hotkeyWindow != timer_)
                                     ClickIn(hotkeyWindow, kLogX, kLogY);
                             },
                             [&] { return TopTimer() != timer_; });
        Settle();
        const std::string hotkeyWindow = TopTimer();
        ASSERT_NE(hotkeyWindow, timer_) << "the hotkey opened a window";
        const auto place = Geometry(hotkeyWindow);
        const QRect area(place.at("X"), place.at("Y"), place.at("WIDTH"), place.at("HEIGHT"));
        EXPECT_NE(QImage(QString::fromStdString(empty)).copy(area), QImage(QString::fromStdString(during)).copy(area))
            << "the screen still showed what lay under the new window";
        ASSERT_TRUE(WaitFor([&] { return service.RequestCount("time_entry.create") > 0; }, 30s)) << "nothing was logged";
        const auto entries = service.List("acme", FbKind::TimeEntry);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].at("project_id"), website_);
        EXPECT_EQ(entries[0].at("task_id"), design_);
    }

    std::unique_ptr<desktoptest::Child> program_;
    std::string timer_;
    std::string northwind_, osaka_, rivers_, design_, testing_, charlie_, website_, heron_;
    std::size_t projectsBefore_ = 0;
};

// Client Northwind chosen; in the project field "Cha" Return (the pick waits for Charlie's tasks),
// Return again (the list of every project opens), Tab, "Tes" Return Return Tab "tN", then, once
// the window has settled, Start: the Tab closed the list it found open and moved on, as it would
// at once, so that no list lies over Start. Charlie / Testing with the notes "tN" is started and
// logged, never another client's project that lay under the list.
TEST_P(InputDuringAListTest, ASecondReturnInTheProjectFieldOpensAListThatTheTabCloses) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickIn(timer_, kFieldX, kClientY);
    Keys({"ctrl+a", "N", "o", "r", "Return"});
    std::this_thread::sleep_for(500ms);
    ClickIn(timer_, kFieldX, kProjectY);
    std::this_thread::sleep_for(300ms);
    AnswerTasksAfterTheRowsTime();
    Keys({"ctrl+a", "C", "h", "a", "Return", "Return", "Tab", "T", "e", "s", "Return", "Return", "Tab", "t", "N"});
    ASSERT_NO_FATAL_FAILURE(StartOnceSettled("second_return_project"));
    ExpectLogged(timer_, charlie_, testing_, "tN");
}

// The same in the client field: "Osa" Return picks Osaka, whose only project Heron is chosen and
// its tasks asked for; Return again opens the client list, Tab closes it and moves on, Tab, "Tes"
// Return, Tab, and Start once the window has settled: Heron / Testing.
TEST_P(InputDuringAListTest, ASecondReturnInTheClientFieldOpensAListThatTheTabCloses) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickIn(timer_, kFieldX, kClientY);
    std::this_thread::sleep_for(300ms);
    AnswerTasksAfterTheRowsTime();
    Keys({"ctrl+a", "O", "s", "a", "Return", "Return", "Tab", "Tab", "T", "e", "s", "Return", "Tab"});
    ASSERT_NO_FATAL_FAILURE(StartOnceSettled("second_return_client"));
    ExpectLogged(timer_, heron_, testing_);
}

// A running timer whose task list failed (so that showing the client row asks for it again):
// the ^ beside Client hides the row, and during the wait a click on Pause where the screen shows
// it. The window is already drawn at its new size, the rows moved up, so Pause is where the user
// sees it: the clock pauses, and nothing is logged.
TEST_P(InputDuringAListTest, TheClientRowSwitchIsDrawnBeforeItsWait) { ClientRowSwitchRow(); }

// A hotkey opens its timer over the screen; its preset's tasks are asked for as it opens. The new
// window is on the screen during the wait, and "Log time" clicked there logs the hotkey's timer,
// as it would at once: one entry, for the preset's project and task.
TEST_P(InputDuringAListTest, AHotkeyWindowIsDrawnBeforeItsWait) { HotkeyWindowRow(); }

// A timer on Website / Testing, reopened at the start, whose task list failed then:
// Return in the closed task field asks for the list again, and the list opens once it came. A
// click given in Notes during the wait finds the list there, which was not drawn when the click
// was given: it picks nothing, and Website / Testing is logged. Answered at once, the list was on
// the screen, and the same click picks the row the user saw under it (Design).
TEST_P(InputDuringAListTest, AListOpenedAfterTheWaitTakesNoClickGivenBefore) {
    ASSERT_NO_FATAL_FAILURE(StartWithAFailedTaskListIn(kTaskY));
    ActThenDuringTheWait([&] { Keys({"Return"}); }, [&] { ClickIn(timer_, kFieldX, kDesignRowY); },
                         [&] { return ListsShown() == 1; });
    Settle();
    Shot("list_opened_after_the_wait");
    ExpectLogged(timer_, website_, Delayed() ? testing_ : design_);
}

// The same in the project field, where Return lists every project anew and asks for the kept
// project's tasks again: a click given during the wait where the list's "[new project]" comes
// once it opens, then "Des" Return. Held, the click picks nothing and the keys after it go
// nowhere: no dialog, no project "Des", and Website / Testing is logged. Answered at once, the
// user saw the list: the click opens the new-project dialog, and the keys make "Des".
TEST_P(InputDuringAListTest, AProjectListOpenedAfterTheWaitMakesNoProjectFromAClickGivenBefore) {
    ASSERT_NO_FATAL_FAILURE(StartWithAFailedTaskListIn(kProjectY));
    ActThenDuringTheWait([&] { Keys({"Return"}); },
                         [&] {
                             ClickIn(timer_, kFieldX, kNewProjectRowY);
                             Keys({"D", "e", "s", "Return"});
                         },
                         [&] { return ListsShown() == 1; });
    Settle();
    Shot("project_list_opened_after_the_wait");
    if (!Delayed()) {
        const auto projects = service.List("acme", FbKind::Project);
        EXPECT_TRUE(std::any_of(projects.begin(), projects.end(), [](const auto& p) { return p.at("name") == "Des"; }))
            << "the click on the list's [new project] and the keys made the project";
        return;
    }
    EXPECT_EQ(TraceCount("Enter>\tCProjectDlg::CProjectDlg("), 0)
        << "a click given before the list was drawn opened the new-project dialog";
    ExpectLogged(timer_, website_, testing_);
}

// Where windows are placed and resized by a window manager (openbox), as on a user's desktop.
class InputDuringAListUnderAWindowManagerTest : public InputDuringAListTest {};

TEST_P(InputDuringAListUnderAWindowManagerTest, TheClientRowSwitchIsDrawnBeforeItsWait) { ClientRowSwitchRow(); }
TEST_P(InputDuringAListUnderAWindowManagerTest, AHotkeyWindowIsDrawnBeforeItsWait) { HotkeyWindowRow(); }

std::string AnswerName(const ::testing::TestParamInfo<Answer>& info) {
    return "After" + std::to_string(info.param.after.count()) + "ms";
}

INSTANTIATE_TEST_SUITE_P(Answers, InputDuringAListTest, ::testing::Values(Answer{0ms}, Answer{300ms}, Answer{1000ms}),
                         AnswerName);
INSTANTIATE_TEST_SUITE_P(Answers, InputDuringAListUnderAWindowManagerTest,
                         ::testing::Values(Answer{0ms, true}, Answer{1000ms, true}), AnswerName);

}  // namespace
}  // namespace program
