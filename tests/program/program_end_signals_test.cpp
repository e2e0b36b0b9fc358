// The program asked to end by a signal, as a logout or `kill` does: every running timer is saved
// as it stands and the program ends with 0, also while the account chooser is open, and the
// local store is left whole for the next start. And a lock file that this user may not open is
// said to be so instead of being taken for another running copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>

#include <fstream>
#include <thread>

#include "app/settings.h"
#include "desktop_session.h"
#include "program/saved_timers.h"
#include "program_on_desktop.h"

namespace program {
namespace {

using namespace std::chrono_literals;
using desktoptest::Child;

double OleNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return QDate(1899, 12, 30).daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

class ProgramEndSignalsTest : public ProgramOnDesktop {
protected:
    void SetUp() override { PrepareProgram(); }
    void TearDown() override { store.Shutdown(); }
};

TEST_F(ProgramEndSignalsTest, TermIntAndHupSaveTheRunningTimerAsItStandsAndEndWithZero) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSavedTimers();
        auto program = StartProgram();
        const int windows = WaitUntilReady();
        ASSERT_GT(windows, 0);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "ctrl+alt+k"}), 0);
        ASSERT_TRUE(WaitForWindows(windows + 1)) << "the hotkey opened a running timer";
        ASSERT_TRUE(WaitForTimerSaves(1));
        // Long enough after its first save that a save of its own accord would not come yet.
        std::this_thread::sleep_for(4s);
        const double signalled = OleNow();
        program->Signal(c.signal);
        EXPECT_EQ(program->Wait(30s), 0) << "the program ends, and with 0";
        program->Stop();

        const auto records = SavedRecords();
        ASSERT_EQ(records.size(), 1u) << ProgramLog();
        EXPECT_EQ(records[0].state, kTimerRunning);
        EXPECT_LE(std::abs(SecondsBetween(records[0].lastActive, signalled)), 2) << "saved when the signal came";
        EXPECT_GE(SecondsBetween(records[0].start, records[0].lastActive), 4) << "with all its time";
    }
    EXPECT_EQ(ProgramLog().find("invalid database handle"), std::string::npos) << ProgramLog();
    RemoveSavedTimers();
}

TEST_F(ProgramEndSignalsTest, SigtermWhileTheAccountChooserIsOpenEndsCleanly) {
    SetTimerAutoLoginToFreshBooks(false);
    auto program = StartProgram();
    const std::string chooser = WaitForWindowTitled("^Connect to FreshBooks$", 60s);
    ASSERT_FALSE(chooser.empty()) << "the chooser opens at start";
    std::this_thread::sleep_for(1s);
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_chooser_before_sigterm.png");
    program->Signal(SIGTERM);
    EXPECT_EQ(program->Wait(30s), 0) << "the program ends from inside the chooser";
    program->Stop();
    EXPECT_EQ(ProgramLog().find("invalid database handle"), std::string::npos) << ProgramLog();

    // The store is whole: the next start opens it, signs in and shows its timer.
    SetTimerAutoLoginToFreshBooks(true);
    program = StartProgram();
    EXPECT_GT(WaitUntilReady(), 0) << ProgramLog();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->Wait(30s), 0);
    EXPECT_EQ(ProgramLog().find("invalid database handle"), std::string::npos) << ProgramLog();
}

// A lock file left by another user (here: root's, or one without any rights) cannot be opened:
// the program says so in a box and ends with 1, instead of taking it for a running copy.
TEST(ProgramLockFileTest, ALockFileThisUserMayNotOpenIsToldAndEndsWithOne) {
    desktoptest::DesktopSession desktop({.trayHost = false, .sessionBus = true});
    ASSERT_EQ(desktop.Failure(), "");
    testsupport::TempDir runtime("hg-runtime");
    const std::filesystem::path lock = runtime.path() / "hourGlint.lock";
    std::ofstream(lock) << "4242\nhourGlint\nsomewhere\n";
    std::vector<std::string> argv{std::string(HG_TEST_BIN_DIR) + "/hourGlint"};
    if (::geteuid() == 0) {
        // Root opens every file: the program runs as nobody, in a runtime folder of its own whose
        // lock file stays root's.
        ASSERT_EQ(::chown(runtime.path().c_str(), 65534, 65534), 0);
        ::chmod(lock.c_str(), 0600);
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    } else {
        ::chmod(lock.c_str(), 0);
    }
    ::chmod(runtime.path().c_str(), 0700);
    testsupport::TempDir home("hg-home");
    ::chmod(home.path().c_str(), 0777);
    auto env = desktop.Environment();
    env["XDG_RUNTIME_DIR"] = runtime.path().string();
    env["HOME"] = home.path().string();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        env[name] = home.path().string();
    Child program(argv, env);

    std::string box;
    for (int tries = 0; tries < 150 && box.empty(); ++tries) {
        Child search({"xdotool", "search", "--onlyvisible", "--name", "^hourGlint$"}, desktop.Environment());
        if (auto line = search.ReadLine(2s))
            box = *line;
        if (box.empty())
            std::this_thread::sleep_for(200ms);
    }
    ASSERT_FALSE(box.empty()) << "a box tells why the program cannot start";
    std::this_thread::sleep_for(500ms);
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_lock_file_refused.png");
    EXPECT_EQ(desktop.Run({"xdotool", "windowfocus", "--sync", box, "key", "Return"}), 0);
    EXPECT_EQ(program.Wait(30s), 1) << "not the 0 of a second copy";
    ::chown(runtime.path().c_str(), ::geteuid(), ::getegid());
}

}  // namespace
}  // namespace program
