#include "platform/qt/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace platform {

WaitCursor::WaitCursor() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        shown_ = true;
    }
}

WaitCursor::~WaitCursor() {
    if (shown_ && QCoreApplication::instance())
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace platform
