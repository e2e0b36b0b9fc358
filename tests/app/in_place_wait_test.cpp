// The input given while the GUI thread waits in place (platform::InPlaceWait), handed over as the
// window system hands it: queued during the wait, all of it at once after. Each held key acts
// after the steps the input before it (or the act that waited) left for later, as if typed
// slowly; a held click acts only on the widget drawn where it was given when the wait began, and
// a click that finds something else there is dropped with all the held input after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/in_place_wait.h"

namespace {

// A window with two fields and a button, on the screen.
struct Window {
    Window() {
        window.setGeometry(40, 40, 300, 160);
        first = new QLineEdit(&window);
        first->setGeometry(10, 10, 280, 24);
        second = new QLineEdit(&window);
        second->setGeometry(10, 44, 280, 24);
        button = new QPushButton(QStringLiteral("Start"), &window);
        button->setGeometry(10, 110, 120, 30);
        button->setFocusPolicy(Qt::NoFocus);  // the keys after a click stay in the field
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        first->setFocus();
    }
    QWindow* Handle() { return window.windowHandle(); }
    QWidget window;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;
};

// Input queued as the window system queues it while the program does not read it.
void Key(QWindow* window, char letter) {
    const QString text(QChar::fromLatin1(letter));
    const int key = Qt::Key_A + (letter - 'a');
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyPress, key,
                                                                                         Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}
void Click(QWindow* window, QPoint at) {
    const QPointF global = window->mapToGlobal(at);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}
QPoint CentreOf(const QWidget& widget) { return widget.mapTo(widget.window(), widget.rect().center()); }

// Waits in place while `held` gives the input; `after` is what the act does once its answer came
// (before the program is back in its event loop). Then the event loop hands the input over.
void WaitInPlace(const std::function<void()>& held, const std::function<void()>& after = {}) {
    {
        const platform::InPlaceWait wait;
        held();
    }
    if (after)
        after();
    QTest::qWait(100);
}

TEST(InPlaceWaitTest, HeldKeysActAfterTheStepsLeftForLater) {
    struct Case {
        const char* what;
        bool stepOnEdit;  // the first field's edit leaves a step for later, else the act does
        std::string first, second;
    };
    const Case cases[] = {
        // The act's step moves the focus on (as a Return opens a list after it): the keys follow.
        {"a step the act left", false, "", "ab"},
        // An edit's step moves the focus on: the next key goes where a slow typist's would.
        {"a step the first key left", true, "a", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        const auto moveOn = [&] { QTimer::singleShot(0, w.second, [&] { w.second->setFocus(); }); };
        if (c.stepOnEdit)
            QObject::connect(w.first, &QLineEdit::textEdited, w.first, [&] { moveOn(); });
        WaitInPlace([&] { Key(w.Handle(), 'a'), Key(w.Handle(), 'b'); }, c.stepOnEdit ? std::function<void()>() : moveOn);
        EXPECT_EQ(w.first->text().toStdString(), c.first);
        EXPECT_EQ(w.second->text().toStdString(), c.second);
    }
}

TEST(InPlaceWaitTest, AHeldClickActsOnlyOnWhatWasDrawnWhereItWasGiven) {
    struct Case {
        const char* what;
        std::function<void(Window&)> change;  // what the act changes once its answer came
        int clicks;                             // on the button
        std::string typed;                      // the key held after the click
    };
    const Case cases[] = {
        {"nothing changed", [](Window&) {}, 1, "x"},
        {"the button moved", [](Window& w) { w.button->move(150, 110); }, 0, ""},
        {"a field shown over it", [](Window& w) {
             auto* over = new QLineEdit(&w.window);
             over->setGeometry(0, 100, 300, 50);
             over->show();
         }, 0, ""},
        {"a drop-down opened over it", [](Window& w) {
             auto* popup = new QWidget(&w.window, Qt::Popup);
             popup->setGeometry(QRect(w.window.mapToGlobal(QPoint(0, 90)), QSize(300, 60)));
             popup->show();
         }, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        const QPoint button = CentreOf(*w.button);
        WaitInPlace([&] { Click(w.Handle(), button), Key(w.Handle(), 'x'); }, [&] { c.change(w); });
        EXPECT_EQ(w.clicks, c.clicks);
        EXPECT_EQ(w.first->text().toStdString(), c.typed) << "the key held after the click";
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // The hold is over: what is given now acts.
        QTest::keyClick(w.first, Qt::Key_Y);
        EXPECT_EQ(w.first->text().toStdString(), c.typed + "y");
    }
}

}  // namespace
