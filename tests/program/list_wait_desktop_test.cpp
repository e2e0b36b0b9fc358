// A fast user's flows while a timer window's task list loads, on the real program under a real X
// server: FreshBooks answers task.list at once (the control), after 0.3 s, after 1 s, or never
// (the connector's time-out ends the request), and the keyboard flows run also with an input
// method (IBus), which hands every key back later. The keys go 60-90 ms apart, as a fast typist's.
// Each flow ends as it does with the answer at once: the Log sends the project, task and notes the
// user gave, nothing else is made or logged, and no drop-down stays open. Where the answer never
// comes, the window tells the failure and the Log sends nothing. Meanwhile the window is drawn and
// live: where a row looks at the window during the wait, the answer is held back until the test
// has seen the typed text, the moved row or the new window on the screen, or the clock act.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "desktop_session.h"
#include "platform/text.h"
#include "program/saved_timers.h"
#include "program_on_desktop.h"
#include "testsupport/request_gate.h"

namespace program {
namespace {

using namespace std::chrono_literals;
using testsupport::FbFault;
using testsupport::FbKind;

// Places in a timer window with its client row shown (its own pixels).
constexpr int kFieldX = 200;
constexpr int kClientY = 23, kProjectY = 55, kTaskY = 87, kNotesY = 131;
constexpr int kStartX = 344, kStartY = 208;
constexpr int kLogX = 371, kLogY = 259;
constexpr int kHideClientX = 412, kHideClientY = 23;
constexpr int kRowsMove = 32;    // how far the rows below move up when the client row hides
constexpr int kListWidth = 318;  // a drop-down list's width
constexpr QRect kTaskField(76, 74, 318, 26), kNotesField(76, 106, 318, 50), kInfoLine(10, 162, 384, 18);

// When FreshBooks answers task.list.
enum class Answer { AtOnce, After300ms, After1s, Never };

// How long FreshBooks takes to answer task.list; Never: longer than the connector waits.
std::chrono::milliseconds DelayOf(Answer answer) {
    switch (answer) {
    case Answer::After300ms: return 300ms;
    case Answer::After1s: return 1000ms;
    case Answer::Never: return 10min;
    default: return 0ms;
    }
}
const char* NameOf(Answer answer) {
    switch (answer) {
    case Answer::AtOnce: return "Answer0s";
    case Answer::After300ms: return "Answer300ms";
    case Answer::After1s: return "Answer1s";
    default: return "NoAnswer";
    }
}

// The connector's time-out (read from the environment): short where FreshBooks never answers,
// else longer than the test ever holds an answer back.
constexpr const char* kShortTimeout = "2000";
constexpr const char* kLongTimeout = "60000";

// A flow's input: "{@Task}" is a click in that field (Client, Project, Task, Notes), another name
// in braces one key ("{Tab}", "{ctrl+a}"), every other character typed as itself. Steps of keys
// between the clicks.
struct Step {
    int clickY = 0;  // a click in the field at this height; 0: keys
    std::vector<std::string> keys;
};
std::vector<Step> StepsOf(std::string_view input) {
    static const std::map<std::string, int, std::less<>> fields{
        {"Client", kClientY}, {"Project", kProjectY}, {"Task", kTaskY}, {"Notes", kNotesY}};
    std::vector<Step> steps;
    for (std::size_t at = 0; at < input.size(); ++at) {
        std::string key(1, input[at]);
        if (input[at] == '{') {
            const std::size_t end = input.find('}', at);
            key = input.substr(at + 1, end - at - 1);
            at = end;
            if (key.front() == '@') {
                steps.push_back({fields.find(key.substr(1))->second, {}});
                continue;
            }
        }
        if (steps.empty() || steps.back().clickY != 0)
            steps.emplace_back();
        steps.back().keys.push_back(key);
    }
    return steps;
}

// From the notes on: Tab to the clock, Tab to Start, Space; Tab to Reset, Tab to "Log time", Space.
constexpr const char* kStartThenLog = "{Tab}{Tab}{space}{Tab}{Tab}{space}";

class ListWaitDesktopTest;

// One flow of the table: what the user does, and what is to be logged at the end (names).
struct Flow {
    const char* name;
    void (ListWaitDesktopTest::*run)(const Flow&);
    bool keyboardOnly = false;  // runs also with the input method
    const char* input = "";     // see StepsOf
    int keyDelayMs = 75;
    const char* project = "";
    const char* task = "";
    const char* notes = "";
    // How often the flow asks for a task list where it is answered (as at once: a second Return
    // or a pick of the project asked for asks nothing new); 0: not counted.
    int asks = 1;
};

// A row of the table: its flows run one after another in one program (the typing flows share
// one, each logging from the window the one before left), with FreshBooks answering task.list as
// the row says.
struct Row {
    std::string name;
    std::vector<const Flow*> flows;
    Answer answer;
    bool inputMethod;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class ListWaitDesktopTest : public ProgramOnDesktop, public ::testing::WithParamInterface<Row> {
protected:
    ListWaitDesktopTest()
        : ProgramOnDesktop({.trayHost = true, .sessionBus = true, .inputMethod = GetParam().inputMethod}) {
        setenv("HG_FRESHBOOKS_TIMEOUT_MS", Never() ? kShortTimeout : kLongTimeout, 1);
    }
    void SetUp() override {
        const std::string northwind = Client("Northwind"), osaka = Client("Osaka"), rivers = Client("Rivers");
        tasks_["Design"] = service.Add("acme", FbKind::Task, {{"name", "Design"}});
        tasks_["Testing"] = service.Add("acme", FbKind::Task, {{"name", "Testing"}});
        Project("Charlie", northwind);
        Project("Website", northwind);
        Project("Heron", osaka);  // Osaka's only project
        Project("Alpha", rivers);
        Project("Delta", rivers);
        Project("Tern", rivers);
        projectsBefore_ = service.List("acme", FbKind::Project).size();
        tasksBefore_ = service.List("acme", FbKind::Task).size();
    }
    void TearDown() override {
        if (program_) {
            program_->Signal(SIGKILL);
            program_->Wait(30s);
            program_->Stop();
        }
        if (gate_)
            gate_->Open();
        service.WhenRequested("", {});
        store.Shutdown();
    }

public:
    // ---- the flows ----

    // The flow's input from a field on, then Start and "Log time" by the keyboard, in the window
    // the flow before left (a logged timer is reset; one whose Log refused runs on).
    void Typing(const Flow& flow) {
        if (!program_) {
            ASSERT_NO_FATAL_FAILURE(StartProgramWithTimer());
        }
        const QImage before = Shot("before");
        GateTheAnswers(GetParam().answer == Answer::After1s);
        Give(timer_, flow.input, flow.keyDelayMs);
        if (GetParam().answer == Answer::After1s)
            ExpectTypingDrawnDuringTheWait(before);
        Give(timer_, kStartThenLog, flow.keyDelayMs);
        gate_->Open();
        ExpectTheLogsEnd(flow);
    }
    // "Cha" Tab picks Charlie, and Start is clicked at once: the clock starts during the wait.
    // Then the task and the notes, and "Log time".
    void StartAtOnce(const Flow& flow) {
        ASSERT_NO_FATAL_FAILURE(StartProgramWithTimer());
        GateTheAnswers(GetParam().answer != Answer::AtOnce);
        Give(timer_, "{@Project}{ctrl+a}Cha{Tab}", flow.keyDelayMs);
        ClickIn(timer_, kStartX, kStartY);
        if (GetParam().answer != Answer::AtOnce) {
            EXPECT_TRUE(gate_->Reached(1)) << "the pick asked for Charlie's tasks";
            EXPECT_TRUE(WaitForTimerSaves(1)) << "Start started the clock during the wait";
            gate_->Open();
        }
        Give(timer_, flow.input, flow.keyDelayMs);
        ClickIn(timer_, kLogX, kLogY);
        ExpectTheLogsEnd(flow);
    }
    // A running timer on Website whose task list failed, so that hiding the client row asks for it
    // again. The ^ beside Client hides the row; during the wait the window is drawn at its new
    // size, and a click on Pause where the screen shows it pauses the clock. Nothing is logged.
    void ClientRowSwitchThenPause(const Flow&) {
        service.InjectFault(FbFault::HttpFails("task.list", 500));
        ASSERT_NO_FATAL_FAILURE(StartProgramWithTimer());
        GateTheAnswers(false);
        Give(timer_, "{@Project}{ctrl+a}Web{Return}", 75);
        ASSERT_TRUE(gate_->Reached(1)) << "the pick asked for Website's tasks";
        ASSERT_TRUE(WaitFor([&] { return FailureLineShown("failed"); }, 30s)) << "the failure was told";
        ClickIn(timer_, kStartX, kStartY);
        ASSERT_TRUE(WaitForTimerSaves(1)) << "Start started the clock";
        const auto before = Geometry(timer_);
        // The buttons keep their place on the screen: the window keeps its bottom edge.
        const int pauseX = before.at("X") + kStartX, pauseY = before.at("Y") + kStartY;
        GateTheAnswers(GetParam().answer != Answer::AtOnce);
        ClickIn(timer_, kHideClientX, kHideClientY);
        if (GetParam().answer != Answer::AtOnce) {
            EXPECT_TRUE(gate_->Reached(1)) << "hiding the row asked for the tasks again";
            EXPECT_TRUE(WaitFor([&] { return Geometry(timer_)["HEIGHT"] == before.at("HEIGHT") - kRowsMove; }, 30s))
                << "the window was drawn at its new size during the wait";
            Shot("during_the_wait");
        }
        ClickOnScreen(pauseX, pauseY);
        EXPECT_TRUE(WaitForTimerSaves(2)) << "the click paused the clock";
        gate_->Open();
        EXPECT_EQ(Geometry(timer_)["HEIGHT"], before.at("HEIGHT") - kRowsMove);
        Shot("end");
        EXPECT_EQ(ListsShown(), 0) << "a drop-down stays open";
        ExpectNothingMade();
        EXPECT_EQ(service.RequestCount("time_entry.create"), 0u) << "hours were logged";
        const auto records = EndAndReadSavedTimers();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, kTimerPaused);
        EXPECT_EQ(records[0].projectId, std::stol(projects_.at("Website")));
    }
    // A hotkey opens its running timer on Website / Design over the screen, and its preset's tasks
    // are asked for as it opens. The new window is on the screen during the wait, and "Log time"
    // clicked there logs the hotkey's timer: one entry, for the preset's project and task.
    void Hotkey(const Flow& flow) {
        quillmere::ledgerWeave::TMR_HOTKEY hotkey;
        hotkey.ProjectId = platform::Utf8ToWide(projects_.at("Website"));
        hotkey.TaskId = platform::Utf8ToWide(tasks_.at("Design"));
        ASSERT_NO_FATAL_FAILURE(StartProgramWithTimer(hotkey));
        const QImage empty = Shot("before");
        GateTheAnswers(GetParam().answer != Answer::AtOnce);
        Keys({"ctrl+alt+k"}, 75);
        ASSERT_TRUE(WaitFor([&] { return TopTimer() != timer_; }, 30s)) << "the hotkey opened a window";
        const std::string hotkeyWindow = TopTimer();
        if (GetParam().answer != Answer::AtOnce) {
            EXPECT_TRUE(gate_->Reached(1)) << "the window asked for its preset's tasks";
            const auto place = Geometry(hotkeyWindow);
            const QRect area(place.at("X"), place.at("Y"), place.at("WIDTH"), place.at("HEIGHT"));
            EXPECT_TRUE(WaitFor([&] { return Shot("during_the_wait").copy(area) != empty.copy(area); }, 30s))
                << "the screen still showed what lay under the new window";
        }
        ClickIn(hotkeyWindow, kLogX, kLogY);
        gate_->Open();
        ExpectTheLogsEnd(flow);
    }
    // "Start New Timer" in the tray menu opens a running timer over the first; in it, "Cha" Tab
    // "Tes" Tab and the notes, and "Log time".
    void StartNewTimer(const Flow& flow) {
        ASSERT_NO_FATAL_FAILURE(StartProgramWithTimer());
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "1012", "756", "click", "3"}), 0);
        ASSERT_TRUE(WaitFor([&] { return TrayMenuShown(); }, 30s)) << "the tray menu opened";
        // Go to, Show Timer, Start New Timer.
        Keys({"Down", "Down", "Down", "Return"}, 150);
        ASSERT_TRUE(WaitFor([&] { return !TopTimer().empty() && TopTimer() != timer_; }, 30s))
            << "Start New Timer opened a window";
        // The new window has the projects read again as it connects, and both windows list them
        // anew, which puts a typing back: the typing begins once they are listed.
        ASSERT_TRUE(WaitForProjectsListedAfterLoad(2, 2)) << "the projects were read again and listed";
        MoveTimersOffTheTray();
        const std::string second = TopTimer();
        const QImage before = Shot("before");
        GateTheAnswers(GetParam().answer == Answer::After1s);
        Give(second, flow.input, flow.keyDelayMs);
        if (GetParam().answer == Answer::After1s)
            ExpectTypingDrawnDuringTheWait(before);
        ClickIn(second, kLogX, kLogY);
        gate_->Open();
        ExpectTheLogsEnd(flow);
    }

protected:
    // ---- set-up ----

    std::string Client(const std::string& name) {
        return service.Add("acme", FbKind::Client, {{"organization", name}});
    }
    void Project(const std::string& name, const std::string& client) {
        const std::string id = service.Add("acme", FbKind::Project, {{"name", name}, {"client_id", client}});
        service.SetProjectTasks("acme", id, {tasks_.at("Design"), tasks_.at("Testing")});
        projects_[name] = id;
    }
    // Starts the program (the Log asking nothing, its hours rounded up to a quarter, FreshBooks
    // answering task.list after the row's time) and finds its timer window once the projects are
    // in its lists.
    void StartProgramWithTimer(quillmere::ledgerWeave::TMR_HOTKEY hotkey = {}) {
        ASSERT_EQ(desktop.Failure(), "");
        PrepareProgram(hotkey);
        SetLogHoursWarningON(false);
        SetSubmitTimeRoundingON(true);
        SetSubmitTimeRoundDown(0);
        SetSubmitTimeRoundValue(15);
        SetHideClientsFilter(false);
        if (DelayOf(GetParam().answer) > 0ms) {
            FbFault slow = FbFault::Slow("task.list", DelayOf(GetParam().answer));
            slow.times = 1 << 20;
            service.InjectFault(slow);
        }
        program_ = StartProgram();
        ASSERT_TRUE(WaitForListedProjects()) << ProgramLog();
        MoveTimersOffTheTray();
        timer_ = TopTimer();
        ASSERT_FALSE(timer_.empty()) << "the timer window shows";
        if (GetParam().inputMethod) {
            ASSERT_GT(desktop.InputMethodClients(), 0) << "the program took the input method";
        }
    }
    // The window and the tray icon show, the hotkeys are registered, and the window has listed the
    // projects after FreshBooks sent them.
    bool WaitForListedProjects() {
        return WaitForWindows(2) && WaitForTrace(kHotkeysLoaded, 1) && WaitForProjectsListedAfterLoad(1, 1);
    }
    // `windows` windows listed the projects after the cache read them for the `load`-th time
    // (each lists them once on its next tick; a listing begun before the read is not counted).
    bool WaitForProjectsListedAfterLoad(int load, int windows) {
        return WaitFor(
            [&] {
                const std::string trace = apptest::ReadFile(TracePath());
                auto at = std::string::npos;
                for (int n = 0; n < load; ++n) {
                    at = trace.find("Exit>\tFreshbooksDataCache::LoadProjects()", at + 1);
                    if (at == std::string::npos)
                        return false;
                }
                for (int n = 0; n < windows; ++n) {
                    at = trace.find("Enter>\tvoid CSkinedTimerDlg::LoadProjects(", at + 1);
                    if (at == std::string::npos)
                        return false;
                }
                return trace.find(kProjectsListed, at) != std::string::npos;
            },
            60s);
    }

    // From now on the task lists asked for pass a new gate, which holds them (`held`: before the
    // row's time begins) until the test has seen the window during the wait, or lets them on at
    // once; it counts them either way.
    void GateTheAnswers(bool held) {
        if (gate_)
            gate_->Open();
        gate_ = std::make_shared<testsupport::RequestGate>();
        if (!held)
            gate_->Open();
        service.WhenRequested("task.list", [gate = gate_] { gate->Pass(); });
    }

    // ---- the desktop ----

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
    void Keys(std::vector<std::string> keys, int delayMs) {
        keys.insert(keys.begin(), {"xdotool", "key", "--delay", std::to_string(delayMs)});
        ASSERT_EQ(desktop.Run(keys), 0);
    }
    // A flow's input to the timer window `window` (see StepsOf).
    void Give(const std::string& window, std::string_view input, int delayMs) {
        for (const Step& step : StepsOf(input)) {
            if (step.clickY != 0)
                ClickIn(window, kFieldX, step.clickY);
            else
                Keys(step.keys, delayMs);
        }
    }
    // The drop-down lists on the screen: the program's windows as wide as a list.
    int ListsShown() {
        int shown = 0;
        for (const std::string& id : FindWindows("--classname", "hourGlint"))
            shown += Geometry(id)["WIDTH"] == kListWidth;
        return shown;
    }
    // A screenshot, saved under the row's name.
    QImage Shot(const std::string& moment) {
        const Row& row = GetParam();
        const std::string path = desktoptest::ScreenshotFolder() + "/list_wait_" + flow_ + "_" + NameOf(row.answer) +
                                 (row.inputMethod ? "_ibus_" : "_") + moment + ".png";
        desktop.Screenshot(path);
        return QImage(QString::fromStdString(path));
    }
    // A part of the timer window on the screen.
    static QImage Part(const QImage& screen, const std::map<std::string, int>& window, const QRect& part) {
        return screen.copy(part.translated(window.at("X"), window.at("Y")));
    }
    // While the answer is held back, the text typed into the task field and the notes shows.
    void ExpectTypingDrawnDuringTheWait(const QImage& before) {
        EXPECT_TRUE(gate_->Reached(1)) << "the flow asked for a task list";
        const auto window = Geometry(TopTimer());
        EXPECT_TRUE(WaitFor(
            [&] {
                const QImage during = Shot("during_the_wait");
                return Part(during, window, kTaskField) != Part(before, window, kTaskField) &&
                       Part(during, window, kNotesField) != Part(before, window, kNotesField);
            },
            30s))
            << "the typed text was not drawn before the answer";
    }
    // The info line of the window on top shows a failure (in dark red).
    bool FailureLineShown(const std::string& moment = "end") {
        const QImage line = Part(Shot(moment), Geometry(TopTimer()), kInfoLine);
        int red = 0;
        for (int y = 0; y < line.height(); ++y)
            for (int x = 0; x < line.width(); ++x) {
                const QColor pixel = line.pixelColor(x, y);
                red += pixel.red() - std::max(pixel.green(), pixel.blue()) > 80;
            }
        return red > 20;
    }

    // ---- the end of a flow ----

    bool Never() const { return GetParam().answer == Answer::Never; }
    // Once "Log time" is done: with an answer, one entry more, for the flow's project, task and
    // notes, for the few seconds the clock ran (rounded up to a quarter; none under a second);
    // without one, the failure on the line and nothing sent. Either way nothing else made, and no
    // list left open.
    void ExpectTheLogsEnd(const Flow& flow) {
        ASSERT_TRUE(WaitForTrace("Exit>\tCSkinedTimerDlg::LogHours()", ++logs_)) << "the Log ended";
        EXPECT_EQ(ListsShown(), 0) << "a drop-down stays open";
        ExpectNothingMade();
        const auto entries = service.List("acme", FbKind::TimeEntry);
        if (Never()) {
            EXPECT_TRUE(FailureLineShown()) << "the line tells that the task list did not come";
            EXPECT_NE(ProgramLog().find("[LoadTasks(0)]FreshBooks did not answer in time."), std::string::npos)
                << ProgramLog();
            EXPECT_EQ(entries.size(), logged_) << "hours were logged without the task list";
            return;
        }
        Shot("end");
        if (flow.asks > 0) {
            EXPECT_EQ(gate_->Arrived(), flow.asks) << "task lists asked for";
        }
        ASSERT_EQ(entries.size(), ++logged_) << "one entry was logged";
        const auto field = [&](const char* name) {
            return entries.back().count(name) ? entries.back().at(name) : std::string();
        };
        EXPECT_EQ(field("project_id"), projects_.at(flow.project));
        EXPECT_EQ(field("task_id"), tasks_.at(flow.task));
        EXPECT_EQ(field("notes"), flow.notes);
        EXPECT_TRUE(field("hours") == "0.25" || field("hours") == "0.00") << field("hours");
        EXPECT_EQ(service.RequestCount("time_entry.create"), logged_) << "one entry was sent";
    }
    // Once the row's flows are done: a logged timer was reset; one whose Log refused runs on with
    // the last flow's project.
    void ExpectSavedTimers(const Flow& last) {
        const auto records = EndAndReadSavedTimers();
        if (!Never()) {
            EXPECT_TRUE(records.empty()) << "the logged timer was reset";
            return;
        }
        ASSERT_EQ(records.size(), 1u) << "the timer stays";
        EXPECT_EQ(records[0].projectId, std::stol(projects_.at(last.project)));
    }
    void ExpectNothingMade() {
        EXPECT_EQ(service.List("acme", FbKind::Project).size(), projectsBefore_) << "a project was made";
        EXPECT_EQ(service.List("acme", FbKind::Task).size(), tasksBefore_) << "a task was made";
        EXPECT_TRUE(FindWindows("--name", "^Log Hours").empty()) << "a Log question opened";
    }
    // The saved timers, read once the program has ended.
    std::vector<TimeCounterRecord> EndAndReadSavedTimers() {
        program_->Signal(SIGTERM);
        program_->Wait(30s);
        program_->Stop();
        program_.reset();
        return SavedRecords();
    }

    std::shared_ptr<testsupport::RequestGate> gate_;  // the task lists asked for in the flow
    std::string flow_;                                // the flow under way, for the screenshots' names
    int logs_ = 0;            // Logs done so far
    std::size_t logged_ = 0;  // entries sent so far
    std::unique_ptr<desktoptest::Child> program_;
    std::string timer_;
    std::map<std::string, std::string> projects_, tasks_;  // name to id
    std::size_t projectsBefore_ = 0, tasksBefore_ = 0;
};

// The flows. Typing from a field, keys 60-90 ms apart: Tab moves on from a typed name; Return
// picks it; a second Return opens the list again (in the project field after a client's pick; in
// the client field, whose only project Heron is chosen by itself), and Tab closes it. Each typing
// flow picks a project of its own, whose tasks no flow before it in the row has listed, and those
// that begin in the project field come before a client is picked.
using T = ListWaitDesktopTest;
const Flow kFlows[] = {
    {.name = "Tab", .run = &T::Typing, .keyboardOnly = true, .input = "{@Project}{ctrl+a}Alp{Tab}Tes{Tab}notes",
     .keyDelayMs = 60, .project = "Alpha", .task = "Testing", .notes = "notes"},
    {.name = "Return", .run = &T::Typing, .keyboardOnly = true,
     .input = "{@Project}{ctrl+a}Web{Return}{Tab}Tes{Return}{Tab}nR", .keyDelayMs = 90, .project = "Website",
     .task = "Testing", .notes = "nR"},
    {.name = "ClicksInTaskAndNotes", .run = &T::Typing,
     .input = "{@Project}{ctrl+a}Del{Return}{@Task}{ctrl+a}Tes{Return}{@Notes}cn", .project = "Delta",
     .task = "Testing", .notes = "cn"},
    {.name = "ReturnReturnInProject", .run = &T::Typing, .keyboardOnly = true,
     .input = "{@Client}{ctrl+a}Nor{Return}{Tab}Cha{Return}{Return}{Tab}Tes{Return}{Return}{Tab}tN",
     .project = "Charlie", .task = "Testing", .notes = "tN"},
    {.name = "ReturnReturnInClient", .run = &T::Typing, .keyboardOnly = true,
     .input = "{@Client}{ctrl+a}Osa{Return}{Return}{Tab}{Tab}Tes{Return}{Tab}t7", .project = "Heron",
     .task = "Testing", .notes = "t7"},
    // "Cha" Tab, Start at once, then these.
    {.name = "StartAtOnce", .run = &T::StartAtOnce, .input = "{@Task}{ctrl+a}Tes{Tab}sN", .project = "Charlie",
     .task = "Testing", .notes = "sN"},
    {.name = "ClientRowSwitchThenPause", .run = &T::ClientRowSwitchThenPause},
    // A new window has the cache read again as it connects, which may ask for the tasks again.
    {.name = "Hotkey", .run = &T::Hotkey, .project = "Website", .task = "Design", .asks = 0},
    // In the window that "Start New Timer" opened.
    {.name = "StartNewTimer", .run = &T::StartNewTimer, .input = "{@Project}{ctrl+a}Cha{Tab}Tes{Tab}nT",
     .project = "Charlie", .task = "Testing", .notes = "nT"},
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    const auto answers = {Answer::AtOnce, Answer::After300ms, Answer::After1s, Answer::Never};
    // The typing flows share a program per row; with the input method, those without clicks.
    for (Answer answer : answers)
        for (bool inputMethod : {false, true}) {
            Row row{std::string("Typing_") + NameOf(answer) + (inputMethod ? "_IBus" : ""), {}, answer, inputMethod};
            for (const Flow& flow : kFlows)
                if (flow.run == &T::Typing && (flow.keyboardOnly || !inputMethod))
                    row.flows.push_back(&flow);
            rows.push_back(row);
        }
    for (const Flow& flow : kFlows)
        if (flow.run != &T::Typing)
            for (Answer answer : answers)
                rows.push_back({std::string(flow.name) + "_" + NameOf(answer), {&flow}, answer, false});
    return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

TEST_P(ListWaitDesktopTest, EndsAsWithTheAnswerAtOnce) {
    const Row& row = GetParam();
    for (const Flow* flow : row.flows) {
        SCOPED_TRACE(flow->name);
        flow_ = flow->name;
        (this->*flow->run)(*flow);
        if (HasFatalFailure())
            return;
    }
    if (program_)
        ExpectSavedTimers(*row.flows.back());
}

INSTANTIATE_TEST_SUITE_P(Flows, ListWaitDesktopTest, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace program
