#pragma once
// Helpers for the tests of the timer window: a session source the test drives, clicks on the
// window's image buttons, choosing list rows as the user does, answering modal dialogs from
// inside their loop, and screenshots into the build folder.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QTimer>


#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "await_lists.h"
#include "testsupport/request_gate.h"
#include "timer/controls.h"
#include "timer/session_state.h"
#include "timer/timer_window.h"

namespace timertest {

class FakeSession : public timer::SessionStateSource {
public:
    bool IsLocked() const override { return locked_; }
    bool IsScreenSaverActive() const override { return screenSaver_; }
    void SetLocked(bool on) {
        locked_ = on;
        emit lockedChanged(on);
    }
    void SetScreenSaver(bool on) {
        screenSaver_ = on;
        emit screenSaverActiveChanged(on);
    }

private:
    bool locked_ = false;
    bool screenSaver_ = false;
};

template <class T = QWidget>
T* Control(const QWidget& window, int id) {
    return window.findChild<T*>(QStringLiteral("control%1").arg(id));
}

// Holds a service's requests until the test lets them go.
using Gate = testsupport::RequestGate;

// Keys and clicks as QTest gives them; then the lists they asked for.
template <class... Args>
void KeyClick(Args&&... args) {
    QTest::keyClick(std::forward<Args>(args)...);
    AwaitLists();
}
template <class... Args>
void KeyClicks(Args&&... args) {
    QTest::keyClicks(std::forward<Args>(args)...);
    AwaitLists();
}
template <class Target>
void MouseClick(Target* target, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}, QPoint at = QPoint()) {
    QTest::mouseClick(target, button, modifiers, at);
    AwaitLists();
}

// A left click in the middle of an image button of the window; then the lists it asked for.
inline void Click(const QWidget& window, int id) {
    auto* button = Control<COwnerStatic>(window, id);
    if (!button)
        throw std::runtime_error("no control " + std::to_string(id));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    AwaitLists();
}

// Chooses the row of that text as a click in the open list does (selection accepted); then the
// lists the pick asked for.
inline bool Choose(QComboBox* list, const QString& text) {
    const int row = list->findText(text);
    if (row < 0)
        return false;
    list->setCurrentIndex(row);
    emit list->activated(row);
    AwaitLists();
    return true;
}

inline QStringList Rows(const QComboBox* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->itemText(i);
    return rows;
}

// Runs `act` on the first modal dialog of type T that opens from now on (checked every 20 ms,
// from inside the dialog's own loop), at most once.
template <class T>
void WhenModal(std::function<void(T*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

inline QAbstractButton* Button(const QWidget* dialog, const char* name) {
    return dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// Saves a picture of the widget as <build>/screenshots/<name>.png.
inline void Shoot(QWidget* widget, const char* name) {
    const std::filesystem::path folder = std::filesystem::path(HG_TEST_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    widget->grab().save(QString::fromStdString((folder / (std::string(name) + ".png")).string()));
}

}  // namespace timertest
