#include "platform/qt/held_input.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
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

// Input comes to a top-level window first (then to its widgets): clicks and other input that come
// to another window than the one that waited are kept to be posted again. Keys are never kept:
// they were typed with the state before the answer in view (the keys after a click on the tray
// icon went to the window that still had the focus, not to the menu that opens only now), so
// they are dropped wherever they go, unless `ownKeys` lets those of the waiting window through
// (a dialog that waits takes Escape as its Cancel). A question or a menu that opens meanwhile (a
// tick's) takes its input as in any event loop.
class HeldInput : public QObject {
public:
    HeldInput(QWindow* own, bool ownKeys)
        : own_(own), ownKeys_(ownKeys), modal_(QGuiApplication::modalWindow()),
          popup_(QApplication::activePopupWidget()) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(receiver);
        if (!window || !IsInput(event->type()) || OpenedSince())
            return false;
        if (IsKey(event->type()))
            return window != own_ || !ownKeys_;
        if (window == own_)
            return false;
        kept_.emplace_back(QPointer<QWindow>(window), std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

    // Hands what was kept over from the event loop (see PostWhenNoNewModal), never from here.
    void PostKept() {
        if (kept_.empty())
            return;
        auto events = std::make_shared<KeptEvents>(std::move(kept_));
        kept_.clear();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [events, modal = modal_] { PostWhenNoNewModal(events, modal); },
            Qt::QueuedConnection);
    }

private:
    bool OpenedSince() const {
        QWindow* modal = QGuiApplication::modalWindow();
        QWidget* popup = QApplication::activePopupWidget();
        return (modal && modal != modal_) || (popup && popup != popup_);
    }

    QWindow* own_;
    bool ownKeys_;
    QPointer<QWindow> modal_;
    QPointer<QWidget> popup_;
    KeptEvents kept_;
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
    bool givenUp = false;             // nobody waits for it any more: its thread takes it back
    QObject* waiting = nullptr;       // where the end is told, while somebody waits
    QEventLoop* loop = nullptr;       // the loop that waits; lives longer than `waiting`
    std::exception_ptr failure;       // read once `finished` is seen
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

void DropHeldInput(QWidget* window) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !window)
        return;
    HeldInput filter(window->window()->windowHandle(), false);
    app->installEventFilter(&filter);
    // The window system's events are read on the next wake-up: one pass hands over all it holds.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    app->removeEventFilter(&filter);
    filter.PostKept();
}

DialogWaitEnd WaitInDialog(QDialog* dialog, QAbstractButton* cancel, std::function<void()> work,
                           std::function<void()> undo) {
    WaitCursor cursor;
    auto shared = std::make_shared<DialogWork>();
    QEventLoop loop;
    QObject told;  // made after the loop and gone before it: a late answer never reaches a loop that is gone
    bool closed = false;
    const QMetaObject::Connection closing = QObject::connect(dialog, &QDialog::finished, &told, [&] {
        closed = true;
        loop.quit();
    });
    DisabledButCancel disabled(dialog, cancel);
    shared->loop = &loop;
    shared->waiting = &told;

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
                takeBack = shared->givenUp && !shared->failure;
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

    // Input to other windows waits for the end, as in the log's wait; the dialog's own goes to
    // its controls, of which only Cancel takes it.
    QCoreApplication* app = QCoreApplication::instance();
    HeldInput others(dialog->windowHandle(), true);
    app->installEventFilter(&others);
    const auto answered = [&] {
        std::lock_guard lock(shared->mutex);
        return shared->finished;
    };
    // Ends at the answer, a Cancel, or the end of the program (which ends every loop).
    if (!answered() && !closed)
        loop.exec();
    app->removeEventFilter(&others);
    // What was given as the answer came is dropped while the controls are still disabled: a
    // second Next must not act on the next page. A Cancel among it still counts.
    if (answered() || closed)
        DropHeldInput(dialog);
    others.PostKept();
    QObject::disconnect(closing);

    bool finished = false;
    {
        std::lock_guard lock(shared->mutex);
        shared->waiting = nullptr;
        finished = shared->finished;
        shared->givenUp = !finished;
    }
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
