#pragma once
// The end of the desktop session. When the session manager asks the program to save its work,
// the handler given here runs; when it asks to refuse and the session manager lets the program
// interact, the end of the session is cancelled (the user ends the session again). When the
// session manager then tells the program to go, `ended` is emitted instead of closing the
// windows one by one (a timer window asked to close would ask its question again).

#include <QObject>
#include <functional>

class QSessionManager;

namespace platform {

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // `handler` answers true to refuse this end of the session.
    explicit SessionEnd(std::function<bool()> handler, QObject* parent = nullptr);

    // What the commit-data request does, with the session manager's two answers apart so
    // that it can be run without a session manager. True when the end was cancelled.
    bool OnEndRequested(bool mayInteract, const std::function<void()>& cancel);

signals:
    // The session is over: the program ends now, without asking anything.
    void ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> handler_;
};

}  // namespace platform
