#pragma once
// Watches the desktop session for a lock and for the screen saver, over D-Bus:
// - the session lock from logind: the session object's Lock and Unlock signals and its
//   LockedHint property;
// - the screen saver from org.freedesktop.ScreenSaver: its ActiveChanged signal, and GetActive
//   asked now and then until the first signal shows that the service sends them.
// A service that is missing is simply never heard from.

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;
class QDBusMessage;
class QTimer;

namespace platform {

// What the timer windows need of the session; tests hand in their own.
class SessionState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool IsLocked() const = 0;
    virtual bool IsScreenSaverActive() const = 0;

signals:
    void LockChanged(bool locked);
    void ScreenSaverChanged(bool active);
};

class SessionWatch : public SessionState {
    Q_OBJECT
public:
    // `screenSaverBus` carries org.freedesktop.ScreenSaver (the session bus), `loginBus` carries
    // org.freedesktop.login1 (the system bus). `pollMs`: how often GetActive is asked.
    SessionWatch(const QDBusConnection& screenSaverBus, const QDBusConnection& loginBus, int pollMs = 5000,
                 QObject* parent = nullptr);

    bool IsLocked() const override { return locked_; }
    bool IsScreenSaverActive() const override { return screenSaverActive_; }

    static constexpr char kScreenSaverService[] = "org.freedesktop.ScreenSaver";
    static constexpr char kScreenSaverPath[] = "/org/freedesktop/ScreenSaver";
    static constexpr char kLoginService[] = "org.freedesktop.login1";
    static constexpr char kLoginPath[] = "/org/freedesktop/login1";

private slots:
    void OnActiveChanged(bool active);
    void OnLock();
    void OnUnlock();
    void OnPropertiesChanged(const QDBusMessage& message);

private:
    void Poll();
    void WatchSession(const QString& path);
    void SetLocked(bool locked);
    void SetScreenSaverActive(bool active);

    QDBusConnection screenSaverBus_;
    QDBusConnection loginBus_;
    QTimer* poll_;
    bool signalSeen_ = false;
    bool locked_ = false;
    bool screenSaverActive_ = false;
};

}  // namespace platform
