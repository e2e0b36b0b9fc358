#include "platform/qt/caret_rest.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace platform {

CaretRest::CaretRest(std::chrono::milliseconds rest, QObject* parent) : QObject(parent) {
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(rest);
    connect(&restTimer_, &QTimer::timeout, this, &CaretRest::Rest);
    // Focus going to another field counts as input: the caret shows where it went by blinking.
    connect(qApp, &QApplication::focusChanged, this, &CaretRest::Wake);
    qApp->installEventFilter(this);
    restTimer_.start();
}

CaretRest::~CaretRest() {
    if (qApp)
        qApp->removeEventFilter(this);
    if (resting_)
        QApplication::setCursorFlashTime(flashTime_);
}

bool CaretRest::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
        Wake();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretRest::Rest() {
    if (resting_)
        return;
    flashTime_ = QApplication::cursorFlashTime();
    if (flashTime_ <= 0)
        return;  // a caret that never blinks has nothing to rest from
    resting_ = true;
    // The fields stop their blink timers and show the caret.
    QApplication::setCursorFlashTime(0);
}

void CaretRest::Wake() {
    if (resting_) {
        resting_ = false;
        QApplication::setCursorFlashTime(flashTime_);
    }
    restTimer_.start();
}

}  // namespace platform
