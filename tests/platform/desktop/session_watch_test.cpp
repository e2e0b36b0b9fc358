// The session lock and the screen saver through a real (private) D-Bus daemon, with a small
// service in this test standing in for logind and the screen saver.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include "desktop_session.h"
#include "platform/desktop/session_watch.h"

namespace {

using platform::SessionWatch;

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");

// Exported with all its slots on the "service" connection. GetActive answers the watcher's poll
// with `active`, which the test sets before the watch is created.
class ScreenSaverService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    bool active = false;
public slots:
    bool GetActive() { return active; }
};

// GetSessionByPID ignores the PID it is given, so whichever process asks, the watched session is
// c7.
class LoginManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

class SessionWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt D-Bus needs an application object. It is made once per process and kept across tests,
        // which is why argc and argv are static: they must outlive it.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "platform_desktop_test";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        ASSERT_EQ(desktop_.Failure(), "");
        // This named connection owns both well-known names, so signals sent through it come from
        // the name owner, unlike those sent through "intruder".
        service_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Address(), "service"));
        ASSERT_TRUE(service_->isConnected());
        ASSERT_TRUE(service_->registerService(SessionWatch::kScreenSaverService));
        ASSERT_TRUE(service_->registerService(SessionWatch::kLoginService));
        ASSERT_TRUE(service_->registerObject(SessionWatch::kScreenSaverPath, &screenSaver_, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service_->registerObject(SessionWatch::kLoginPath, &manager_, QDBusConnection::ExportAllSlots));
    }
    // connectToBus hands back an existing connection when one with that name is still open.
    // Dropping all three names lets the next test connect afresh to its own new daemon.
    void TearDown() override {
        service_.reset();
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("watch");
        QDBusConnection::disconnectFromBus("intruder");
    }
    QString Address() const { return QString::fromStdString(desktop_.BusAddress()); }
    // Both parameters get the same connection. The default poll of 5000 ms is long enough that
    // polling plays no part within a lock test.
    std::unique_ptr<SessionWatch> Watch(int pollMs = 5000) {
        QDBusConnection bus = QDBusConnection::connectToBus(Address(), "watch");
        auto watch = std::make_unique<SessionWatch>(bus, bus, pollMs);
        // Let the watcher find its session and subscribe before anything is sent.
        QTest::qWait(300);
        return watch;
    }
    static void Send(QDBusConnection& bus, const QString& path, const char* interface, const char* name,
                     const QList<QVariant>& arguments = {}) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(bus.send(signal));
    }

    // A private session bus without a tray host; BusAddress is what every connection here connects
    // to.
    desktoptest::DesktopSession desktop_{{.trayHost = false, .sessionBus = true}};
    std::unique_ptr<QDBusConnection> service_;
    ScreenSaverService screenSaver_;
    LoginManagerService manager_;
};

TEST_F(SessionWatchTest, LockAndUnlockOfOurSessionArrive) {
    auto watch = Watch();
    // Records each LockChanged emission in order; takeFirst consumes them one by one, so each step
    // sees only its own.
    QSignalSpy lock(watch.get(), &SessionWatch::LockChanged);

    struct Step {
        const char* what;
        std::function<void()> send;
        bool locked;
    };
    // PropertiesChanged carries the interface name, a map of the changed properties and a list of
    // invalidated ones; only LockedHint is sent.
    const QVariantMap hintOn{{"LockedHint", true}}, hintOff{{"LockedHint", false}};
    const Step steps[] = {
        {"Lock", [&] { Send(*service_, kSessionPath, "org.freedesktop.login1.Session", "Lock"); }, true},
        {"Unlock", [&] { Send(*service_, kSessionPath, "org.freedesktop.login1.Session", "Unlock"); }, false},
        {"LockedHint on",
         [&] {
             Send(*service_, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                  {QStringLiteral("org.freedesktop.login1.Session"), hintOn, QStringList()});
         },
         true},
        {"LockedHint off",
         [&] {
             Send(*service_, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                  {QStringLiteral("org.freedesktop.login1.Session"), hintOff, QStringList()});
         },
         false},
    };
    // Each step must produce exactly one emission whose value matches, and IsLocked must agree
    // with it afterwards.
    for (const Step& step : steps) {
        step.send();
        ASSERT_TRUE(lock.wait(5000)) << step.what;
        EXPECT_EQ(lock.takeFirst().at(0).toBool(), step.locked) << step.what;
        EXPECT_EQ(watch->IsLocked(), step.locked) << step.what;
    }

    // Another session's lock, and a lock sent by a client that is not logind, change nothing.
    Send(*service_, "/org/freedesktop/login1/session/c9", "org.freedesktop.login1.Session", "Lock");
    // A client with its own unique name that owns neither service, sending to the right session
    // path.
    QDBusConnection intruder = QDBusConnection::connectToBus(Address(), "intruder");
    Send(intruder, kSessionPath, "org.freedesktop.login1.Session", "Lock");
    // 500 ms with no emission is taken to mean that neither the c9 lock nor the intruder's lock
    // got through.
    EXPECT_FALSE(lock.wait(500));
    EXPECT_FALSE(watch->IsLocked());
}

TEST_F(SessionWatchTest, ScreenSaverComesBySignalAndByAskingWhereNoSignalCame) {
    // Set before the watch exists, so the first answer to a poll is already "active" although no
    // signal was ever sent.
    screenSaver_.active = true;
    // A 100 ms poll, so the watcher's asking shows up quickly.
    auto watch = Watch(100);
    QSignalSpy saver(watch.get(), &SessionWatch::ScreenSaverChanged);
    // No signal sent yet: the watcher learns of the running screen saver by asking.
    if (!watch->IsScreenSaverActive()) {
        ASSERT_TRUE(saver.wait(5000));
    }
    EXPECT_TRUE(watch->IsScreenSaverActive());
    saver.clear();

    Send(*service_, SessionWatch::kScreenSaverPath, "org.freedesktop.ScreenSaver", "ActiveChanged", {false});
    ASSERT_TRUE(saver.wait(5000));
    EXPECT_FALSE(saver.takeFirst().at(0).toBool());
    // Once signals come, the answer to the question no longer overrides them.
    saver.clear();
    // At a 100 ms poll, 500 ms spans about five polls that would still answer true; no emission
    // means the signalled false holds.
    EXPECT_FALSE(saver.wait(500));
    EXPECT_FALSE(watch->IsScreenSaverActive());

    // A second signal flips the state back, showing that signals still drive it after polling has
    // stopped.
    Send(*service_, SessionWatch::kScreenSaverPath, "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    ASSERT_TRUE(saver.wait(5000));
    EXPECT_TRUE(watch->IsScreenSaverActive());
}

}  // namespace

#include "session_watch_test.moc"
