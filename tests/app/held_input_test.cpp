// The input that a timer window's wait held back, handed over while the window is still disabled:
// what reaches the waiting window is dropped, and so is a click on another timer window; a click
// on the tray opens its menu but the keys typed after it do not act in that menu, and a question
// that opens meanwhile answers its user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/qt/held_input.h"

namespace {

// A timer window with its notes field.
struct WaitingWindow {
    WaitingWindow() {
        window.setGeometry(20, 20, 300, 120);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(notes = new QLineEdit);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        notes->setFocus();
    }
    QWidget window;
    QLineEdit* notes = nullptr;
};

// Another window, which a click opens a menu on: the tray icon (whose window lives in the tray
// host, outside the window manager's care, as Qt's own is made) or another timer window.
class OtherWindow : public QWidget {
public:
    explicit OtherWindow(bool tray)
        : QWidget(nullptr, tray ? Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint : Qt::Window) {
        setGeometry(400, 20, 80, 40);
        chosen = menu_.addAction(QStringLiteral("E&xit"));
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    }
    QAction* chosen = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override { menu_.popup(event->globalPosition().toPoint()); }

private:
    QMenu menu_;
};

// Delivers the log's held input as the window system does once the wait is over: during the
// pass that hands it over, with the waiting window disabled; then enables the window again and
// runs what the pass posted.
void HandOver(WaitingWindow& waiting, const std::function<void()>& input) {
    waiting.window.setEnabled(false);
    QMetaObject::invokeMethod(qApp, input, Qt::QueuedConnection);
    platform::DropHeldInput(&waiting.window);
    waiting.window.setEnabled(true);
    waiting.notes->setFocus();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

struct ClickThenKeys {
    const char* name;
    bool onTheTray;  // else on another timer window
    std::vector<Qt::Key> keys;
    bool keysToTheOtherWindow;  // the click gave the other window the focus
};

void PrintTo(const ClickThenKeys& c, std::ostream* out) { *out << c.name; }

class HeldKeysTest : public ::testing::TestWithParam<ClickThenKeys> {};

TEST_P(HeldKeysTest, OnlyTheClickOnTheTrayActsOnceTheWaitIsOver) {
    const ClickThenKeys& c = GetParam();
    WaitingWindow waiting;
    OtherWindow other(c.onTheTray);
    bool chosen = false;
    QObject::connect(other.chosen, &QAction::triggered, [&] { chosen = true; });
    int keysToOther = 0;
    struct KeyCount : QObject {
        explicit KeyCount(int& count) : count_(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            count_ += event->type() == QEvent::KeyPress;
            return false;
        }
        int& count_;
    } keyCount(keysToOther);
    other.installEventFilter(&keyCount);

    HandOver(waiting, [&] {
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        for (const Qt::Key key : c.keys)
            QTest::keyClick(c.keysToTheOtherWindow ? other.windowHandle() : waiting.window.windowHandle(), key);
    });
    // A menu opens within this time once the click is handed on.
    QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, c.onTheTray ? 1000 : 300);

    EXPECT_EQ(waiting.notes->text().toStdString(), "") << "the keys acted on the window the log had reset";
    EXPECT_FALSE(chosen) << "the keys typed during the wait chose in the menu that the click opened";
    EXPECT_EQ(keysToOther, 0) << "the keys reached the other window after the wait";
    QWidget* menu = QApplication::activePopupWidget();
    EXPECT_EQ(menu != nullptr, c.onTheTray) << "only the tray's click acts once the wait is over";
    if (menu)
        menu->close();
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, HeldKeysTest,
    ::testing::Values(ClickThenKeys{"OnATimerWindow", false, {Qt::Key_H, Qt::Key_I}, false},
                      ClickThenKeys{"OnATimerWindowThatTookTheFocus", false, {Qt::Key_H, Qt::Key_I}, true},
                      ClickThenKeys{"OnTheTrayWhichOpensItsMenu", true, {Qt::Key_Down, Qt::Key_Return}, false},
                      ClickThenKeys{"OnTheTrayThenItsMnemonic", true, {Qt::Key_X}, false}),
    [](const ::testing::TestParamInfo<ClickThenKeys>& info) { return std::string(info.param.name); });

// A tick that comes during the hand-over opens a question: the user's answer reaches it, and the
// hand-over ends once it is answered.
TEST(HeldInputTest, AQuestionOpenedDuringTheHandOverTakesItsAnswer) {
    constexpr int kNeverAnswered = 7;
    WaitingWindow waiting;
    QString typed;
    int result = -1;

    HandOver(waiting, [&] {
        QDialog question;
        auto* answer = new QLineEdit(&question);
        QTimer user;
        user.setInterval(0);
        bool asked = false;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!question.isVisible())
                return;
            if (asked) {
                question.done(kNeverAnswered);  // the keys did not reach it: end the question here
                return;
            }
            asked = true;
            answer->setFocus();
            QTest::keyClick(question.windowHandle(), Qt::Key_Y);
            QTest::keyClick(question.windowHandle(), Qt::Key_Escape);
        });
        user.start();
        result = question.exec();
        typed = answer->text();
    });

    EXPECT_EQ(typed.toStdString(), "y");
    EXPECT_EQ(result, QDialog::Rejected) << "the question closed by the Escape key";
    EXPECT_EQ(waiting.notes->text().toStdString(), "");
}

// A log that fails brings up its message as soon as the wait is over, before the program is back
// in its event loop: a click given to the tray meanwhile opens no menu under the message, and is
// not lost to it either: the menu opens once the message is closed.
TEST(HeldInputTest, AClickOnTheTrayWaitsForTheMessageTheWaitEndsWith) {
    WaitingWindow waiting;
    OtherWindow tray(true);
    waiting.window.setEnabled(false);
    QMetaObject::invokeMethod(
        qApp, [&] { QTest::mouseClick(tray.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10)); },
        Qt::QueuedConnection);
    platform::DropHeldInput(&waiting.window);
    waiting.window.setEnabled(true);

    QDialog message(&waiting.window);
    bool menuUnderTheMessage = false;
    QTimer::singleShot(300, &message, [&] {
        menuUnderTheMessage = QApplication::activePopupWidget() != nullptr;
        message.accept();
    });
    message.exec();
    EXPECT_FALSE(menuUnderTheMessage);

    for (int tries = 0; tries < 100 && !QApplication::activePopupWidget(); ++tries)
        QTest::qWait(10);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the click opened the menu once the message closed";
    QApplication::activePopupWidget()->close();
}

}  // namespace
