// The hourGlint program itself on a private desktop (X server, tray host, session bus), with the
// real local store and the local FreshBooks service: one copy per user, a hotkey that starts a
// timer, a running timer that survives the program being killed, a session lock that pauses a
// running timer (and its balloon), Exit while a list request hangs, a click on the tray icon, and
// keys typed while a pick's task list loads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "app/hotkey_settings.h"
#include "app/settings.h"
#include "platform/text.h"
#include "desktop_session.h"
#include "platform/desktop/display_check.h"
#include "program/saved_timers.h"
#include "program_on_desktop.h"
#include "testsupport/temp_dir.h"
#include "wayland_stand_in.h"

namespace program {
namespace {

using desktoptest::Child;

constexpr std::uint32_t kCtrlAltJ = 0x4A0003;

class ProgramDesktopTest : public ProgramOnDesktop {
protected:
    void SetUp() override { PrepareProgram(); }
    void TearDown() override { store.Shutdown(); }

    std::unique_ptr<Child> Start() { return StartProgram(); }
    // Exit from the tray menu (its last item).
    void ExitFromTray() {
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "1012", "756", "click", "3"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "150", "Up", "Return"}), 0);
    }
    // Exit from the tray menu, then keep the timers, for all open timers, and No.
    void ExitKeepingEveryTimer(const std::string& screenshot) {
        ASSERT_NO_FATAL_FAILURE(ExitFromTray());
        ASSERT_FALSE(WaitForWindowTitled("Log Hours[?]").empty());
        if (!screenshot.empty())
            desktop.Screenshot(desktoptest::ScreenshotFolder() + "/" + screenshot);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "150", "space", "Tab", "space", "Tab", "space"}), 0);
    }
    // Presses a hotkey and waits until the program has `windows` windows on the screen.
    bool PressHotkey(const std::string& keys, int windows) {
        return desktop.Run({"xdotool", "key", keys}) == 0 && WaitForWindows(windows);
    }
    int WindowHeight(const std::string& id) {
        Child geometry({"xdotool", "getwindowgeometry", "--shell", id}, Environment());
        int height = 0;
        while (auto line = geometry.ReadLine(std::chrono::seconds(5)))
            if (line->rfind("HEIGHT=", 0) == 0)
                height = std::atoi(line->c_str() + 7);
        return height;
    }
    // There is no window manager: the timer windows all open in the same corner. Spread them along
    // the top of the screen so each one shows on a screenshot.
    void MoveTimerWindowsAside() {
        const std::vector<std::string> ids = FindWindows("--classname", "hourGlint");
        int placed = 0;
        for (const auto& id : ids) {
            if (WindowHeight(id) < 100)
                continue;  // the tray icon
            desktop.Run({"xdotool", "windowmove", id, std::to_string(512 * (placed % 2)), std::to_string(300 * (placed / 2))});
            ++placed;
        }
    }
    static std::multiset<int> States(const std::vector<TimeCounterRecord>& records) {
        std::multiset<int> states;
        for (const auto& record : records)
            states.insert(record.state);
        return states;
    }
};

TEST_F(ProgramDesktopTest, ASecondStartBringsTheFirstForwardAndEndsWithZero) {
    auto first = Start();
    ASSERT_TRUE(WaitForWindows(1)) << "the first timer window shows";
    std::this_thread::sleep_for(std::chrono::seconds(2));  // and the tray icon
    const int windows = VisibleWindows();
    Child second({ProgramPath()}, Environment());
    EXPECT_EQ(second.Wait(std::chrono::seconds(30)), 0);
    EXPECT_FALSE(first->Wait(std::chrono::milliseconds(200))) << "the first copy runs on";
    EXPECT_EQ(VisibleWindows(), windows) << "no second program, no second window";
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_started.png");
}

TEST_F(ProgramDesktopTest, AHotkeyStartsATimerThatSurvivesTheProgramBeingKilled) {
    auto program = Start();
    const int windows = WaitUntilReady();
    ASSERT_GT(windows, 0);
    ASSERT_TRUE(PressHotkey("ctrl+alt+k", windows + 1)) << "the hotkey opened a second window";
    // Once the running timer is in the store, the program dies without warning.
    ASSERT_TRUE(WaitForTimerSaves(1));
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_hotkey_timer.png");
    program->Signal(SIGKILL);
    ASSERT_TRUE(program->Wait());

    const auto records = SavedRecords();
    ASSERT_EQ(records.size(), 1u) << "the running timer was saved";
    EXPECT_EQ(records[0].state, kTimerRunning);
    EXPECT_LE(SecondsBetween(records[0].start, records[0].lastActive), 60) << "saved while it ran";
    RemoveSavedTimers();
}

// Two hotkeys start two timers; Exit from the tray menu keeps both (one answer for all), and the next
// start opens both again as they were left, the second one on its project and task.
TEST_F(ProgramDesktopTest, TwoTimersKeptAtExitComeBackAfterARestart) {
    RemoveSavedTimers();
    const std::string client = service.Add("acme", testsupport::FbKind::Client, {{"organization", "Northwind"}});
    const std::string project =
        service.Add("acme", testsupport::FbKind::Project, {{"name", "Website"}, {"client_id", client}});
    const std::string task = service.Add("acme", testsupport::FbKind::Task, {{"name", "Design"}});
    service.SetProjectTasks("acme", project, {task});
    quillmere::ledgerWeave::TMR_HOTKEY second;
    second.ProjectId = platform::Utf8ToWide(project);
    second.TaskId = platform::Utf8ToWide(task);
    second.Key = kCtrlAltJ;
    second.Active = true;
    second.Shortcut = L"Ctrl+Alt+J";
    SetHotkey(1, second);

    auto program = Start();
    const int windows = WaitUntilReady();
    ASSERT_GT(windows, 0);
    ASSERT_TRUE(PressHotkey("ctrl+alt+k", windows + 1));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(PressHotkey("ctrl+alt+j", windows + 2));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    MoveTimerWindowsAside();
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_two_timers.png");

    ExitKeepingEveryTimer("program_exit_question.png");
    EXPECT_EQ(program->Wait(std::chrono::seconds(30)), 0) << "Exit ends the program";
    // Only one timer runs at a time here: the second hotkey paused the first timer.
    const auto kept = SavedRecords();
    EXPECT_EQ(States(kept), (std::multiset<int>{kTimerPaused, kTimerKept})) << "both timers were kept";

    // The kept timers open instead of a new one: as many windows as before.
    program = Start();
    ASSERT_TRUE(WaitForWindows(windows + 1)) << ProgramLog();
    ASSERT_TRUE(WaitForTrace("Exit>\tprogram::TimerApplication::OnRestore()", 2)) << "both timers restored";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(VisibleWindows(), windows + 1);
    MoveTimerWindowsAside();
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_timers_restored.png");

    // Kept again, each as its window shows it: the same two rows, the running one still running
    // on its project and task.
    ExitKeepingEveryTimer("");
    EXPECT_EQ(program->Wait(std::chrono::seconds(30)), 0);
    const auto restored = SavedRecords();
    EXPECT_EQ(States(restored), (std::multiset<int>{kTimerPaused, kTimerKept})) << "no third row is made";
    const auto running = std::find_if(restored.begin(), restored.end(),
                                      [](const TimeCounterRecord& r) { return r.state == kTimerKept; });
    const auto before = std::find_if(kept.begin(), kept.end(),
                                     [](const TimeCounterRecord& r) { return r.state == kTimerKept; });
    ASSERT_NE(running, restored.end());
    ASSERT_NE(before, kept.end());
    EXPECT_EQ(running->id, before->id);
    EXPECT_EQ(running->projectId, std::stol(project));
    EXPECT_EQ(running->taskId, std::stol(task));
    EXPECT_EQ(running->clientId, before->clientId);
    EXPECT_GE(SecondsBetween(running->start, running->lastActive), SecondsBetween(before->start, before->lastActive))
        << "it ran on meanwhile";
    RemoveSavedTimers();
}

// The list loader hangs on a slow answer of the service: Exit from the tray still ends the program
// within a few seconds, with exit code 0 and the local store's database given up.
TEST_F(ProgramDesktopTest, ExitDoesNotWaitForASlowListRequest) {
    RemoveSavedTimers();
    service.InjectFault(testsupport::FbFault::Slow("client.list", std::chrono::seconds(40)));
    auto env = Environment();
    env["HG_FRESHBOOKS_TIMEOUT_MS"] = "60000";
    ClearTrace();
    Child program({ProgramPath()}, env);
    ASSERT_TRUE(WaitForWindows(2));
    ASSERT_TRUE(WaitForTrace(kHotkeysLoaded, 1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service.Requests("client.list").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(service.Requests("client.list").empty()) << "the loader asks for the clients";
    // The windows tick on meanwhile (each tick shows the info line's project).
    const std::string tick = "Exit>\tCSkinedTimerDlg::GetSelProject()";
    ASSERT_TRUE(WaitForTrace(tick, TraceCount(tick) + 3));

    MoveTimerWindowsAside();  // off the tray icon
    ASSERT_NO_FATAL_FAILURE(ExitFromTray());
    ASSERT_EQ(program.Wait(std::chrono::seconds(10)), 0) << "Exit ends the program without the answer";
    EXPECT_TRUE(SavedRecords().empty()) << "the store opens the database again";
}

// A single click on the tray icon (all that tray hosts of the StatusNotifier kind report) shows
// the timer window that minimising hid into the tray. A window manager minimises it.
TEST_F(ProgramDesktopTest, AClickOnTheTrayIconShowsTheHiddenTimer) {
    SetHideOnMinimize(true);
    auto program = Start();
    const int windows = WaitUntilReady();
    ASSERT_GT(windows, 0);
    Child manager({"openbox", "--sm-disable"}, Environment());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::string timer;
    for (const auto& id : FindWindows("--name", "^hourGlint$"))
        if (WindowHeight(id) >= 100)
            timer = id;
    ASSERT_FALSE(timer.empty()) << "the timer window";
    ASSERT_EQ(desktop.Run({"xdotool", "windowminimize", timer}), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (VisibleWindows() >= windows && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_LT(VisibleWindows(), windows) << "minimising hid the window";

    ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "1012", "756", "click", "1"}), 0);
    EXPECT_TRUE(WaitForWindows(windows, std::chrono::seconds(10))) << "the click showed it again";
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_tray_click_shows_timer.png");
    program->Signal(SIGKILL);
    ASSERT_TRUE(program->Wait());
}

// Stands in for logind on the bus the program takes for the system bus: our session's object,
// and its Lock and Unlock signals. It answers on a thread of its own, so that the test may sleep.
class LoginService : public QDBusVirtualObject {
public:
    static constexpr char kSession[] = "/org/freedesktop/login1/session/c7";

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("GetSessionByPID"))
            return false;
        return connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kSession))));
    }
};

TEST_F(ProgramDesktopTest, ASessionLockPausesTheRunningTimerAndUnlockResumesIt) {
    RemoveSavedTimers();
    SetStopTimerIfScreenSaverIsRunning(true);
    SetAutoResumeAfterScreenSaver(true);
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "program_desktop_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    QThread serviceThread;
    serviceThread.start();
    LoginService login;
    login.moveToThread(&serviceThread);
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(desktop.BusAddress()), "login");
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &login));
        const auto send = [&bus](const char* name) {
            return bus.send(QDBusMessage::createSignal(LoginService::kSession,
                                                       QStringLiteral("org.freedesktop.login1.Session"), name));
        };

        auto env = Environment();
        env["DBUS_SYSTEM_BUS_ADDRESS"] = desktop.BusAddress();
        auto program = std::make_unique<Child>(std::vector<std::string>{ProgramPath()}, env);
        const int windows = WaitUntilReady();
        ASSERT_GT(windows, 0);
        ASSERT_TRUE(PressHotkey("ctrl+alt+k", windows + 1));
        std::this_thread::sleep_for(std::chrono::seconds(2));

        // Locked for five seconds: the saved timer's running start moves on by that pause.
        ASSERT_TRUE(send("Lock"));
        std::this_thread::sleep_for(std::chrono::seconds(5));
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_session_locked.png");
        const int beforeUnlock = VisibleWindows();
        ASSERT_TRUE(send("Unlock"));
        const auto unlocked = std::chrono::steady_clock::now();
        // The resumed timer says so in a balloon at the tray icon, for five seconds.
        EXPECT_TRUE(WaitForWindows(beforeUnlock + 1, std::chrono::seconds(3))) << "a balloon shows";
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_unlock_balloon.png");
        std::this_thread::sleep_until(unlocked + std::chrono::milliseconds(7500));
        EXPECT_EQ(VisibleWindows(), beforeUnlock) << "the balloon is gone after five seconds";
        program->Signal(SIGKILL);
        ASSERT_TRUE(program->Wait());
        bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        const auto records = SavedRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, kTimerRunning) << "the unlock resumed the timer";
        EXPECT_GE(SecondsBetween(records[0].firstStart, records[0].start), 4) << "the lock paused it meanwhile";
        EXPECT_LE(SecondsBetween(records[0].firstStart, records[0].start), 8);
    }
    QDBusConnection::disconnectFromBus("login");
    serviceThread.quit();
    serviceThread.wait();
    RemoveSavedTimers();
}

// Without a display to reach, or without the platform Qt needs for it, the program says why on
// standard error and ends with 1, before the toolkit would abort it.
TEST(ProgramWithoutDisplayTest, EndsWithAMessageInsteadOfACrash) {
    testsupport::TempDir runtime("hg-wl");
    const std::string folder = runtime.path().string();
    desktoptest::WaylandStandIn silent(folder + "/wayland-silent", desktoptest::WaylandStandIn::Kind::Silent);
    desktoptest::WaylandStandIn answering(folder + "/wayland-1", desktoptest::WaylandStandIn::Kind::Answers);
    ASSERT_EQ(silent.Failure(), "");
    ASSERT_EQ(answering.Failure(), "");
    struct Case {
        const char* what;
        const char* wayland;
        const char* qpa;
        std::string why;
    };
    std::vector<Case> cases = {
        {"no display named", "", "", "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a Wayland socket that is not there", "wayland-9", "",
         "the Wayland display wayland-9 cannot be reached at " + folder + "/wayland-9"},
        {"a Wayland socket that never answers", "wayland-silent", "", "the Wayland display wayland-silent does not answer"},
        {"QT_QPA_PLATFORM naming a platform that is not installed", "", "nosuch",
         "no platform named in QT_QPA_PLATFORM (nosuch) is installed"},
    };
    // The packages install no Wayland platform for Qt; where one is installed the socket is used.
    const std::vector<std::string> platforms = platform::InstalledPlatforms();
    const bool waylandInstalled = std::find(platforms.begin(), platforms.end(), "wayland") != platforms.end();
    if (!waylandInstalled)
        cases.push_back({"a Wayland socket that answers, without Qt's Wayland platform", "wayland-1", "",
                         "the Wayland display wayland-1 answers, but Qt's Wayland platform is not installed"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Its standard error on the pipe that the test reads.
        Child program({"/bin/sh", "-c", "exec \"$0\" 2>&1", std::string(HG_TEST_BIN_DIR) + "/hourGlint"},
                      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", c.wayland}, {"XDG_RUNTIME_DIR", folder}, {"QT_QPA_PLATFORM", c.qpa}});
        std::string output;
        while (const auto line = program.ReadLine(std::chrono::seconds(30)))
            output += *line + "\n";
        EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 1);
        EXPECT_EQ(output, "hourGlint needs a graphical desktop to run (" + c.why + ").\n");
    }
    EXPECT_EQ(silent.Connections(), 1);
    EXPECT_EQ(answering.Connections(), waylandInstalled ? 0 : 1);
}

// A fast typist picks a project whose tasks FreshBooks answers only after a while (0.3 s, 1 s, as
// a real service does) and types on, 90 ms a key: Ctrl+A, "Web", Return, and at once Tab, "Tes",
// Return. The keys given while the task list was asked for wait and act once it is filled:
// Website / Testing, which the started timer saves.
class ProgramKeysDuringAListTest : public ProgramDesktopTest,
                                   public ::testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(ProgramKeysDuringAListTest, KeysTypedWhileAPicksTaskListLoadsActOnceItIsFilled) {
    RemoveSavedTimers();
    const std::string project = service.Add("acme", testsupport::FbKind::Project, {{"name", "Website"}});
    service.Add("acme", testsupport::FbKind::Project, {{"name", "Audit"}});  // none is chosen by itself
    const std::string design = service.Add("acme", testsupport::FbKind::Task, {{"name", "Design"}});
    const std::string testing = service.Add("acme", testsupport::FbKind::Task, {{"name", "Testing"}});
    service.SetProjectTasks("acme", project, {design, testing});
    testsupport::FbFault slow = testsupport::FbFault::Slow("task.list", GetParam());
    slow.times = 1000;
    service.InjectFault(slow);

    auto program = Start();
    ASSERT_GT(WaitUntilReady(), 0);
    MoveTimersOffTheTray();
    std::string timer;
    for (const std::string& id : FindWindows("--name", "^hourGlint$"))
        if (WindowHeight(id) > 200)
            timer = id;
    ASSERT_FALSE(timer.empty()) << "the timer window shows";
    const std::size_t asked = service.RequestCount("task.list");
    const auto clickAt = [&](int x, int y) {
        return desktop.Run({"xdotool", "mousemove", "--window", timer, std::to_string(x), std::to_string(y), "click", "1"});
    };
    ASSERT_EQ(clickAt(294, 55), 0);  // the project field
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "90", "ctrl+a", "W", "e", "b", "Return", "Tab", "T", "e", "s",
                           "Return"}),
              0);
    ASSERT_TRUE(WaitFor([&] { return service.RequestCount("task.list") > asked; }, std::chrono::seconds(10)))
        << "the pick asked for the project's tasks";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_keys_during_a_task_list_" +
                       std::to_string(GetParam().count()) + "ms.png");
    ASSERT_EQ(clickAt(344, 208), 0);  // Start
    ASSERT_TRUE(WaitForTimerSaves(1)) << ProgramLog();
    program->Signal(SIGKILL);
    ASSERT_TRUE(program->Wait());

    const auto records = SavedRecords();
    ASSERT_EQ(records.size(), 1u) << "the started timer was saved";
    EXPECT_EQ(records[0].projectId, std::stol(project));
    EXPECT_EQ(records[0].taskId, std::stol(testing)) << "the task typed while the list loaded";
    RemoveSavedTimers();
}

INSTANTIATE_TEST_SUITE_P(Answers, ProgramKeysDuringAListTest,
                         ::testing::Values(std::chrono::milliseconds(300), std::chrono::milliseconds(1000)),
                         [](const ::testing::TestParamInfo<std::chrono::milliseconds>& info) {
                             return "After" + std::to_string(info.param.count()) + "ms";
                         });

}  // namespace
}  // namespace program
