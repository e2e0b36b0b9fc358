#include "platform/qt/held_input.h"

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/qt/wait_cursor.h"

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

using KeptEvents = std::vector<std::pair<QPointer<QWindow>, std::unique_ptr<QEvent>>>;

// How often kept input looks again whether the message that holds it back has closed.
constexpr std::chrono::milliseconds kMessageRecheck{100};

// Posts the kept input to its windows from the event loop. A question or message that came up
// since the wait began (a failed log's, shown as soon as the wait returns) would take the input of
// every other window while it is open, so the input waits until it is closed: a click on the tray
// icon then opens the menu, neither lost to the message nor opened under it.
void PostWhenNoNewModal(std::shared_ptr<KeptEvents> events, QPointer<QWindow> modalBefore) {
    QWindow* modal = QGuiApplication::modalWindow();
    if (modal && modal != modalBefore) {
        QTimer::singleShot(kMessageRecheck, QCoreApplication::instance(),
                           [events, modalBefore] { PostWhenNoNewModal(events, modalBefore); });
        return;
    }
    for (auto& [window, event] : *events)
        if (window)
            QCoreApplication::postEvent(window, event.release());
    events->clear();
}

// A click as the X server tells it: the window it went to (its own id), where in it and on the
// screen, and the button (1 left, 2 middle, 3 right, 8 and 9 back and forward).
struct NativeClick {
    xcb_window_t window = 0;
    QPointF local, global;
    unsigned button = 0;
    bool press = false;
    std::uint32_t modifiers = 0;  // the core protocol's state bits
};

// The X Input 2 event of a button (the form Qt asks the server for where it can): its fixed part,
// as the protocol lays it out.
struct XiButtonEvent {
    std::uint8_t responseType, extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType, device;
    std::uint32_t time, detail, root, event, child, fullSequence;
    std::int32_t rootX, rootY, eventX, eventY;  // 16.16 fixed point
    std::uint16_t buttonsLength, valuatorsLength, source;
    std::uint8_t pad[2];
    std::uint32_t flags;
    std::uint32_t baseModifiers, latchedModifiers, lockedModifiers, effectiveModifiers;
};
constexpr std::uint16_t kXiButtonPress = 4;
constexpr std::uint16_t kXiButtonRelease = 5;

// The major opcode of the X Input extension on the display (0 when it has none), asked once.
int XInputOpcode(xcb_connection_t* connection) {
    static const int opcode = [connection] {
        static constexpr char kName[] = "XInputExtension";
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof kName - 1, kName), nullptr);
        const int found = reply && reply->present ? reply->major_opcode : 0;
        std::free(reply);
        return found;
    }();
    return opcode;
}

std::optional<NativeClick> ClickOf(const xcb_generic_event_t* event, int inputOpcode) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
        return NativeClick{button->event,         QPointF(button->event_x, button->event_y),
                           QPointF(button->root_x, button->root_y), button->detail,
                           type == XCB_BUTTON_PRESS, button->state};
    }
    if (type != XCB_GE_GENERIC || inputOpcode == 0)
        return std::nullopt;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != inputOpcode ||
        (generic->event_type != kXiButtonPress && generic->event_type != kXiButtonRelease))
        return std::nullopt;
    const auto* button = reinterpret_cast<const XiButtonEvent*>(event);
    // A click comes from the master pointer and again from the device under it (which Qt reads
    // for tablets and scrolling only): the master's is the click.
    if (button->device == button->source)
        return std::nullopt;
    constexpr double kFixed = 65536.0;
    return NativeClick{button->event,
                       QPointF(button->eventX / kFixed, button->eventY / kFixed),
                       QPointF(button->rootX / kFixed, button->rootY / kFixed),
                       button->detail,
                       generic->event_type == kXiButtonPress,
                       button->effectiveModifiers};
}

Qt::MouseButton QtButton(unsigned button) {
    switch (button) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    case 8:
        return Qt::BackButton;
    case 9:
        return Qt::ForwardButton;
    default:
        return Qt::NoButton;  // the wheel's, which Qt hands on as wheel events
    }
}

Qt::KeyboardModifiers QtModifiers(std::uint32_t state) {
    Qt::KeyboardModifiers modifiers;
    if (state & XCB_MOD_MASK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (state & XCB_MOD_MASK_CONTROL)
        modifiers |= Qt::ControlModifier;
    if (state & XCB_MOD_MASK_1)
        modifiers |= Qt::AltModifier;
    if (state & XCB_MOD_MASK_4)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

// Whether a click held for `window` is handed on once the wait is over: only the tray icon's,
// whose window sits in the tray host, out of the window manager's care (so its menu opens then).
// A click held for any other window is dropped, as a modal dialog drops it: it was given to a
// window as it was before the answer, and must not act on what the window shows after it (a
// click on Start, replayed, would start the timer that a log has just reset).
bool HandsOnHeldClicks(const QWindow* window) {
    return window->flags().testFlag(Qt::BypassWindowManagerHint);
}

// The program's window (or a native child window of it) whose X window is `id`.
QWindow* WindowOf(xcb_window_t id) {
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && window->winId() == id)
            return window;
    return nullptr;
}

// How many waits hold the user's input now (see InputHold).
int holds = 0;

// Input comes to a top-level window first (then to its widgets): clicks and other input that come
// to the tray icon are kept to be posted again, and those to other windows than the one that
// waited are dropped (see HandsOnHeldClicks). Keys are never kept: they were typed with the
// state before the answer in view (the keys after a click on the tray icon went to the window
// that still had the focus, not to the menu that opens only now), so they are dropped wherever
// they go, unless `ownKeys` lets those of the waiting window through (a dialog that waits takes
// Escape as its Cancel). A question or a menu that opens meanwhile (a tick's) takes its input as
// in any event loop.
//
// A click on a window that a modal dialog blocks (the tray icon's, while the dialog that waits is
// open) is thrown away by Qt before any event filter sees it: on X11 the clicks are therefore
// taken from the window system's events, before Qt reads them, and kept the same way.
//
// The input to the application's windows is held for as long as the object lives: however the
// wait ends (also by an exception out of its event loop), the hold ends with it, and what it kept
// is handed on (see PostWhenNoNewModal). Make it on the stack of the wait, with an application.
class HeldInput : public QObject, public QAbstractNativeEventFilter {
public:
    HeldInput(QWindow* own, bool ownKeys)
        : app_(QCoreApplication::instance()), own_(own), ownKeys_(ownKeys), modal_(QGuiApplication::modalWindow()),
          popup_(QApplication::activePopupWidget()) {
        app_->installEventFilter(this);
        auto* gui = qobject_cast<QGuiApplication*>(app_);
        if (gui && QGuiApplication::platformName() == QLatin1String("xcb"))
            if (auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>())
                if (xcb_connection_t* connection = x11->connection()) {
                    inputOpcode_ = XInputOpcode(connection);
                    app_->installNativeEventFilter(this);
                }
    }
    ~HeldInput() override {
        app_->removeNativeEventFilter(this);
        app_->removeEventFilter(this);
        PostKept();
    }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const std::optional<NativeClick> click = ClickOf(static_cast<xcb_generic_event_t*>(message), inputOpcode_);
        const Qt::MouseButton button = click ? QtButton(click->button) : Qt::NoButton;
        if (button == Qt::NoButton || OpenedSince())
            return false;
        QWindow* window = WindowOf(click->window);
        // The own window's clicks go the usual way (see eventFilter).
        if (!window || (own_ && (window == own_ || own_->isAncestorOf(window))))
            return false;
        if (!HandsOnHeldClicks(window))
            return true;
        pressed_ = click->press ? pressed_ | button : pressed_ & ~button;
        const qreal ratio = window->devicePixelRatio();
        kept_.emplace_back(QPointer<QWindow>(window),
                           std::make_unique<QMouseEvent>(
                               click->press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                               click->local / ratio, click->local / ratio, click->global / ratio, button, pressed_,
                               QtModifiers(click->modifiers)));
        return true;
    }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(receiver);
        if (!window || !IsInput(event->type()) || OpenedSince())
            return false;
        if (IsKey(event->type()))
            return window != own_ || !ownKeys_;
        if (window == own_)
            return false;
        if (!HandsOnHeldClicks(window))
            return true;
        kept_.emplace_back(QPointer<QWindow>(window), std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    // Hands what was kept over from the event loop (see PostWhenNoNewModal), never from here.
    void PostKept() {
        if (kept_.empty())
            return;
        auto events = std::make_shared<KeptEvents>(std::move(kept_));
        kept_.clear();
        QMetaObject::invokeMethod(
            app_, [events, modal = modal_] { PostWhenNoNewModal(events, modal); }, Qt::QueuedConnection);
    }

    bool OpenedSince() const {
        QWindow* modal = QGuiApplication::modalWindow();
        QWidget* popup = QApplication::activePopupWidget();
        return (modal && modal != modal_) || (popup && popup != popup_);
    }

    const InputHold hold_;  // global hotkeys are dropped meanwhile, whatever the filters let through
    QCoreApplication* app_;
    QWindow* own_;
    bool ownKeys_;
    QPointer<QWindow> modal_;
    QPointer<QWidget> popup_;
    KeptEvents kept_;
    int inputOpcode_ = 0;
    Qt::MouseButtons pressed_;
};

// The works of dialog waits that still run.
std::mutex waitsMutex;
std::condition_variable waitsChanged;
int waitsRunning = 0;

void CountWait(int change) {
    {
        std::lock_guard lock(waitsMutex);
        waitsRunning += change;
    }
    waitsChanged.notify_all();
}

// One dialog's work, shared by its thread and the waiting dialog.
struct DialogWork {
    std::mutex mutex;
    bool finished = false;            // the work has ended
    QObject* waiting = nullptr;       // where the end is told, while somebody waits: once nobody
                                      // does, a work that ends takes itself back
    QEventLoop* loop = nullptr;       // the loop that waits; lives longer than `waiting`
    std::exception_ptr failure;       // read once `finished` is seen
};

// Where the work tells its end, for as long as the dialog waits for it. However the wait ends
// (also by an exception out of its event loop), the work no longer reaches it, and is given up
// unless it had ended by then.
class WorkWaited : public QObject {
public:
    WorkWaited(std::shared_ptr<DialogWork> work, QEventLoop* loop) : work_(std::move(work)) {
        std::lock_guard lock(work_->mutex);
        work_->loop = loop;
        work_->waiting = this;
    }
    ~WorkWaited() override { Leave(); }
    WorkWaited(const WorkWaited&) = delete;
    WorkWaited& operator=(const WorkWaited&) = delete;

    // Stops waiting: true when the work had ended by then (else it takes itself back when it
    // does). Only the first call's answer counts.
    bool Leave() {
        std::lock_guard lock(work_->mutex);
        work_->waiting = nullptr;
        return work_->finished;
    }

private:
    std::shared_ptr<DialogWork> work_;
};

// Every control of the dialog but the way to its Cancel button, disabled for the life of the
// object; those disabled already stay so, and the focus goes back where it was.
class DisabledButCancel {
public:
    DisabledButCancel(QDialog* dialog, QAbstractButton* cancel) : focus_(dialog->focusWidget()) {
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            QWidget* parent = widget->parentWidget();
            if (widget->isWindow() || widget == cancel || (cancel && widget->isAncestorOf(cancel)) || !parent)
                continue;
            // Only the controls right beside the way down to Cancel: their own children follow them.
            if (parent != dialog && !(cancel && parent->isAncestorOf(cancel)))
                continue;
            if (widget->testAttribute(Qt::WA_Disabled))
                continue;
            widget->setEnabled(false);
            disabled_.emplace_back(widget);
        }
    }
    ~DisabledButCancel() {
        for (const QPointer<QWidget>& widget : disabled_)
            if (widget)
                widget->setEnabled(true);
        if (focus_ && focus_->isEnabled() && focus_->isVisible())
            focus_->setFocus();
    }
    DisabledButCancel(const DisabledButCancel&) = delete;
    DisabledButCancel& operator=(const DisabledButCancel&) = delete;

private:
    std::vector<QPointer<QWidget>> disabled_;
    QPointer<QWidget> focus_;
};

}  // namespace

bool InputHeld() { return holds > 0; }

InputHold::InputHold() { ++holds; }
InputHold::~InputHold() { --holds; }

void DropHeldInput(QWidget* window) {
    if (!QCoreApplication::instance())
        return;
    HeldInput held(window ? window->window()->windowHandle() : nullptr, false);
    // The window system's events are read on the next wake-up: one pass hands over all it holds.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

DialogWaitEnd WaitInDialog(QDialog* dialog, QAbstractButton* cancel, std::function<void()> work,
                           std::function<void()> undo) {
    WaitCursor cursor;
    auto shared = std::make_shared<DialogWork>();
    QEventLoop loop;
    // Made after the loop and gone before it: a late answer never reaches a loop that is gone.
    WorkWaited told(shared, &loop);
    bool closed = false;
    const QMetaObject::Connection closing = QObject::connect(dialog, &QDialog::finished, &told, [&] {
        closed = true;
        loop.quit();
    });
    DisabledButCancel disabled(dialog, cancel);

    CountWait(+1);
    try {
        std::thread([shared, work = std::move(work), undo]() mutable {
            try {
                work();
            } catch (...) {
                shared->failure = std::current_exception();
            }
            work = nullptr;  // what the work held goes here, before the count drops
            bool takeBack = false;
            {
                std::lock_guard lock(shared->mutex);
                shared->finished = true;
                if (shared->waiting)
                    QMetaObject::invokeMethod(shared->waiting, [loop = shared->loop] { loop->quit(); }, Qt::QueuedConnection);
                takeBack = !shared->waiting && !shared->failure;
            }
            if (takeBack && undo) {
                try {
                    undo();
                } catch (...) {
                }
            }
            undo = nullptr;
            CountWait(-1);
        }).detach();
    } catch (...) {
        CountWait(-1);
        throw;
    }

    const auto answered = [&] {
        std::lock_guard lock(shared->mutex);
        return shared->finished;
    };
    {
        // Input to other windows waits for the end, as in the log's wait; the dialog's own goes to
        // its controls, of which only Cancel takes it. What was kept is handed on as the hold
        // ends, before what comes with the answer: in the order they came.
        HeldInput others(dialog->windowHandle(), true);
        // Ends at the answer, a Cancel, or the end of the program (which ends every loop).
        if (!answered() && !closed)
            loop.exec();
    }
    // What was given as the answer came is dropped while the controls are still disabled: a
    // second Next must not act on the next page. A Cancel among it still counts.
    if (answered() || closed)
        DropHeldInput(dialog);
    QObject::disconnect(closing);

    const bool finished = told.Leave();
    if (finished && !closed) {
        if (shared->failure)
            std::rethrow_exception(shared->failure);
        return DialogWaitEnd::Answered;
    }
    if (finished && !shared->failure && undo)
        undo();  // the work ended with the Cancel: nothing of it stays
    return closed ? DialogWaitEnd::Cancelled : DialogWaitEnd::Ended;
}

int DialogWaitsRunningAfter(std::chrono::milliseconds limit) {
    std::unique_lock lock(waitsMutex);
    waitsChanged.wait_for(lock, limit, [] { return waitsRunning == 0; });
    return waitsRunning;
}

}  // namespace platform
