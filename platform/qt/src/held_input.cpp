#include "platform/qt/held_input.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool IsKey(QEvent::Type type) { return type == QEvent::KeyPress || type == QEvent::KeyRelease; }

// Input comes to a top-level window first (then to its widgets): what comes to another window than
// the one that waited is kept to be posted again. Keys go to the window that has the focus, which
// is still the waiting one when a click on another window (the tray icon) was to open a menu: once
// such input is kept, the keys that follow it are kept too, and reach that menu in their order.
class HeldInput : public QObject {
public:
    explicit HeldInput(QWindow* own) : own_(own) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(receiver);
        if (!window || !IsInput(event->type()))
            return false;
        if (window == own_ && (kept_.empty() || !IsKey(event->type())))
            return false;
        kept_.emplace_back(QPointer<QWindow>(window), std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

    void PostKept() {
        for (auto& [window, event] : kept_)
            if (window)
                QCoreApplication::postEvent(window, event.release());
        kept_.clear();
    }

private:
    QWindow* own_;
    std::vector<std::pair<QPointer<QWindow>, std::unique_ptr<QEvent>>> kept_;
};

}  // namespace

void DropHeldInput(QWidget* window) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !window)
        return;
    HeldInput filter(window->window()->windowHandle());
    app->installEventFilter(&filter);
    // The window system's events are read on the next wake-up: one pass hands over all it holds.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    app->removeEventFilter(&filter);
    filter.PostKept();
}

}  // namespace platform
