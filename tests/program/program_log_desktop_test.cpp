// "Log time" on the real program while FreshBooks holds its answer back: a signal ends the program
// at once, and a kill ends it between the send and the answer; either way the next start finds
// the entry at FreshBooks, resets the timer and removes its saved timer, and nothing is sent twice.
// The user's input waits for the answer, also while a log left over from an earlier run is
// settled: the tray menu clicked open meanwhile opens after it, and the keys pressed meanwhile
// are dropped, the hotkey among them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "app/settings.h"
#include "desktop_session.h"
#include "program/saved_timers.h"
#include "program_on_desktop.h"
#include "sync/journal/write_back_journal.h"
#include "testsupport/scoped_env.h"

namespace program {
namespace {

using namespace std::chrono_literals;
using testsupport::FbFault;
using testsupport::FbKind;

// The trace's line of a log that has finished.
const char* const kLogEnd = "Exit>\tCSkinedTimerDlg::LogHours()";
// The trace's line of a timer reset (a log answered).
const char* const kClearTimer = "Exit>\tCSkinedTimerDlg::ClearTimer()";

class ProgramLogTest : public ProgramOnDesktop {
protected:
    void SetUp() override {
        PrepareLoggableHotkey(project_, task_);
        SetLogHoursWarningON(false);
    }
    void TearDown() override { store.Shutdown(); }

    // "Log Hours" in the tray menu (eight items up from its end).
    void LogFromTray() {
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "1012", "756", "click", "3"}), 0);
        std::this_thread::sleep_for(700ms);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "150", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up",
                               "Return"}),
                  0);
    }
    // "x y" of the Start button of the timer window on top (the last one listed), or empty.
    std::string StartButtonOfTopTimer() {
        std::string place;
        for (const std::string& id : FindWindows("--classname", "hourGlint")) {
            auto values = Geometry(id);
            if (values["WIDTH"] >= 300)  // a timer window, not the tray icon
                place = std::to_string(values["X"] + 344) + " " + std::to_string(values["Y"] + 208);
        }
        return place;
    }
    // "x y" of the OK button of the message on the screen (wide and low), once one shows.
    std::string WaitForMessageOk(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (const std::string& id : FindWindows("--classname", "hourGlint")) {
                auto values = Geometry(id);
                if (values["WIDTH"] > 300 && values["HEIGHT"] < 200)
                    return std::to_string(values["X"] + values["WIDTH"] - 52) + " " +
                           std::to_string(values["Y"] + values["HEIGHT"] - 24);
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return {};
            std::this_thread::sleep_for(200ms);
        }
    }
    bool WaitForCreates(std::size_t count, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (service.RequestCount("time_entry.create") < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    // Starts the program with a running timer and logs it; FreshBooks stores the entry at once
    // and answers only after half a minute. Returns once the entry went out.
    void StartALogThatWaits(std::unique_ptr<desktoptest::Child>& program, std::size_t createsBefore) {
        service.InjectFault(FbFault::StoresThenAnswersLate("time_entry.create", 30s));
        ASSERT_NO_FATAL_FAILURE(StartWithHotkeyTimer(program));
        std::this_thread::sleep_for(2s);
        ASSERT_NO_FATAL_FAILURE(LogFromTray());
        ASSERT_TRUE(WaitForCreates(createsBefore + 1, 30s)) << ProgramLog();
    }
    // Starts the program held at `moment` of a log (see the log's test hold).
    std::unique_ptr<desktoptest::Child> StartHeldAt(const char* moment) {
        auto env = Environment();
        env["HG_TEST_LOG_HOLD"] = moment;
        ClearTrace();
        return std::make_unique<desktoptest::Child>(std::vector<std::string>{ProgramPath()}, env);
    }
    // Once the program is ready, opens a running timer with the hotkey and lets it count a while.
    void OpenHotkeyTimer() {
        const int windows = WaitUntilReady();
        ASSERT_GT(windows, 0) << ProgramLog();
        ASSERT_EQ(desktop.Run({"xdotool", "key", "ctrl+alt+k"}), 0);
        ASSERT_TRUE(WaitForWindows(windows + 1)) << "the hotkey opened a running timer";
        ASSERT_TRUE(WaitForTimerSaves(1));
        std::this_thread::sleep_for(2s);
    }
    static void Kill(desktoptest::Child& program) {
        program.Signal(SIGKILL);
        ASSERT_TRUE(program.Wait(30s).has_value());
        program.Stop();
    }
    // Starts the program, waits until its trace holds `line` and ends it.
    void StartUntil(const std::string& line) {
        auto program = StartProgram();
        ASSERT_GT(WaitUntilReady(), 0) << ProgramLog();
        ASSERT_TRUE(WaitForTrace(line, 1, 60s)) << ProgramLog();
        program->Signal(SIGTERM);
        EXPECT_EQ(program->Wait(30s), 0);
        program->Stop();
    }
    // The log notes the program left open.
    static std::size_t OpenNotes() {
        return syncrun::WriteBackJournal(apptest::ResidentStore::Folders().Data() / "Quillmere" / "LedgerWeave" /
                                         "upload-journal")
            .OpenCount();
    }

    std::string project_, task_;
};

TEST_F(ProgramLogTest, AProgramEndedDuringALogSettlesTheEntryAtTheNextStart) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSavedTimers();
        const std::size_t entriesBefore = service.List("acme", FbKind::TimeEntry).size();
        const std::size_t createsBefore = service.RequestCount("time_entry.create");
        std::unique_ptr<desktoptest::Child> program;
        ASSERT_NO_FATAL_FAILURE(StartALogThatWaits(program, createsBefore));
        std::this_thread::sleep_for(1s);
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_log_waiting_" + c.name + ".png");

        const auto signalled = std::chrono::steady_clock::now();
        program->Signal(c.signal);
        const auto code = program->Wait(30s);
        const auto took = std::chrono::steady_clock::now() - signalled;
        ASSERT_TRUE(code.has_value());
        std::printf("%s during a log: the program ended after %lld ms\n", c.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        if (c.signal == SIGTERM) {
            EXPECT_EQ(*code, 0);
            EXPECT_LE(took, 2s) << "the program ends at once, without waiting for the answer";
        }
        program->Stop();
        const auto kept = SavedRecords();
        ASSERT_EQ(kept.size(), 1u) << "the timer whose log is unknown stays saved";
        EXPECT_EQ(kept[0].state, kTimerPaused);

        // The next start restores the timer, finds its entry at FreshBooks and finishes the log.
        program = StartProgram();
        ASSERT_GT(WaitUntilReady(), 0) << ProgramLog();
        ASSERT_TRUE(WaitForTrace("Exit>\tCSkinedTimerDlg::ClearTimer()", 1, 60s)) << ProgramLog();
        std::this_thread::sleep_for(1s);
        program->Signal(SIGTERM);
        EXPECT_EQ(program->Wait(30s), 0);
        program->Stop();
        EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entriesBefore + 1);
        EXPECT_EQ(service.RequestCount("time_entry.create"), createsBefore + 1) << "nothing was sent twice";
        EXPECT_TRUE(SavedRecords().empty()) << "the saved timer is removed";
    }
}

// A send killed before its answer, whose timer then counted 600 s more; at the next start its
// entry is found at FreshBooks and the seconds sent are taken off and saved, and a kill comes
// right then, before the send's note is struck out: the start after that leaves exactly the 600 s
// on the timer, and nothing was sent twice.
TEST_F(ProgramLogTest, AKillRightAfterTheReducedTimerIsSavedLeavesTheTimeSinceTheSend) {
    RemoveSavedTimers();
    const std::size_t entriesBefore = service.List("acme", FbKind::TimeEntry).size();
    const std::size_t createsBefore = service.RequestCount("time_entry.create");
    std::unique_ptr<desktoptest::Child> program;
    ASSERT_NO_FATAL_FAILURE(StartALogThatWaits(program, createsBefore));
    ASSERT_NO_FATAL_FAILURE(Kill(*program));
    ASSERT_EQ(OpenNotes(), 1u);

    // The timer counted on: its saved row holds 600 s more than the send carried.
    {
        StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
        const auto ids = SavedTimersToReopen(counters);
        ASSERT_EQ(ids.size(), 1u);
        TimeCounterRecord row = counters.Get(ids[0]);
        ASSERT_EQ(row.state, kTimerPaused);
        row.start -= 600.0 / 86400.0;
        counters.Update(row);
        store.Shutdown();
    }

    program = StartHeldAt("settled");
    ASSERT_TRUE(WaitForTrace("Log held: settled", 1, 60s)) << ProgramLog();
    ASSERT_NO_FATAL_FAILURE(Kill(*program));

    ASSERT_NO_FATAL_FAILURE(StartUntil("Exit>\tCSkinedTimerDlg::ShowRestoredClock()"));
    const auto kept = SavedRecords();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(SecondsBetween(kept[0].start, kept[0].lastActive), 600) << "the time counted since the send";
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entriesBefore + 1);
    EXPECT_EQ(service.RequestCount("time_entry.create"), createsBefore + 1);
}

// A kill after the log's finish (the timer reset, its saved timer removed) and before its note is
// struck out leaves a note that no timer holds: the next start settles it, once.
TEST_F(ProgramLogTest, ANoteLeftByAKillAfterTheFinishIsSettledAtTheNextStart) {
    RemoveSavedTimers();
    const std::size_t entriesBefore = service.List("acme", FbKind::TimeEntry).size();
    const std::size_t createsBefore = service.RequestCount("time_entry.create");
    auto program = StartHeldAt("finished");
    ASSERT_NO_FATAL_FAILURE(OpenHotkeyTimer());
    ASSERT_NO_FATAL_FAILURE(LogFromTray());
    ASSERT_TRUE(WaitForTrace("Log held: finished", 1, 30s)) << ProgramLog();
    ASSERT_NO_FATAL_FAILURE(Kill(*program));
    ASSERT_EQ(OpenNotes(), 1u);
    EXPECT_TRUE(SavedRecords().empty());

    ASSERT_NO_FATAL_FAILURE(StartUntil("which no longer exists, is settled"));
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(TraceCount("which no longer exists, is settled"), 1);
    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entriesBefore + 1);
    EXPECT_EQ(service.RequestCount("time_entry.create"), createsBefore + 1);
}

// The tray menu clicked open during the log opens once the answer is in; its Exit, chosen then,
// ends the program after the log (the keys pressed during the wait did not choose it).
TEST_F(ProgramLogTest, TheTraysExitClickedDuringALogIsHandledOnceTheAnswerIsIn) {
    // FreshBooks stores the entry at once and answers after some seconds, within the time the
    // connector waits: the log ends as logged.
    constexpr auto kAnswerDelay = 8s;
    const testsupport::ScopedEnv timeout("HG_FRESHBOOKS_TIMEOUT_MS", "60000");
    const std::size_t entriesBefore = service.List("acme", FbKind::TimeEntry).size();
    const std::size_t createsBefore = service.RequestCount("time_entry.create");
    service.InjectFault(FbFault::StoresThenAnswersLate("time_entry.create", kAnswerDelay));

    std::unique_ptr<desktoptest::Child> program;
    ASSERT_NO_FATAL_FAILURE(StartWithHotkeyTimer(program));
    ASSERT_NO_FATAL_FAILURE(LogFromTray());
    ASSERT_TRUE(WaitForCreates(createsBefore + 1, 30s)) << ProgramLog();
    ASSERT_NO_FATAL_FAILURE(ExitFromTray());
    ASSERT_EQ(TraceCount(kLogEnd), 0) << "the click came while the log waited";
    ASSERT_TRUE(WaitFor([&] { return TrayMenuShown(); }, 30s)) << "the menu opens once the log is over";
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_log_exit_clicked.png");
    ASSERT_TRUE(FindWindows("--name", "Log Hours[?]").empty()) << "the exit question came before the answer";
    ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "150", "Up", "Return"}), 0);

    const auto code = program->Wait(60s);
    if (!code)
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_log_exit_not_ended.png");
    program->Stop();
    ASSERT_TRUE(code.has_value()) << "the program ended by the click (no question: the timer was logged)\n"
                                  << ProgramLog();
    EXPECT_EQ(*code, 0);
    // In the program's own trace the exit starts after the answer reset the timer and the log
    // finished.
    const std::string trace = apptest::ReadFile(TracePath());
    const auto logStart = trace.find("Enter>\tbool CSkinedTimerDlg::LogHours(bool)");
    const auto logEnd = trace.find(kLogEnd);
    const auto exitStart = trace.find("TimerApplication::Exit()");
    ASSERT_NE(logStart, std::string::npos);
    ASSERT_NE(logEnd, std::string::npos);
    ASSERT_NE(exitStart, std::string::npos);
    const auto reset = trace.find("Exit>\tCSkinedTimerDlg::ClearTimer()", logStart);
    EXPECT_LT(reset, logEnd) << "the log ended with the answer, which reset the timer";
    EXPECT_GT(exitStart, logEnd) << "the Exit was handled while the log waited";

    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entriesBefore + 1);
    EXPECT_EQ(service.RequestCount("time_entry.create"), createsBefore + 1) << "the entry was sent once";
    EXPECT_TRUE(SavedRecords().empty()) << "the logged timer is not kept";
}

// A right-click on the tray icon while a log waits opens the tray menu once the log is over: at
// the answer, or, when the answer brings up a message, once that message is closed (the menu
// does not open under the message, and the message does not swallow the click). The keys pressed
// after the click, during the wait, are dropped: "x" does not choose "E&xit" in the menu that
// opens, and the hotkey neither opens a timer over the one logged nor resumes it when its log
// failed.
TEST_F(ProgramLogTest, ARightClickOnTheTrayDuringALogOpensTheMenuOnceTheLogIsOver) {
    const struct {
        const char* name;
        const char* connectorTimeoutMs;
        std::chrono::seconds answerDelay;
        bool message;  // the connector gives up first: the log ends with a message
    } cases[] = {
        {"answered after 8 s", "60000", 8s, false},
        {"not answered within the connector's 8 s", "8000", 30s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSavedTimers();
        service.ClearFaults();
        const testsupport::ScopedEnv timeout("HG_FRESHBOOKS_TIMEOUT_MS", c.connectorTimeoutMs);
        const std::size_t createsBefore = service.RequestCount("time_entry.create");
        service.InjectFault(FbFault::StoresThenAnswersLate("time_entry.create", c.answerDelay));

        std::unique_ptr<desktoptest::Child> program;
        ASSERT_NO_FATAL_FAILURE(StartWithHotkeyTimer(program));
        MoveTimersOffTheTray();
        ASSERT_NO_FATAL_FAILURE(LogFromTray());
        ASSERT_TRUE(WaitForCreates(createsBefore + 1, 30s)) << ProgramLog();
        // The log waits for its answer: the click and the keys come meanwhile.
        ASSERT_NO_FATAL_FAILURE(RightClickTrayThenKeys());
        ASSERT_EQ(TraceCount(kLogEnd), 0) << "the click and the keys came while the log waited";

        // Until the log is over (its answer, or its message) no menu shows: a menu seen before
        // the end of the log is seen after it.
        std::string ok;
        bool menuDuringTheWait = false;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const bool menu = TrayMenuShown();
            if (c.message ? !(ok = WaitForMessageOk(0s)).empty() : TraceCount(kClearTimer) > 0)
                break;
            menuDuringTheWait = menuDuringTheWait || menu;
            std::this_thread::sleep_for(200ms);
        }
        EXPECT_FALSE(menuDuringTheWait) << "the click waits for the log";
        if (c.message) {
            ASSERT_FALSE(ok.empty()) << ProgramLog();
            // The click is due once the wait is over: it would open the menu within this time.
            for (int look = 0; look < 5; ++look) {
                EXPECT_FALSE(TrayMenuShown()) << "no menu under the message";
                std::this_thread::sleep_for(200ms);
            }
            ASSERT_EQ(desktop.Run({"xdotool", "mousemove", ok.substr(0, ok.find(' ')), ok.substr(ok.find(' ') + 1),
                                   "click", "1"}),
                      0);
        } else {
            ASSERT_GT(TraceCount(kClearTimer), 0) << ProgramLog();
        }
        // A timer whose log failed still holds its time: Exit would ask about it.
        ExpectMenuOpenedAndTheKeysDropped(
            *program, std::string("program_log_tray_click_") + (c.message ? "after_message" : "after_answer"),
            !c.message);
        if (c.message) {
            const auto kept = SavedRecords();
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].state, kTimerPaused) << "the hotkey resumed the timer whose log failed";
        }
    }
}

// A log left unanswered by an earlier run, whose timer is gone, is settled at the next start, and
// its look-up waits on FreshBooks: a right-click on the tray, the hotkey and the key "x" meanwhile.
// Once the answer is in, the menu is open, the keys did nothing (no timer opened; "x" would choose
// Exit in the menu), and the menu's Exit ends the program.
TEST_F(ProgramLogTest, ARightClickOnTheTrayWhileALeftOverLogIsSettledOpensTheMenuAfterwards) {
    const char* const kSettled = "which no longer exists, is settled";
    // A log killed before its answer, whose saved timer is then gone: its note is left over.
    RemoveSavedTimers();
    std::unique_ptr<desktoptest::Child> program;
    ASSERT_NO_FATAL_FAILURE(StartALogThatWaits(program, service.RequestCount("time_entry.create")));
    ASSERT_NO_FATAL_FAILURE(Kill(*program));
    RemoveSavedTimers();
    ASSERT_EQ(OpenNotes(), 1u);
    service.ClearFaults();

    const std::size_t lookUps = service.RequestCount("time_entry.list");
    service.InjectFault(FbFault::Slow("time_entry.list", 12s));
    program = StartProgram();
    ASSERT_TRUE(WaitFor([&] { return service.RequestCount("time_entry.list") > lookUps; }, 60s)) << ProgramLog();
    ASSERT_TRUE(WaitForWindows(2)) << "the timer window and the tray icon show during the wait";
    ASSERT_NO_FATAL_FAILURE(RightClickTrayThenKeys());
    ASSERT_EQ(TraceCount(kSettled), 0) << "the click and the keys came while the look-up waited";
    EXPECT_FALSE(TrayMenuShown()) << "the click waits for the answer";

    ASSERT_TRUE(WaitForTrace(kSettled, 1, 60s)) << ProgramLog();
    ExpectMenuOpenedAndTheKeysDropped(*program, "program_left_over_log_tray_click");
    EXPECT_EQ(OpenNotes(), 0u);
}

// A signal at any moment of a log, then a start: either the timer was logged (no saved timer, so
// no question at the start) or it holds its time with its project and task; the entry reaches
// FreshBooks once. Also a click on the waiting window, which it only takes once the log is done:
// it is dropped rather than starting the timer that the log has just reset.
TEST_F(ProgramLogTest, ASignalAtEachMomentOfALogLeavesALoggedTimerOrOneWithItsChoices) {
    enum class Moment { BeforeTheSend, ClickDuringTheWait, BetweenAnswerAndFinish, BetweenFinishAndStrike };
    const struct {
        const char* name;
        Moment moment;
        bool logged;  // the sound state this moment leaves
    } cases[] = {
        {"before the send", Moment::BeforeTheSend, false},
        {"a click on Start during the wait, then the signal", Moment::ClickDuringTheWait, true},
        {"between the answer and the finish", Moment::BetweenAnswerAndFinish, true},
        {"between the finish and the strike-out", Moment::BetweenFinishAndStrike, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSavedTimers();
        service.ClearFaults();
        const std::size_t entriesBefore = service.List("acme", FbKind::TimeEntry).size();
        const std::size_t createsBefore = service.RequestCount("time_entry.create");

        auto program = StartHeldAt(c.moment == Moment::BetweenAnswerAndFinish   ? "answered"
                                   : c.moment == Moment::BetweenFinishAndStrike ? "finished"
                                                                                : "");
        ASSERT_NO_FATAL_FAILURE(OpenHotkeyTimer());

        if (c.moment == Moment::BeforeTheSend) {
            // The hotkey's task is made part of its project first: that request waits.
            const std::size_t lists = service.RequestCount("task.list");
            service.InjectFault(FbFault::Slow("task.list", 20s));
            ASSERT_NO_FATAL_FAILURE(LogFromTray());
            for (int tries = 0; tries < 100 && service.RequestCount("task.list") == lists; ++tries)
                std::this_thread::sleep_for(100ms);
            ASSERT_GT(service.RequestCount("task.list"), lists);
            std::this_thread::sleep_for(500ms);
        } else if (c.moment == Moment::ClickDuringTheWait) {
            service.InjectFault(FbFault::Slow("time_entry.create", 3s));
            ASSERT_NO_FATAL_FAILURE(LogFromTray());
            ASSERT_TRUE(WaitForCreates(createsBefore + 1, 30s)) << ProgramLog();
            // The Start button of the timer on top, whose log waits.
            const std::string start = StartButtonOfTopTimer();
            ASSERT_FALSE(start.empty());
            ASSERT_EQ(desktop.Run({"xdotool", "mousemove", start.substr(0, start.find(' ')),
                                   start.substr(start.find(' ') + 1), "click", "1"}),
                      0);
            ASSERT_TRUE(WaitForTrace("Exit>\tCSkinedTimerDlg::ClearTimer()", 1, 30s)) << ProgramLog();
            std::this_thread::sleep_for(2s);
            desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_log_click_during_wait.png");
        } else {
            ASSERT_NO_FATAL_FAILURE(LogFromTray());
            ASSERT_TRUE(WaitForTrace("Log held: ", 1, 30s)) << ProgramLog();
        }
        program->Signal(SIGTERM);
        EXPECT_EQ(program->Wait(30s), 0);
        program->Stop();

        const auto kept = SavedRecords();
        if (c.logged) {
            EXPECT_TRUE(kept.empty()) << "a logged timer leaves no saved timer (state " << kept.front().state << ")";
            EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entriesBefore + 1);
        } else {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_NE(kept[0].state, kTimerRunning) << "the log had paused it";
            EXPECT_GT(kept[0].projectId, 0);
            EXPECT_GT(kept[0].taskId, 0);
            EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entriesBefore);
        }

        // The next start: a logged timer is not brought back; a kept one comes back with its
        // choices, its send settled, and is logged once.
        service.ClearFaults();
        program = StartProgram();
        ASSERT_GT(WaitUntilReady(), 0) << ProgramLog();
        if (!c.logged) {
            ASSERT_TRUE(WaitForTrace("Exit>\tCSkinedTimerDlg::ShowRestoredClock()", 1, 60s)) << ProgramLog();
            std::this_thread::sleep_for(1s);
            ASSERT_NO_FATAL_FAILURE(LogFromTray());
            ASSERT_TRUE(WaitForTrace("Exit>\tCSkinedTimerDlg::ClearTimer()", 1, 60s)) << ProgramLog();
            std::this_thread::sleep_for(1s);
        } else {
            std::this_thread::sleep_for(2s);
            EXPECT_EQ(TraceCount("Exit>\tCSkinedTimerDlg::ShowRestoredClock()"), 0) << "nothing to bring back";
        }
        program->Signal(SIGTERM);
        EXPECT_EQ(program->Wait(30s), 0);
        program->Stop();
        EXPECT_TRUE(SavedRecords().empty());
        EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entriesBefore + 1) << "the entry once";
        const std::size_t creates = service.RequestCount("time_entry.create") - createsBefore;
        EXPECT_EQ(creates, 1u);
    }
}

// A timer whose log went out while saving was off, and whose answer was lost after FreshBooks
// stored the entry, holds the log's note under a key of its own. Saving is then turned on, and
// the timer's first save takes the note along: a kill at each step of it (the row added but not
// listed, the note moved to the row, the row listed) leaves the note with one owner, which the
// next start settles once: the restored timer when the row was listed (the seconds sent come off:
// here all of its time, so it is done), else the settling of notes whose timer is gone.
TEST_F(ProgramLogTest, AKillAtEachStepOfATimersFirstSaveLeavesItsNoteOneOwner) {
    const struct {
        const char* name;
        const char* hold;  // the step the program is killed at; none: once the row is listed
        bool restored;
    } cases[] = {
        {"the row added, not listed", "moving", false},
        {"the note moved to the row", "moved", false},
        {"the row listed", "", true},
    };
    struct SavingOn {
        ~SavingOn() { SetAutoSaveTimers(true); }
    } savingOn;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSavedTimers();
        service.ClearFaults();
        const std::size_t entriesBefore = service.List("acme", FbKind::TimeEntry).size();
        const std::size_t createsBefore = service.RequestCount("time_entry.create");
        SetAutoSaveTimers(false);
        service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
        auto program = StartHeldAt(c.hold);
        ASSERT_NO_FATAL_FAILURE(OpenHotkeyTimer());
        ASSERT_NO_FATAL_FAILURE(LogFromTray());
        ASSERT_TRUE(WaitForCreates(createsBefore + 1, 30s)) << ProgramLog();
        const std::string ok = WaitForMessageOk(30s);
        ASSERT_FALSE(ok.empty()) << ProgramLog();
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", ok.substr(0, ok.find(' ')), ok.substr(ok.find(' ') + 1),
                               "click", "1"}),
                  0);
        std::this_thread::sleep_for(2s);
        ASSERT_EQ(TraceCount("Log held: "), 0) << "saving is off";

        // The program sees the change of its settings and saves the timer within a second or two.
        SetAutoSaveTimers(true);
        if (*c.hold)
            ASSERT_TRUE(WaitForTrace(std::string("Log held: ") + c.hold, 1, 30s)) << ProgramLog();
        else
            std::this_thread::sleep_for(5s);
        ASSERT_NO_FATAL_FAILURE(Kill(*program));
        ASSERT_EQ(SavedRecords().size(), c.restored ? 1u : 0u);
        ASSERT_EQ(OpenNotes(), 1u);

        ASSERT_NO_FATAL_FAILURE(StartUntil(c.restored ? "Exit>\tCSkinedTimerDlg::ClearTimer()"
                                                      : "which no longer exists, is settled"));
        EXPECT_EQ(OpenNotes(), 0u);
        EXPECT_EQ(TraceCount("which no longer exists, is settled"), c.restored ? 0 : 1);
        EXPECT_TRUE(SavedRecords().empty()) << "the seconds sent came off the restored timer";
        EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entriesBefore + 1);
        EXPECT_EQ(service.RequestCount("time_entry.create"), createsBefore + 1);
    }
}

}  // namespace
}  // namespace program
