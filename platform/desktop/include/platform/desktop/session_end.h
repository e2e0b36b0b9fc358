#pragma once
// The end of the desktop session. When the session manager asks the program to save its work,
// the handler given here runs; when it asks to refuse and the session manager lets the program
// interact, the end of the session is cancelled (the user ends the session again).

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

private:
    std::function<bool()> handler_;
};

}  // namespace platform
