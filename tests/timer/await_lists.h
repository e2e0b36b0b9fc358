#pragma once
// Waiting for the task lists that timer windows asked FreshBooks for, as a user looks for the
// rows: for the tests of the window and for those of the program around it.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>

#include "timer/timer_window.h"

namespace timertest {

// Waits until no timer window waits for a task list any more (their answers come through the
// event loop); at most 30 s.
inline void AwaitLists() {
    const auto coming = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (const auto* window = qobject_cast<const CSkinedTimerDlg*>(widget); window && window->TasksComing())
                return true;
        return false;
    };
    QElapsedTimer elapsed;
    elapsed.start();
    while (coming() && elapsed.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace timertest
