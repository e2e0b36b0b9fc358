#pragma once
// What the timer windows need to know of the desktop session: whether it is locked and whether
// the screen saver runs. The desktop layer implements it (on the session's D-Bus services); tests
// drive a fake. A source emits the signals when a state changes; the windows also read the
// screen-saver state once a second.

#include <QObject>

namespace timer {

class SessionStateSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionStateSource() override = default;

    virtual bool IsLocked() const = 0;
    virtual bool IsScreenSaverActive() const = 0;

signals:
    void lockedChanged(bool locked);
    void screenSaverActiveChanged(bool active);
};

}  // namespace timer
