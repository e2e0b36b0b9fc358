// The hourGlint program itself on a private desktop (X server, tray host, session bus), with the
// real local store and the local FreshBooks service: one copy per user, a hotkey that starts a
// timer, a running timer that survives the program being killed, and a session lock that pauses
// a running timer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QThread>

#include <sstream>
#include <thread>

#include "app/hotkey_settings.h"
#include "app/settings.h"
#include "platform/text.h"
#include "desktop_session.h"
#include "program/saved_timers.h"
#include "real_store_fixture.h"

namespace program {
namespace {

using desktoptest::Child;
using desktoptest::DesktopSession;

const std::string kProgram = std::string(HG_TEST_BIN_DIR) + "/hourGlint";
constexpr std::uint32_t kCtrlAltK = 0x4B0003;

class ProgramDesktopTest : public apptest::RealStoreFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(resident.Failure(), "");
        ASSERT_EQ(desktop.Failure(), "");
        ::chmod(runtime.path().c_str(), 0700);
        // A stored login that start-up connects by itself, and a hotkey for new timers.
        ASSERT_EQ(store.CheckDbVersion_HG(), 1);
        if (store.GetAccountId(L"freshbooks", L"acme") == 0) {
            ASSERT_NE(store.RememberLogin(0, 0, L"freshbooks", L"acme", L"tok-acme-1234", L"", L"acme", true, false,
                                          true),
                      0);
        }
        SetTimerAutoLoginToFreshBooks(true);
        SetTimerAutoLoginAccountName(L"acme");
        quillmere::ledgerWeave::TMR_HOTKEY row;
        row.Key = kCtrlAltK;
        row.Active = true;
        row.Shortcut = L"Ctrl+Alt+K";
        SetHotkey(0, row);
        // The program opens the database itself.
        store.Shutdown();
    }
    void TearDown() override { store.Shutdown(); }

    std::map<std::string, std::string> Environment() const {
        auto env = desktop.Environment();
        const auto& folders = apptest::ResidentStore::Folders();
        env["XDG_CONFIG_HOME"] = folders.Config().string();
        env["XDG_DATA_HOME"] = folders.Data().string();
        env["XDG_STATE_HOME"] = folders.State().string();
        env["XDG_RUNTIME_DIR"] = runtime.path().string();
        env["HG_FRESHBOOKS_ENDPOINT"] = service.EndpointTemplate();
        return env;
    }
    std::unique_ptr<Child> Start() { return std::make_unique<Child>(std::vector<std::string>{kProgram}, Environment()); }

    // The program's windows that are on the screen (the tray icon's own window among them).
    int VisibleWindows() {
        Child search({"xdotool", "search", "--onlyvisible", "--classname", "hourGlint"}, Environment());
        int count = 0;
        while (auto line = search.ReadLine(std::chrono::seconds(5)))
            count += !line->empty();
        return count;
    }
    bool WaitForWindows(int count, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (VisibleWindows() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    std::vector<long> SavedTimers() {
        StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
        auto ids = SavedTimersToReopen(counters);
        return ids;
    }
    // The saved timers of the account, read once the program has ended (it holds the database
    // while it runs).
    std::vector<TimeCounterRecord> SavedRecords() {
        StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
        std::vector<TimeCounterRecord> records;
        for (long id : SavedTimersToReopen(counters))
            records.push_back(counters.Get(id));
        store.Shutdown();
        return records;
    }
    void RemoveSavedTimers() {
        for (long id : SavedTimers())
            store.RemoveTimeCounter(id);
        store.Shutdown();
    }
    DesktopSession desktop{{.trayHost = true, .sessionBus = true}};
    testsupport::TempDir runtime{"hg-runtime"};
};

TEST_F(ProgramDesktopTest, ASecondStartBringsTheFirstForwardAndEndsWithZero) {
    auto first = Start();
    ASSERT_TRUE(WaitForWindows(1)) << "the first timer window shows";
    std::this_thread::sleep_for(std::chrono::seconds(2));  // and the tray icon
    const int windows = VisibleWindows();
    Child second({kProgram}, Environment());
    EXPECT_EQ(second.Wait(std::chrono::seconds(30)), 0);
    EXPECT_FALSE(first->Wait(std::chrono::milliseconds(200))) << "the first copy runs on";
    EXPECT_EQ(VisibleWindows(), windows) << "no second program, no second window";
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_started.png");
}

TEST_F(ProgramDesktopTest, AHotkeyStartsATimerThatSurvivesTheProgramBeingKilled) {
    for (long id : SavedTimers())
        store.RemoveTimeCounter(id);
    store.Shutdown();
    auto program = Start();
    ASSERT_TRUE(WaitForWindows(1));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the lists load and the hotkeys are registered
    const int windows = VisibleWindows();
    ASSERT_EQ(desktop.Run({"xdotool", "key", "ctrl+alt+k"}), 0);
    ASSERT_TRUE(WaitForWindows(windows + 1)) << "the hotkey opened a second window";
    // Within a second the running timer is in the store; then the program dies without warning.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_hotkey_timer.png");
    program->Signal(SIGKILL);
    ASSERT_TRUE(program->Wait());

    const std::vector<long> saved = SavedTimers();
    ASSERT_EQ(saved.size(), 1u) << "the running timer was saved";
    long project = 0, task = 0, client = 0;
    std::wstring notes;
    double firstStart = 0, start = 0, lastActive = 0;
    int state = 0;
    store.GetTimeCounter(saved[0], project, task, client, notes, firstStart, start, lastActive, state);
    EXPECT_EQ(state, kTimerRunning);
    EXPECT_LE(SecondsBetween(start, lastActive), 60) << "saved while it ran";
    store.RemoveTimeCounter(saved[0]);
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
        auto program = std::make_unique<Child>(std::vector<std::string>{kProgram}, env);
        ASSERT_TRUE(WaitForWindows(1));
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the lists load and the hotkeys are registered
        const int windows = VisibleWindows();
        ASSERT_EQ(desktop.Run({"xdotool", "key", "ctrl+alt+k"}), 0);
        ASSERT_TRUE(WaitForWindows(windows + 1));
        std::this_thread::sleep_for(std::chrono::seconds(2));

        // Locked for five seconds: the saved timer's running start moves on by that pause.
        ASSERT_TRUE(send("Lock"));
        std::this_thread::sleep_for(std::chrono::seconds(5));
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_session_locked.png");
        ASSERT_TRUE(send("Unlock"));
        std::this_thread::sleep_for(std::chrono::seconds(2));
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

TEST(ProgramWithoutDisplayTest, EndsWithAMessageInsteadOfACrash) {
    Child program({kProgram}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 1);
}

}  // namespace
}  // namespace program
