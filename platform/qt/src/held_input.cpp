#include "platform/qt/held_input.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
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

using Events = std::vector<std::unique_ptr<QEvent>>;

// Hands the keys to the menu that the input posted before them opened, while it stays open; they
// are dropped when no menu opened (they were typed at the waiting window, which the log changed).
void GiveKeysToTheMenuOpened(std::shared_ptr<Events> keys, QPointer<QWidget> openBefore) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [keys = std::move(keys), openBefore] {
            for (const auto& key : *keys) {
                QWidget* menu = QApplication::activePopupWidget();
                if (!menu || menu == openBefore || !menu->windowHandle())
                    return;
                QCoreApplication::sendEvent(menu->windowHandle(), key.get());
            }
        },
        Qt::QueuedConnection);
}

// Input comes to a top-level window first (then to its widgets): what comes to another window than
// the one that waited is kept to be posted again. Keys go to the window that has the focus, which
// is still the waiting one when a click on another window (the tray icon) was to open a menu: once
// such input is kept, the keys that follow it to the waiting window are kept for that menu. A
// question or a menu that opens meanwhile (a tick's) takes its input as in any event loop.
class HeldInput : public QObject {
public:
    explicit HeldInput(QWindow* own)
        : own_(own), modal_(QGuiApplication::modalWindow()), popup_(QApplication::activePopupWidget()) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(receiver);
        if (!window || !IsInput(event->type()) || OpenedSince())
            return false;
        if (window != own_) {
            kept_.emplace_back(QPointer<QWindow>(window), std::unique_ptr<QEvent>(event->clone()));
            return true;
        }
        if (kept_.empty() || !IsKey(event->type()))
            return false;
        menuKeys_->emplace_back(event->clone());
        return true;
    }

    void PostKept() {
        const QPointer<QWidget> openNow = QApplication::activePopupWidget();
        for (auto& [window, event] : kept_)
            if (window)
                QCoreApplication::postEvent(window, event.release());
        kept_.clear();
        if (!menuKeys_->empty())
            GiveKeysToTheMenuOpened(std::move(menuKeys_), openNow);
    }

private:
    bool OpenedSince() const {
        QWindow* modal = QGuiApplication::modalWindow();
        QWidget* popup = QApplication::activePopupWidget();
        return (modal && modal != modal_) || (popup && popup != popup_);
    }

    QWindow* own_;
    QPointer<QWindow> modal_;
    QPointer<QWidget> popup_;
    std::vector<std::pair<QPointer<QWindow>, std::unique_ptr<QEvent>>> kept_;
    std::shared_ptr<Events> menuKeys_ = std::make_shared<Events>();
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
