/*
 * Tracks two desktop states over D-Bus and reports each one only when it changes: whether the
 * screen saver is active, and whether this process's login session is locked. The screen-saver
 * state comes from the ActiveChanged signal. Until that signal first arrives, GetActive is also
 * polled every pollMs. The lock state comes from logind's Lock and Unlock signals and from
 * LockedHint property changes on the session object, which is looked up asynchronously by process
 * id. Polling and the signal handler share signalSeen_.
 */
#include "platform/desktop/session_watch.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace platform {
namespace {

constexpr char kScreenSaverInterface[] = "org.freedesktop.ScreenSaver";
constexpr char kManagerInterface[] = "org.freedesktop.login1.Manager";
constexpr char kSessionInterface[] = "org.freedesktop.login1.Session";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

}  // namespace

SessionWatch::SessionWatch(const QDBusConnection& screenSaverBus, const QDBusConnection& loginBus, int pollMs,
                           QObject* parent)
    : SessionState(parent), screenSaverBus_(screenSaverBus), loginBus_(loginBus), poll_(new QTimer(this)) {
    screenSaverBus_.connect(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, "ActiveChanged", this,
                            SLOT(OnActiveChanged(bool)));
    connect(poll_, &QTimer::timeout, this, &SessionWatch::Poll);
    poll_->start(pollMs);
    // Polls once straight away, so the state is known before the first timer tick, which with
    // pollMs of 5000 would come 5000 ms later.
    Poll();

    // Our own session's object: the one logind gives for this process.
    QDBusMessage call = QDBusMessage::createMethodCall(kLoginService, kLoginPath, kManagerInterface, "GetSessionByPID");
    call << static_cast<quint32>(::getpid());
    auto* watcher = new QDBusPendingCallWatcher(loginBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<QDBusObjectPath> reply = *finished;
        finished->deleteLater();
        // When logind cannot map the process id to a session, the auto session path is watched
        // instead. The signals are connected only when this reply arrives, so lock changes before
        // then go unreported.
        WatchSession(reply.isValid() ? reply.value().path() : QStringLiteral("/org/freedesktop/login1/session/auto"));
    });
}

void SessionWatch::WatchSession(const QString& path) {
    loginBus_.connect(kLoginService, path, kSessionInterface, "Lock", this, SLOT(OnLock()));
    loginBus_.connect(kLoginService, path, kSessionInterface, "Unlock", this, SLOT(OnUnlock()));
    loginBus_.connect(kLoginService, path, kPropertiesInterface, "PropertiesChanged", this,
                      SLOT(OnPropertiesChanged(QDBusMessage)));
}

void SessionWatch::Poll() {
    // Once a signal has been seen, the signal alone is trusted and polling ends for good.
    if (signalSeen_) {
        poll_->stop();
        return;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, "GetActive");
    auto* watcher = new QDBusPendingCallWatcher(screenSaverBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<bool> reply = *finished;
        finished->deleteLater();
        // A reply still in flight when the first signal arrives is dropped, so an older answer
        // cannot overwrite the signalled state.
        if (reply.isValid() && !signalSeen_)
            SetScreenSaverActive(reply.value());
    });
}

void SessionWatch::OnActiveChanged(bool active) {
    signalSeen_ = true;
    SetScreenSaverActive(active);
}

void SessionWatch::OnLock() { SetLocked(true); }
void SessionWatch::OnUnlock() { SetLocked(false); }

void SessionWatch::OnPropertiesChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // PropertiesChanged carries the interface name and then a map of changed values, so changes to
    // other interfaces on the same object are ignored.
    if (arguments.size() < 2 || arguments[0].toString() != QLatin1String(kSessionInterface))
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
    const auto hint = changed.find(QStringLiteral("LockedHint"));
    if (hint != changed.end())
        SetLocked(hint->toBool());
}

void SessionWatch::SetLocked(bool locked) {
    // A Lock signal and the matching LockedHint change both arrive, and this comparison keeps
    // LockChanged to one emission per real change.
    if (locked == locked_)
        return;
    locked_ = locked;
    emit LockChanged(locked);
}

void SessionWatch::SetScreenSaverActive(bool active) {
    if (active == screenSaverActive_)
        return;
    screenSaverActive_ = active;
    emit ScreenSaverChanged(active);
}

}  // namespace platform
