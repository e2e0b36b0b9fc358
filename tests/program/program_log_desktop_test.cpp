// "Log time" on the real program while FreshBooks holds its answer back: a signal ends the program
// at once, and a kill ends it between the send and the answer; either way the next start finds
// the entry at FreshBooks, resets the timer and removes its saved timer, and nothing is sent twice.
// The user's input waits for the answer: the tray's Exit clicked meanwhile is handled after it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/settings.h"
#include "desktop_session.h"
#include "program/saved_timers.h"
#include "program_on_desktop.h"
#include "testsupport/scoped_env.h"

namespace program {
namespace {

using namespace std::chrono_literals;
using testsupport::FbFault;
using testsupport::FbKind;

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
    bool WaitForCreates(std::size_t count, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (service.RequestCount("time_entry.create") < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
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
        // FreshBooks stores the entry at once and answers only after half a minute.
        service.InjectFault(FbFault::StoresThenAnswersLate("time_entry.create", 30s));

        std::unique_ptr<desktoptest::Child> program;
        ASSERT_NO_FATAL_FAILURE(StartWithHotkeyTimer(program));
        std::this_thread::sleep_for(2s);
        ASSERT_NO_FATAL_FAILURE(LogFromTray());
        ASSERT_TRUE(WaitForCreates(createsBefore + 1, 30s)) << ProgramLog();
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
    std::this_thread::sleep_for(2s);
    ASSERT_NO_FATAL_FAILURE(LogFromTray());
    ASSERT_TRUE(WaitForCreates(createsBefore + 1, 30s)) << ProgramLog();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(ExitFromTray());
    std::this_thread::sleep_for(1s);
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_log_exit_clicked.png");
    const bool askedWhileWaiting = !FindWindows("--name", "Log Hours[?]").empty();
    ASSERT_LT(std::chrono::steady_clock::now() - sent, kAnswerDelay) << "the click came while the log waited";
    ASSERT_FALSE(askedWhileWaiting) << "the exit question came before the answer";

    const auto code = program->Wait(60s);
    const auto ended = std::chrono::steady_clock::now();
    if (!code)
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_log_exit_not_ended.png");
    program->Stop();
    ASSERT_TRUE(code.has_value()) << "the program ended by the click (no question: the timer was logged)\n"
                                  << ProgramLog();
    EXPECT_EQ(*code, 0);
    EXPECT_GE(ended - sent, kAnswerDelay) << "the program ended only after the answer";
    // In the program's own trace the exit starts after the log has finished.
    const std::string trace = apptest::ReadFile(TracePath());
    const auto logEnd = trace.find("Exit>\tCSkinedTimerDlg::LogHours()");
    const auto exitStart = trace.find("TimerApplication::Exit()");
    ASSERT_NE(logEnd, std::string::npos);
    ASSERT_NE(exitStart, std::string::npos);
    EXPECT_GT(exitStart, logEnd) << "the Exit was handled while the log waited";

    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), entriesBefore + 1);
    EXPECT_EQ(service.RequestCount("time_entry.create"), createsBefore + 1) << "the entry was sent once";
    EXPECT_TRUE(SavedRecords().empty()) << "the logged timer is not kept";
}

}  // namespace
}  // namespace program
