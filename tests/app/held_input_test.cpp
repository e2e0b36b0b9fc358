// The input that a timer window's wait held back, handed over while the window is still disabled:
// what reaches the waiting window is dropped, and so is a click on another timer window; a click
// on the tray opens its menu but the keys typed after it do not act in that menu, and a question
// that opens meanwhile answers its user. Global hotkeys are dropped for as long as any wait holds
// the input, and act again once it is over, however it ended: here the hand-over and a dialog's
// wait; the log's own wait is tried on a real log (LogsWaitTest in tests/timer/timer_log_test.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "during_a_wait.h"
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

// A dialog's work on FreshBooks, held until it is let go.
struct Gate {
    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

// A sign-in dialog that waits on its work (WaitInDialog) until `inside`, run from the wait's event
// loop, is over; then the work answers or the user cancels.
void WaitInADialog(bool answered, const std::function<void()>& inside, std::function<void()> undo = {}) {
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto gate = std::make_shared<Gate>();
    // The work ends with the test, also when `inside` threw.
    const struct Opened {
        ~Opened() { gate->Open(); }
        std::shared_ptr<Gate> gate;
    } atTheEnd{gate};
    QMetaObject::invokeMethod(
        &dialog,
        [&] {
            inside();
            if (answered)
                gate->Open();
            else
                dialog.reject();
        },
        Qt::QueuedConnection);
    const platform::DialogWaitEnd end =
        platform::WaitInDialog(&dialog, cancel, [gate] { gate->Wait(); }, std::move(undo));
    EXPECT_EQ(end, answered ? platform::DialogWaitEnd::Answered : platform::DialogWaitEnd::Cancelled);
}

// A wait that holds the input, with `inside` run from its event loop.
struct Wait {
    const char* name;
    std::function<void(const std::function<void()>& inside)> run;
};

void PrintTo(const Wait& w, std::ostream* out) { *out << w.name; }

const Wait kWaits[] = {
    {"TheHandOver",
     [](const std::function<void()>& inside) {
         WaitingWindow waiting;
         HandOver(waiting, inside);
     }},
    {"ADialogsWaitAnswered", [](const std::function<void()>& inside) { WaitInADialog(true, inside); }},
    {"ADialogsWaitCancelled", [](const std::function<void()>& inside) { WaitInADialog(false, inside); }},
};

using apptest::During;

class HotkeysDuringWaitsTest : public ::testing::TestWithParam<std::tuple<Wait, During>> {};

// Hotkeys are dropped for the whole wait, whatever comes from inside its event loop, and act
// again once it is over, also when an exception ended it (apptest::ExpectHeldForTheWaitOnly). The
// log's wait has the same rows on a real log, in its own wait (LogsWaitTest in
// tests/timer/timer_log_test.cpp).
TEST_P(HotkeysDuringWaitsTest, AreDroppedForTheWholeWaitAndActAfterIt) {
    const auto& [wait, during] = GetParam();
    apptest::Inside inside;
    bool thrown = false;
    try {
        wait.run([&, during = during] { apptest::Tick(during, inside); });
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    EXPECT_EQ(platform::DialogWaitsRunningAfter(std::chrono::seconds(20)), 0);

    EXPECT_EQ(thrown, during == During::AnException);
    apptest::ExpectHeldForTheWaitOnly(during, inside);
}

std::string NameOf(const ::testing::TestParamInfo<std::tuple<Wait, During>>& info) {
    static const char* const kDuring[] = {"", "ThenAnException", "WithAQuestion"};
    return std::string(std::get<0>(info.param).name) + kDuring[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Waits, HotkeysDuringWaitsTest,
                         ::testing::Combine(::testing::ValuesIn(kWaits),
                                            ::testing::Values(During::Nothing, During::AnException,
                                                              During::AQuestion)),
                         NameOf);

// An exception out of a dialog's wait gives its work up, as the end of the program does: the work,
// answering after it, takes back what it set up.
TEST(HeldInputTest, AWorkThatAnswersAfterAnExceptionEndedItsWaitTakesItselfBack) {
    auto undone = std::make_shared<std::atomic<bool>>(false);
    EXPECT_THROW(WaitInADialog(
                     true, [] { throw std::runtime_error("a tick failed"); }, [undone] { *undone = true; }),
                 std::runtime_error);
    EXPECT_EQ(platform::DialogWaitsRunningAfter(std::chrono::seconds(20)), 0);
    EXPECT_TRUE(*undone) << "what the work set up stays, with nobody waiting for it";
}

}  // namespace
