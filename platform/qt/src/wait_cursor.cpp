#include "platform/qt/wait_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// What the cursor is made of, oldest first: wait scopes and the modal windows open over them.
// The newest layer decides: a wait scope shows the wait cursor, a modal window the normal one.
// Used on the GUI thread only.
class CursorLayers final : public QObject {
public:
    static CursorLayers& Get() {
        static CursorLayers* layers = new CursorLayers;  // never deleted: used to the process's end
        layers->Attach();
        return *layers;
    }

    void BeginWait(const void* scope) {
        layers_.push_back({scope, nullptr});
        Apply();
    }

    void EndWait(const void* scope) {
        Remove([scope](const Layer& layer) { return layer.scope == scope; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow())
            return false;
        if (type == QEvent::Show && widget->isModal() && !Holds(widget) && AnyWaitScope()) {
            layers_.push_back({nullptr, widget});
            // A window deleted while shown may never be hidden.
            connect(widget, &QObject::destroyed, this, [this] { Remove([](const Layer&) { return false; }); });
            Apply();
        } else if (type == QEvent::Hide) {
            Remove([widget](const Layer& layer) { return layer.window == widget; });
        }
        return false;
    }

private:
    struct Layer {
        const void* scope;        // a wait scope, or
        QPointer<QWidget> window;  // a modal window over the scopes before it
    };

    // Watches the windows of the application running now (a new one starts with no layers).
    void Attach() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || app == app_)
            return;
        app_ = app;
        app->installEventFilter(this);
        layers_.clear();
        overriding_ = false;
    }

    bool Holds(const QWidget* window) const {
        return std::any_of(layers_.begin(), layers_.end(), [window](const Layer& l) { return l.window == window; });
    }

    bool AnyWaitScope() const {
        return std::any_of(layers_.begin(), layers_.end(), [](const Layer& l) { return l.scope != nullptr; });
    }

    template <class Match>
    void Remove(Match match) {
        layers_.erase(std::remove_if(layers_.begin(), layers_.end(), match), layers_.end());
        // A deleted window leaves an empty pointer.
        const auto gone = [](const Layer& l) { return !l.scope && !l.window; };
        layers_.erase(std::remove_if(layers_.begin(), layers_.end(), gone), layers_.end());
        Apply();
    }

    void Apply() {
        const bool wait = !layers_.empty() && layers_.back().scope != nullptr;
        if (wait && !overriding_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else if (!wait && overriding_)
            QGuiApplication::restoreOverrideCursor();
        overriding_ = wait;
    }

    QPointer<QCoreApplication> app_;
    std::vector<Layer> layers_;
    bool overriding_ = false;
};

}  // namespace

WaitCursor::WaitCursor() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread()) {
        CursorLayers::Get().BeginWait(this);
        shown_ = true;
    }
}

WaitCursor::~WaitCursor() {
    if (shown_ && QCoreApplication::instance())
        CursorLayers::Get().EndWait(this);
}

}  // namespace platform
