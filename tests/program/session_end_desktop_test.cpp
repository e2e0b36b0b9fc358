// The end of the desktop session with a running timer, against a real session manager: the
// program asks whether to log the hours; Yes logs them and refuses the end of the session this
// once, any other answer lets the session end and the program go with its timer saved as it was.
#include <gtest/gtest.h>

#include <thread>

#include "platform/text.h"

#include "program_on_desktop.h"
#include "testsupport/session_manager.h"

namespace program {
namespace {

using namespace std::chrono_literals;
using desktoptest::Child;
using testsupport::FbKind;
using Events = std::vector<std::string>;

// What a client that lets the session end and one that refuses it say to a shutdown request.
const Events kEndAllowed{"save-yourself", "interact-request", "interact", "interact-done", "save-yourself-done"};
const Events kEndRefused{"save-yourself",      "interact-request", "interact", "interact-done cancel",
                         "shutdown-cancelled", "save-yourself-done failure"};

class SessionEndDesktopTest : public ProgramOnDesktop {
protected:
    void SetUp() override {
        ASSERT_EQ(manager.Failure(), "");
        // The hotkey opens a timer on a project and task that the service knows, so that its
        // hours can be logged.
        const std::string client = service.Add("acme", FbKind::Client, {{"organization", "Northwind"}});
        PrepareLoggableHotkey(project_, task_, client);
    }

    // The program registered with the session manager, a timer started by the hotkey and saved.
    std::unique_ptr<Child> StartWithRunningTimer() {
        auto env = Environment();
        for (const auto& [name, value] : manager.Environment())
            env[name] = value;
        ClearTrace();
        auto program = std::make_unique<Child>(std::vector<std::string>{ProgramPath()}, env);
        EXPECT_TRUE(manager.WaitForClients(1, 60s)) << "the program registers with the session manager";
        const int windows = WaitUntilReady();
        EXPECT_GT(windows, 0);
        EXPECT_EQ(desktop.Run({"xdotool", "key", "ctrl+alt+k"}), 0);
        EXPECT_TRUE(WaitForWindows(windows + 1)) << "the hotkey opened a timer";
        EXPECT_TRUE(WaitForTimerSaves(1)) << "the running timer is saved";
        std::this_thread::sleep_for(2s);  // and has some seconds to log
        manager.ClearEvents();
        return program;
    }

    // Asks for the end of the session; the close-timer question comes up and gets `keys`.
    void EndSessionAnswering(const std::vector<std::string>& keys, const std::string& screenshot) {
        manager.RequestShutdown();
        const std::string box = WaitForWindowTitled("^Log Hours\\?$");
        ASSERT_FALSE(box.empty()) << "the question is on the screen";
        ASSERT_EQ(desktop.Run({"xdotool", "windowfocus", "--sync", box}), 0);
        if (!screenshot.empty())
            desktop.Screenshot(desktoptest::ScreenshotFolder() + "/" + screenshot + ".png");
        std::vector<std::string> press{"xdotool", "key", "--delay", "150"};
        press.insert(press.end(), keys.begin(), keys.end());
        ASSERT_EQ(desktop.Run(press), 0);
        ASSERT_TRUE(manager.WaitForSaveDone(60s)) << ::testing::PrintToString(manager.Events());
    }

    testsupport::SessionManager manager;
    std::string project_, task_;
};

TEST_F(SessionEndDesktopTest, YesLogsTheHoursAndRefusesTheEndOfTheSessionOnce) {
    // The timer runs a few seconds only; rounded up to the minute they make hours to log (a
    // log of no hours sends nothing).
    SetSubmitTimeRoundingON(true);
    SetSubmitTimeRoundDown(0);
    SetSubmitTimeRoundValue(1);
    auto program = StartWithRunningTimer();
    ASSERT_NO_FATAL_FAILURE(EndSessionAnswering({"Return"}, "session_end_question"));
    EXPECT_EQ(manager.Events(), kEndRefused);
    EXPECT_TRUE(manager.ShutdownCancelled());
    EXPECT_FALSE(program->Wait(500ms)) << "the program runs on";
    const auto entries = service.List("acme", FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 1u) << "the hours were logged";
    EXPECT_EQ(entries[0].at("project_id"), project_);
    EXPECT_EQ(entries[0].at("task_id"), task_);
    EXPECT_EQ(entries[0].at("hours"), "0.02");

    // The timer was logged: the next end of the session asks nothing and goes through.
    manager.ClearEvents();
    manager.RequestShutdown();
    ASSERT_TRUE(manager.WaitForSaveDone(60s));
    EXPECT_EQ(manager.Events(), kEndAllowed);
    EXPECT_FALSE(manager.ShutdownCancelled());
    manager.Die();
    EXPECT_TRUE(manager.WaitForClients(0, 30s));
    ASSERT_EQ(program->Wait(30s), 0);
    EXPECT_TRUE(SavedRecords().empty()) << "a logged timer is not kept";
}

TEST_F(SessionEndDesktopTest, AnyOtherAnswerLetsTheSessionEndWithTheTimerAsLastSaved) {
    const struct {
        const char* answer;
        std::vector<std::string> keys;
    } cases[] = {
        {"No", {"Tab", "Tab", "space"}},
        {"Cancel", {"Escape"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto program = StartWithRunningTimer();
        ASSERT_NO_FATAL_FAILURE(EndSessionAnswering(c.keys, ""));
        EXPECT_EQ(manager.Events(), kEndAllowed);
        EXPECT_FALSE(program->Wait(500ms)) << "the program waits for the end";
        manager.ClearEvents();
        manager.Die();
        EXPECT_TRUE(manager.WaitForClients(0, 30s));
        ASSERT_EQ(program->Wait(30s), 0) << "the program ends without asking again";
        EXPECT_EQ(manager.Events(), (Events{"die", "close"}));
        EXPECT_TRUE(service.List("acme", FbKind::TimeEntry).empty()) << "nothing was logged";
        const auto saved = SavedRecords();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].state, kTimerRunning) << "saved as it ran, to be restored at the next start";
        EXPECT_EQ(saved[0].projectId, std::stol(project_));
        RemoveSavedTimers();
    }
}

}  // namespace
}  // namespace program
