#include "platform/desktop/session_end.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QSessionManager>

namespace platform {

SessionEnd::SessionEnd(std::function<bool()> handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            OnEndRequested(manager.allowsInteraction(), [&manager] { manager.cancel(); });
        });
        // The session manager's order to go reaches the application as a quit event.
        app->installEventFilter(this);
    }
}

bool SessionEnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() ||
        !isSignalConnected(QMetaMethod::fromSignal(&SessionEnd::ended)))
        return QObject::eventFilter(watched, event);
    emit ended();
    return true;
}

bool SessionEnd::OnEndRequested(bool mayInteract, const std::function<void()>& cancel) {
    // Questions may only be asked while the session manager lets us interact; without that,
    // the session ends with every timer as it was last saved.
    if (!mayInteract || !handler_ || !handler_())
        return false;
    cancel();
    return true;
}

}  // namespace platform
