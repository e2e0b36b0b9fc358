// Keys and clicks given while a timer window waits in place for a task list, on the real program
// under a real X server, FreshBooks answering task.list at once (the control), after 0.3 s and
// after 1 s, keys typed 60 ms apart. What the act that waits changed is on the screen during the
// wait, and the input held meanwhile acts afterwards as on the screen the user saw: a list opened
// by a held key takes the next Tab as it would at once, a click lands only on what was drawn
// where it was given, and nothing is logged, started or made that the user did not pick.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "desktop_session.h"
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
constexpr int kClientY = 23, kProjectY = 55, kTaskY = 87, kNotesY = 146;
constexpr int kStartX = 344, kStartY = 208;
constexpr int kLogX = 371, kLogY = 259;
constexpr int kHideClientX = 412, kHideClientY = 23;
constexpr int kRowsMove = 32;
constexpr int kListWidth = 318;  // how far the rows below move up when the client row hides

class InputDuringAListTest : public ProgramOnDesktop, public ::testing::WithParamInterface<std::chrono::milliseconds> {
protected:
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

    std::string Client(const std::string& name) {
        return service.Add("acme", FbKind::Client, {{"organization", name}});
    }
    std::string Project(const std::string& name, const std::string& client) {
        const std::string id = service.Add("acme", FbKind::Project, {{"name", name}, {"client_id", client}});
        service.SetProjectTasks("acme", id, {design_, testing_});
        return id;
    }
    // Starts the program (the Log asking nothing) and finds its timer window.
    void Start(quillmere::ledgerWeave::TMR_HOTKEY hotkey = {}) {
        PrepareProgram(hotkey);
        SetLogHoursWarningON(false);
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
    void Keys(std::vector<std::string> keys) {
        keys.insert(keys.begin(), {"xdotool", "key", "--delay", "60"});
        ASSERT_EQ(desktop.Run(keys), 0);
    }
    // From now on FreshBooks answers task.list after the row's time; `during` runs as the first
    // such request arrives, while the program waits for it (with an answer at once: not at all,
    // the row gives its input after the act instead).
    void AnswerTasksAfterTheRowsTime(std::function<void()> during = {}) {
        if (GetParam().count() == 0)
            return;
        FbFault slow = FbFault::Slow("task.list", GetParam());
        slow.times = 1000;
        service.InjectFault(slow);
        if (!during)
            return;
        auto once = std::make_shared<std::atomic<bool>>(false);
        service.WhenRequested("task.list", [once, during] {
            if (!once->exchange(true))
                during();
        });
    }
    bool Delayed() const { return GetParam().count() > 0; }
    // Gives the input of the wait: from within the request, or (answered at once) after the act.
    void DuringTheWait(std::function<void()> input) {
        if (Delayed()) {
            ASSERT_TRUE(WaitFor([&] { return given_.load(); }, 30s)) << "the act asked for a task list";
        } else {
            std::this_thread::sleep_for(300ms);
            input();
        }
    }
    // Lets the row settle: the answer, and what the held input does after it.
    void Settle() { std::this_thread::sleep_for(GetParam() + 1500ms); }
    std::string Shot(const std::string& name) {
        const std::string path = desktoptest::ScreenshotFolder() + "/held_input_" + name + "_" +
                                 std::to_string(GetParam().count()) + "ms.png";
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

    std::unique_ptr<desktoptest::Child> program_;
    std::string timer_;
    std::atomic<bool> given_{false};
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
    Settle();
    Shot("second_return_project");
    EXPECT_EQ(ListsShown(), 0) << "a list stays open while another field has the focus";
    ClickIn(timer_, kStartX, kStartY);
    ASSERT_TRUE(WaitForTimerSaves(1)) << "Start started the timer";
    const auto entry = LogAndReadTheEntry(timer_);
    EXPECT_EQ(entry.count("project_id") ? entry.at("project_id") : "", charlie_);
    EXPECT_EQ(entry.count("task_id") ? entry.at("task_id") : "", testing_);
    EXPECT_EQ(entry.count("notes") ? entry.at("notes") : "", "tN");
    ExpectNothingMadeOrLogged(1);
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
    Settle();
    Shot("second_return_client");
    EXPECT_EQ(ListsShown(), 0) << "a list stays open while another field has the focus";
    ClickIn(timer_, kStartX, kStartY);
    ASSERT_TRUE(WaitForTimerSaves(1)) << "Start started the timer";
    const auto entry = LogAndReadTheEntry(timer_);
    EXPECT_EQ(entry.count("project_id") ? entry.at("project_id") : "", heron_);
    EXPECT_EQ(entry.count("task_id") ? entry.at("task_id") : "", testing_);
    ExpectNothingMadeOrLogged(1);
}

INSTANTIATE_TEST_SUITE_P(Answers, InputDuringAListTest, ::testing::Values(0ms, 300ms, 1000ms),
                         [](const ::testing::TestParamInfo<std::chrono::milliseconds>& info) {
                             return "After" + std::to_string(info.param.count()) + "ms";
                         });

}  // namespace
}  // namespace program
