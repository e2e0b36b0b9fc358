// The program's end under the ways a desktop ends it at once, over and over: a second start, then
// SIGTERM and the end of the X server close together, in either order (Qt's X plugin calls exit(1)
// when the connection breaks, in the middle of whatever the program does). Idle, with a running
// timer, and inside a dialog. Every run ends within 5 s, the lock files are free for the next
// start, and the saved timers are as expected.
#include <gtest/gtest.h>
#include <signal.h>

#include <QLockFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "app/settings.h"
#include "desktop_session.h"
#include "program/saved_timers.h"
#include "program_on_desktop.h"

namespace program {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using desktoptest::Child;

enum class Scene { Idle, RunningTimer, OpenDialog };

const char* NameOf(Scene scene) {
    switch (scene) {
    case Scene::Idle:
        return "idle";
    case Scene::RunningTimer:
        return "running timer";
    case Scene::OpenDialog:
        return "account chooser open";
    }
    return "";
}

class ProgramExitLoopTest : public ProgramOnDesktop {
protected:
    void SetUp() override { PrepareProgram(); }
    void TearDown() override { store.Shutdown(); }

    // The program's single-instance lock can be taken: no living process holds it.
    bool InstanceLockFree() {
        QLockFile lock(QString::fromStdString((runtime.path() / "hourGlint.lock").string()));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            return false;
        lock.unlock();
        return true;
    }

    // Brings the program to the scene; false when it never got there.
    bool Reach(Scene scene) {
        if (scene == Scene::OpenDialog)
            return !WaitForWindowTitled("^Connect to FreshBooks$", 60s).empty();
        if (!WaitForWindows(2, 60s) || !WaitForTrace(kHotkeysLoaded, 1))
            return false;
        if (scene == Scene::RunningTimer) {
            const int windows = VisibleWindows();
            return desktop.Run({"xdotool", "key", "ctrl+alt+k"}) == 0 && WaitForWindows(windows + 1) &&
                   WaitForTimerSaves(1);
        }
        return true;
    }
};

TEST_F(ProgramExitLoopTest, SigtermAndTheEndOfTheXServerAtRandomMomentsAlwaysEndTheProgramWithinFiveSeconds) {
    constexpr int kRuns = 30;
    constexpr unsigned kSeed = 33;  // fixed, so that a failing run can be run again as it was
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> offset(0, 500);
    auto longest = Clock::duration::zero();
    int ended = 0;
    for (int run = 0; run < kRuns; ++run) {
        const Scene scene = static_cast<Scene>(run % 3);
        const auto signalAt = std::chrono::milliseconds(offset(random));
        const auto xEndAt = std::chrono::milliseconds(offset(random));
        const int xSignal = run % 2 == 0 ? SIGTERM : SIGKILL;
        SCOPED_TRACE("run " + std::to_string(run) + " (" + NameOf(scene) + "): SIGTERM at " +
                     std::to_string(signalAt.count()) + " ms, X server ended by signal " + std::to_string(xSignal) +
                     " at " + std::to_string(xEndAt.count()) + " ms");
        if (run > 0)
            desktop.Restart();
        ASSERT_EQ(desktop.Failure(), "");
        SetTimerAutoLoginToFreshBooks(scene != Scene::OpenDialog);
        auto program = StartProgram();
        ASSERT_TRUE(Reach(scene)) << ProgramLog();
        Child second({ProgramPath()}, Environment());
        ASSERT_EQ(second.Wait(30s), 0) << "a second start ends with 0";

        const auto start = Clock::now();
        const bool signalFirst = signalAt <= xEndAt;
        std::this_thread::sleep_until(start + std::min(signalAt, xEndAt));
        signalFirst ? program->Signal(SIGTERM) : desktop.EndXServer(xSignal);
        std::this_thread::sleep_until(start + std::max(signalAt, xEndAt));
        signalFirst ? desktop.EndXServer(xSignal) : program->Signal(SIGTERM);
        const auto lastEvent = Clock::now();
        const auto code = program->Wait(5s);
        const auto took = Clock::now() - lastEvent;
        if (!code) {
            program->Signal(SIGKILL);
            program->Wait(5s);
        }
        ASSERT_TRUE(code) << "the program still ran 5 s later";
        EXPECT_TRUE(*code == 0 || *code == 1) << "ended by itself, not by a signal: " << *code;
        longest = std::max(longest, took);
        ++ended;

        EXPECT_TRUE(InstanceLockFree()) << "the single-instance lock is free";
        const auto records = SavedRecords();  // the database opens: its locks are free
        if (scene == Scene::RunningTimer) {
            ASSERT_EQ(records.size(), 1u) << ProgramLog();
            EXPECT_EQ(records[0].state, kTimerRunning);
            RemoveSavedTimers();
        } else {
            EXPECT_TRUE(records.empty()) << ProgramLog();
        }
    }
    const auto longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    RecordProperty("runs", ended);
    RecordProperty("longest_end_ms", static_cast<int>(longestMs));
    std::printf("exit loop: %d runs, longest time to end %lld ms\n", ended, static_cast<long long>(longestMs));
}

}  // namespace
}  // namespace program
