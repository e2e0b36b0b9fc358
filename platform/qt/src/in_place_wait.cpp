#include "platform/qt/in_place_wait.h"

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

namespace platform {

// The screen as the program had drawn it: every shown widget, where it was.
struct InPlaceWait::Picture {
    struct Drawn {
        QPointer<QWidget> widget;
        QPointer<QWidget> window;  // its top-level window
        QRect rect;                // on the screen
        int depth;                 // 0 for the window itself
        bool dropDown;             // in a drop-down (a popup window)
    };
    std::vector<Drawn> widgets;
};

namespace {

using Wsi = QWindowSystemInterfacePrivate;
using Picture = InPlaceWait::Picture;

// How long a wait waits for a window just shown (or moved) to be on the screen.
constexpr std::chrono::milliseconds kShowLimit{500};

xcb_connection_t* XConnection() {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Returns once the display has carried out every request sent to it so far (a round trip).
void SyncWithDisplay() {
    if (xcb_connection_t* connection = XConnection())
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

QRect ScreenRect(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }

std::vector<QWidget*> ShownWindows() {
    std::vector<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->isMinimized() && !window->testAttribute(Qt::WA_DontShowOnScreen))
            shown.push_back(window);
    return shown;
}

// The windows a wait has waited for to show: a window that the display does not show (one on
// another desktop of the window manager's) is waited for once, when it is new.
std::vector<QPointer<QWindow>> waitedFor;

bool WaitedFor(const QWindow* window) {
    return std::any_of(waitedFor.begin(), waitedFor.end(), [window](const auto& seen) { return seen == window; });
}

// The window is shown by the display where the program put it.
bool OnTheScreen(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle && (handle->isExposed() || WaitedFor(handle)) && handle->geometry() == window->geometry();
}

void Draw() {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const std::vector<QWidget*> shown = ShownWindows();
        if (std::all_of(shown.begin(), shown.end(), OnTheScreen) || waited.hasExpired(kShowLimit.count()))
            break;
        // The display, and a window manager, answer a window shown, moved or resized with events.
        SyncWithDisplay();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waitedFor.erase(std::remove(waitedFor.begin(), waitedFor.end(), nullptr), waitedFor.end());
    for (QWidget* window : ShownWindows()) {
        if (QWindow* handle = window->windowHandle(); handle && !WaitedFor(handle))
            waitedFor.emplace_back(handle);
        window->repaint();
    }
    SyncWithDisplay();
}

Picture Take() {
    Picture picture;
    for (QWidget* window : ShownWindows()) {
        const bool dropDown = window->windowType() == Qt::Popup;
        picture.widgets.push_back({window, window, ScreenRect(*window), 0, dropDown});
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (!child->isVisible() || child->isWindow())
                continue;
            int depth = 0;
            for (const QWidget* up = child; up != window; up = up->parentWidget())
                ++depth;
            picture.widgets.push_back({child, window, ScreenRect(*child), depth, dropDown});
        }
    }
    return picture;
}

// What a click at `at` (on the screen) that the display gave to `window` lands on in `picture`:
// a drop-down over it, else the innermost widget of that window; nullptr: none of these.
const Picture::Drawn* At(const Picture& picture, const QWindow* window, QPoint at) {
    const Picture::Drawn* found = nullptr;
    for (const bool dropDown : {true, false}) {
        for (const Picture::Drawn& drawn : picture.widgets) {
            if (drawn.dropDown != dropDown || !drawn.rect.contains(at) || !drawn.window)
                continue;
            if (!dropDown && drawn.window->windowHandle() != window)
                continue;
            if (!found || drawn.depth >= found->depth)
                found = &drawn;
        }
        if (found)
            break;
    }
    return found;
}

// The click lands now on what was drawn there when the wait began.
bool DrawnThere(const Picture& then, const Wsi::MouseEvent& click) {
    const QPoint at = click.globalPos.toPoint();
    const Picture now = Take();
    const Picture::Drawn* before = At(then, click.window, at);
    const Picture::Drawn* after = At(now, click.window, at);
    if (!before || !after)
        return !before && !after;
    return before->widget && before->widget == after->widget && before->rect == after->rect;
}

// Marks, in the window system's queue of events, where the input held by a wait ends.
constexpr auto kHoldEnd = static_cast<Wsi::EventType>(Wsi::UserInputEvent | 0x7e);
class HoldEnd final : public Wsi::WindowSystemEvent {
public:
    HoldEnd() : WindowSystemEvent(kHoldEnd) {}
};

void QueueHoldEnd() {
    Wsi::windowSystemEventQueue.append(new HoldEnd);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

bool IsHeldKind(Wsi::EventType type) {
    return type == Wsi::Mouse || type == Wsi::Wheel || type == Wsi::Key || type == Wsi::Touch ||
           type == Wsi::Tablet;
}

// Hands the input over that the waits held, as InPlaceWait says. Every event from the window system
// passes here, in the order given; outside a hand-over nothing is changed.
class Pacer final : public QWindowSystemEventHandler, public QAbstractNativeEventFilter {
public:
    // Nullptr without a GUI application, or where another handler already takes the events.
    static Pacer* Get() {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return nullptr;
        if (!instance_) {
            auto* pacer = new Pacer;
            Wsi::installWindowSystemEventHandler(pacer);
            if (Wsi::eventHandler != pacer) {
                delete pacer;
                return nullptr;
            }
            instance_ = pacer;
            pacer->Attach();
            qAddPostRoutine(&Pacer::Release);
        }
        return instance_;
    }

    // A wait has ended: what the display has given until now was held, and is judged against
    // `drawn`. The display is asked to mark that point in its stream of events, after all the
    // input it holds for the program.
    void Hold(std::shared_ptr<const Picture> drawn) {
        holds_.push_back(std::move(drawn));
        xcb_connection_t* connection = XConnection();
        if (!connection || marker_ == 0) {
            QueueHoldEnd();
            return;
        }
        // A release of no button, sent to a window of our own that nobody sees: the display puts it
        // in line with the input (so does the toolkit, which keeps input together), and it comes
        // back here (nativeEventFilter).
        xcb_button_release_event_t end{};
        end.response_type = XCB_BUTTON_RELEASE;
        end.event = marker_;
        end.root = end.child = XCB_NONE;
        end.time = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, marker_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&end));
        xcb_flush(connection);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || marker_ == 0)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_BUTTON_RELEASE || !(event->response_type & 0x80))
            return false;
        if (reinterpret_cast<const xcb_button_release_event_t*>(event)->event != marker_)
            return false;
        // The input before it is in the toolkit's queue by now: the mark goes right after it.
        QueueHoldEnd();
        return true;
    }

    bool sendEvent(Wsi::WindowSystemEvent* event) override {
        if (event->type == kHoldEnd) {
            if (!holds_.empty())
                holds_.pop_front();
            if (holds_.empty())
                dropping_ = false;
            return true;
        }
        if (holds_.empty() || !IsHeldKind(event->type))
            return QWindowSystemEventHandler::sendEvent(event);
        if (dropping_)
            return true;
        const std::shared_ptr<const Picture> drawn = holds_.front();
        // What was left to be done later by the input before this one (or by the act that waited)
        // is done first, as if the input came slowly.
        QCoreApplication::sendPostedEvents();
        if (event->type == Wsi::Mouse) {
            const auto* click = static_cast<const Wsi::MouseEvent*>(event);
            if (click->buttonType == QEvent::MouseButtonPress && !DrawnThere(*drawn, *click)) {
                dropping_ = true;
                return true;
            }
        }
        const bool sent = QWindowSystemEventHandler::sendEvent(event);
        QCoreApplication::sendPostedEvents();
        return sent;
    }

private:
    void Attach() {
        xcb_connection_t* connection = XConnection();
        if (!connection)
            return;
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        if (!screen)
            return;
        marker_ = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, marker_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // Before the application goes (its window system with it).
    static void Release() {
        if (!instance_)
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(instance_);
        Wsi::removeWindowSystemEventhandler(instance_);
        delete instance_;
        instance_ = nullptr;
    }

    static inline Pacer* instance_ = nullptr;
    // The pictures of the waits whose held input is not all handed over yet, oldest first.
    std::deque<std::shared_ptr<const Picture>> holds_;
    bool dropping_ = false;  // a held click found something else than was drawn: the rest goes
    xcb_window_t marker_ = 0;
};

}  // namespace

InPlaceWait::InPlaceWait() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !Pacer::Get())
        return;
    Draw();
    drawn_ = std::make_shared<const Picture>(Take());
}

InPlaceWait::~InPlaceWait() {
    if (!drawn_)
        return;
    if (Pacer* pacer = Pacer::Get())
        pacer->Hold(std::move(drawn_));
}

}  // namespace platform
