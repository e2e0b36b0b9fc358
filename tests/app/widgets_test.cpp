/*
 * Tests of the program's Qt helpers: the wait cursor of a busy scope, the cursor over modal
 * windows, message and question boxes and their owners, the About dialog, the resting caret and
 * text fitted to lines. Most tests that open a modal window first queue a QTimer::singleShot(0,
 * ...) and then call the blocking exec or box function. The queued lambda runs inside that
 * window's own event loop, where it reads QApplication::activeModalWidget(), records what it sees
 * and closes the window so the blocking call returns. Flags the lambda sets start at the opposite
 * of their expected value, so a lambda that never ran fails the checks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/about_dialog.h"
#include "app/catch_and_log.h"
#include "app/version.h"
#include "app_test_support.h"
#include "platform/qt/caret_rest.h"
#include "platform/qt/message_box.h"
#include "platform/qt/text_fit.h"
#include "platform/qt/wait_cursor.h"
#include "testsupport/param_name.h"

namespace {

// True only when an override cursor is set and its shape is the wait cursor; with no override
// cursor at all it is false.
bool WaitCursorShown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

TEST(WaitCursorTest, ShowsForTheScopeAlsoWhenItIsLeftByAThrow) {
    ASSERT_FALSE(WaitCursorShown());
    {
        platform::WaitCursor outer;
        EXPECT_TRUE(WaitCursorShown());
        // The inner scope is left by a throw while the outer one is still open, so the inner
        // scope's release must undo only its own part and leave the outer wait cursor showing.
        try {
            platform::WaitCursor inner;
            throw std::runtime_error("x");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(WaitCursorShown());
    }
    EXPECT_FALSE(WaitCursorShown());

    // A block on another thread leaves the cursor alone.
    std::thread other([] { platform::WaitCursor cursor; });
    // Joined before the check so the other thread's scope has fully ended; the override cursor
    // must still be null, so a WaitCursor built off the GUI thread changes nothing.
    other.join();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WaitCursorTest, ACatchAndLogBlockShowsItWhileItsBodyRuns) {
    apptest::UserFolders folders;
    apptest::BoxRecorder boxes;
    bool shownInside = false;
    // The body throws a std::wstring that CatchAndLog must catch, or the test would end here; the
    // cursor is read inside the body, while the block is busy.
    CatchAndLog(L"Busy", [&] {
        shownInside = WaitCursorShown();
        throw std::wstring(L"failed");
    });
    EXPECT_TRUE(shownInside);
    // Once CatchAndLog has returned, also after a failure, no wait cursor is left behind.
    EXPECT_FALSE(WaitCursorShown());
}

// The cursor while a modal window is open inside a busy scope: the normal one over the window,
// the wait cursor again once it is closed, and again inside a busy scope begun in the window.
struct ModalCase {
    const char* name;
    std::function<void()> open;  // opens one modal window and returns when it is closed
};

class CursorOverModalTest : public ::testing::TestWithParam<ModalCase> {};

TEST_P(CursorOverModalTest, TheNormalCursorShowsWhileTheWindowIsOpen) {
    apptest::UserFolders folders;
    bool seen = false, waitOverWindow = true, waitInsideInnerScope = false, waitAfterInnerScope = true;
    bool waitAfterClose = false;
    // The whole case runs in a busy block, so the wait cursor is on when open() is called and the
    // normal cursor over the window is set by the modal window alone.
    CatchAndLog(L"Busy", [&] {
        QTimer::singleShot(0, [&] {
            QWidget* window = QApplication::activeModalWidget();
            ASSERT_NE(window, nullptr);
            seen = true;
            waitOverWindow = WaitCursorShown();
            {
                // A scope begun inside the window brings the wait cursor back, and leaving it must
                // restore the normal cursor over the still open window, not the outer busy state.
                platform::WaitCursor inner;  // a command of the window itself
                waitInsideInnerScope = WaitCursorShown();
            }
            waitAfterInnerScope = WaitCursorShown();
            // Closing the window ends its event loop, so GetParam().open() returns and the outer
            // busy cursor must show again.
            window->close();
        });
        GetParam().open();
        waitAfterClose = WaitCursorShown();
    });
    EXPECT_TRUE(seen);
    EXPECT_FALSE(waitOverWindow);
    EXPECT_TRUE(waitInsideInnerScope);
    EXPECT_FALSE(waitAfterInnerScope);
    EXPECT_TRUE(waitAfterClose);
    EXPECT_FALSE(WaitCursorShown());
}

// Each case blocks in its own modal loop. This test has no BoxRecorder, so the real error and
// question boxes open and the queued lambda closes them. FailureOfANestedBlock opens the box that
// an inner CatchAndLog shows for its failure.
INSTANTIATE_TEST_SUITE_P(
    Windows, CursorOverModalTest,
    ::testing::Values(
        ModalCase{"Dialog", [] { QDialog dialog; dialog.exec(); }},
        ModalCase{"About", [] { CAboutDlg dialog; dialog.exec(); }},
        ModalCase{"ErrorBox", [] { platform::ShowMessageBox(platform::BoxIcon::Error, L"", L"Failed"); }},
        ModalCase{"Question",
                  [] {
                      platform::AskMessageBox(nullptr, platform::BoxIcon::Question, L"", L"Sure?",
                                              platform::BoxButtons::YesNo, platform::BoxAnswer::Yes);
                  }},
        ModalCase{"FailureOfANestedBlock", [] { CatchAndLog(L"Inner", [] { throw std::wstring(L"failed"); }); }},
        ModalCase{"FileDialog",
                  [] {
                      QFileDialog dialog;
                      dialog.setOption(QFileDialog::DontUseNativeDialog);
                      dialog.exec();
                  }}),
    [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

TEST(CursorOverModalTest, AWindowDeletedWhileOpenGivesTheWaitCursorBack) {
    platform::WaitCursor busy;
    auto* dialog = new QDialog;
    dialog->setModal(true);
    dialog->show();
    EXPECT_FALSE(WaitCursorShown());
    // The dialog is deleted while open, without being closed first, and the outer busy cursor must
    // still come back.
    delete dialog;
    EXPECT_TRUE(WaitCursorShown());
}

// A box over its owner: modal, its parent the owner's window, centred on it. A box given no
// owner belongs to the modal dialog open at the time, and to nothing when none is.
struct OwnerCase {
    const char* name;
    bool passOwner;
    bool insideModalDialog;
    bool owned;
};

class BoxOwnerTest : public ::testing::TestWithParam<OwnerCase> {};

// With insideModalDialog the box is opened from a timer inside dialog.exec(), so the dialog is the
// active modal window at that moment, and dialog.accept() afterwards ends that exec. Otherwise the
// dialog is only shown, not modal, so a box with no owner gets no parent.
TEST_P(BoxOwnerTest, TheBoxOpensModalAndCentredOverItsOwner) {
    const OwnerCase& c = GetParam();
    QDialog dialog;
    dialog.setGeometry(40, 60, 520, 420);
    auto* inner = new QPushButton(QStringLiteral("Save"), &dialog);
    QWidget* parent = &dialog;  // overwritten by what the box has
    bool modal = false, seen = false;
    QPoint centre;
    const auto showBox = [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            parent = box->parentWidget();
            modal = box->isModal();
            // The box's centre is compared below with the dialog's frame centre within a Manhattan
            // distance of 4 pixels: an offset of (3, 1) gives 4 and passes, (3, 2) gives 5 and
            // fails.
            centre = box->frameGeometry().center();
            box->accept();
        });
        // When an owner is passed it is the Save button, yet the expected parent is the dialog, so
        // the box takes the owner's window as its parent.
        platform::ShowMessageBox(c.passOwner ? inner : nullptr, platform::BoxIcon::Information, L"", L"Refused.");
    };
    if (c.insideModalDialog) {
        QTimer::singleShot(0, [&] {
            showBox();
            dialog.accept();
        });
        dialog.exec();
    } else {
        dialog.show();
        showBox();
    }
    ASSERT_TRUE(seen);
    EXPECT_TRUE(modal);
    EXPECT_EQ(parent, c.owned ? &dialog : nullptr);
    if (c.owned) {
        const QPoint off = centre - dialog.frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 4) << off.x() << "," << off.y();
    }
}

// Only the last row expects no parent: no owner was given and no modal dialog is open.
INSTANTIATE_TEST_SUITE_P(
    Owners, BoxOwnerTest,
    ::testing::Values(OwnerCase{"AControlOfTheDialog", true, false, true},
                      OwnerCase{"AControlOfTheModalDialog", true, true, true},
                      OwnerCase{"NoneWhileAModalDialogIsOpen", false, true, true},
                      OwnerCase{"NoneAndNoModalDialog", false, false, false}),
    [](const ::testing::TestParamInfo<OwnerCase>& info) { return std::string(info.param.name); });

TEST(AboutBoxTest, ShowsTheNameAndVersionAndCloses) {
    EXPECT_EQ(GetProgramVersion(), L"2.1.0.15");
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About hourGlint"));
    auto* version = dialog.findChild<QLabel*>(QStringLiteral("versionLabel"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version 2.1.0.15"));
    auto* maker = dialog.findChild<QLabel*>(QStringLiteral("makerLink"));
    ASSERT_NE(maker, nullptr);
    EXPECT_TRUE(maker->text().contains(QStringLiteral(">hourGlint</a>")));
    EXPECT_TRUE(maker->openExternalLinks());
    auto* freshBooks = dialog.findChild<QLabel*>(QStringLiteral("freshBooksLink"));
    ASSERT_NE(freshBooks, nullptr);
    EXPECT_TRUE(freshBooks->text().contains(QString::fromLatin1(CAboutDlg::FreshBooksSite())));

    auto* close = dialog.findChild<QPushButton*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    // Run it modally and press Close from inside its loop.
    QTimer::singleShot(0, close, &QPushButton::click);
    // The Close button ends the modal loop with Rejected, and the dialog is hidden afterwards.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}


// The real question boxes: the set's buttons in order, the one pressed comes back, and Escape
// gives the refusing button.
struct AskCase {
    platform::BoxButtons buttons;
    std::vector<QString> texts;
    QString press;  // empty: Escape
    platform::BoxAnswer expected;
};

class AskBoxTest : public ::testing::TestWithParam<AskCase> {};

TEST_P(AskBoxTest, ReturnsTheButtonPressed) {
    const AskCase& c = GetParam();
    QWidget owner;
    std::vector<QString> seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &owner);
        // The button texts keep their & mnemonic markers, as in the cases' texts.
        for (QAbstractButton* button : box->buttons())
            seen.push_back(button->text());
        if (c.press.isEmpty()) {
            // reject() takes the place of Escape; the expected answer is then the refusing button,
            // No for YesNo and Cancel for YesNoCancel.
            box->reject();
            return;
        }
        // The button is found by its exact text, marker included, so "&No" matches but "No" would
        // click nothing and leave the box open.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == c.press)
                button->click();
    });
    const platform::BoxAnswer answer = platform::AskMessageBox(&owner, platform::BoxIcon::Question, L"hourGlint",
                                                               L"Go on?", c.buttons, platform::BoxAnswer::Yes);
    EXPECT_EQ(answer, c.expected);
    // Both lists are sorted before they are compared, so this check covers which buttons the box
    // has but not their order.
    std::sort(seen.begin(), seen.end());
    std::vector<QString> expectedTexts = c.texts;
    std::sort(expectedTexts.begin(), expectedTexts.end());
    EXPECT_EQ(seen, expectedTexts);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, AskBoxTest,
    ::testing::Values(
        AskCase{platform::BoxButtons::YesNo, {"&Yes", "&No"}, "&No", platform::BoxAnswer::No},
        AskCase{platform::BoxButtons::YesNo, {"&Yes", "&No"}, "", platform::BoxAnswer::No},
        AskCase{platform::BoxButtons::YesNoCancel, {"&Yes", "&No", "Cancel"}, "&Yes", platform::BoxAnswer::Yes},
        AskCase{platform::BoxButtons::YesNoCancel, {"&Yes", "&No", "Cancel"}, "", platform::BoxAnswer::Cancel},
        AskCase{platform::BoxButtons::CancelTryContinue, {"Cancel", "&Try Again", "&Continue"}, "&Try Again",
                platform::BoxAnswer::TryAgain},
        AskCase{platform::BoxButtons::CancelTryContinue, {"Cancel", "&Try Again", "&Continue"}, "&Continue",
                platform::BoxAnswer::Continue},
        AskCase{platform::BoxButtons::OkCancel, {"OK", "Cancel"}, "OK", platform::BoxAnswer::Ok}),
    [](const auto& info) {
        // The name is built from the case index and the pressed text without its marker, or
        // "closed" for Escape; index 2 pressing "&Yes" gives ParamName(2, L"Yes").
        const QString press = QString(info.param.press).remove('&');
        return testsupport::ParamName(info.index, press.isEmpty() ? L"closed" : press.toStdWString());
    });

TEST(AskBoxTest, AQuestionFromAnotherThreadIsRefused) {
    // Both start as Yes, so an unchanged value fails: the YesNo question must come back No and the
    // three-button one Cancel, even though their defaults are Yes and TryAgain.
    platform::BoxAnswer yesNo = platform::BoxAnswer::Yes, three = platform::BoxAnswer::Yes;
    std::thread other([&] {
        yesNo = platform::AskMessageBox(nullptr, platform::BoxIcon::Question, L"", L"Sure?",
                                        platform::BoxButtons::YesNo, platform::BoxAnswer::Yes);
        three = platform::AskMessageBox(nullptr, platform::BoxIcon::Question, L"", L"Sure?",
                                        platform::BoxButtons::CancelTryContinue, platform::BoxAnswer::TryAgain);
    });
    other.join();
    EXPECT_EQ(yesNo, platform::BoxAnswer::No);
    EXPECT_EQ(three, platform::BoxAnswer::Cancel);
}

TEST(AskBoxTest, TheRecorderAnswersInOrderThenRefuses) {
    apptest::BoxRecorder boxes;
    // One answer is queued. The first question takes TryAgain and the second, finding the queue
    // empty, gets No, and the recorder keeps the buttons and the answer of each box.
    boxes.Answer({platform::BoxAnswer::TryAgain});
    EXPECT_EQ(platform::AskMessageBox(nullptr, platform::BoxIcon::Warning, L"", L"Failed",
                                      platform::BoxButtons::CancelTryContinue, platform::BoxAnswer::TryAgain),
              platform::BoxAnswer::TryAgain);
    EXPECT_EQ(platform::AskMessageBox(nullptr, platform::BoxIcon::Question, L"", L"Reset?",
                                      platform::BoxButtons::YesNo, platform::BoxAnswer::Yes),
              platform::BoxAnswer::No);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(boxes.Boxes()[1].answer, platform::BoxAnswer::No);
}

// The caret of the focused field: blinking at first, shown steadily once there was no input for
// the rest period, blinking again after a key press, and blinking as before once the object goes.
struct CaretField {
    const char* name;
    std::function<QWidget*(QWidget& parent)> make;  // the field
    std::function<QWidget*(QWidget& field)> painted;  // the widget that draws its caret
};

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    // The filter goes on the widget that paints the caret; for QPlainTextEdit that is its
    // viewport, as the cases' painted functions choose.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count() const { return count_; }
    // qWait runs the event loop meanwhile, so the count covers exactly the paints delivered during
    // those milliseconds.
    int During(int ms) {
        const int before = count_;
        QTest::qWait(ms);
        return count_ - before;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Adds 1 for each paint event; calling the base filter passes every event on unchanged.
        count_ += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }

private:
    int count_ = 0;
};

class CaretRestTest : public ::testing::TestWithParam<CaretField> {};

TEST_P(CaretRestTest, TheCaretStopsBlinkingWithoutInputAndBlinksAgainOnAKey) {
    // The flash time is saved and set to 200 ms so that a 400 ms span sees at least two repaints
    // while the caret blinks; it is restored at the very end.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(200);
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QWidget* field = GetParam().make(window);
        layout->addWidget(field);
        PaintCounter paints(GetParam().painted(*field));
        // The rest period is 600 ms; the tests below poll Resting() for up to 2000 ms, well beyond
        // it.
        platform::CaretRest rest(std::chrono::milliseconds(600));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));

        EXPECT_GE(paints.During(400), 2) << "the caret blinks while the user works";
        EXPECT_FALSE(rest.Resting());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rest.Resting(); }, 2000));
        // A short settle after the rest begins, so a repaint already under way is not counted in
        // the quiet span.
        QTest::qWait(100);
        EXPECT_EQ(paints.During(600), 0) << "a resting caret is not redrawn";
        EXPECT_TRUE(field->hasFocus());

        // A Shift press that types nothing still counts as input and ends the rest.
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QApplication::sendEvent(field, &shift);
        EXPECT_FALSE(rest.Resting());
        // While blinking again, the application's flash time reads 200 as set by the test.
        EXPECT_EQ(QApplication::cursorFlashTime(), 200);
        EXPECT_GE(paints.During(400), 2) << "a key sets the caret blinking again";

        ASSERT_TRUE(QTest::qWaitFor([&] { return rest.Resting(); }, 2000));
    }
    // The rest object was destroyed while resting, and the flash time is back to 200 rather than
    // left at a resting value.
    EXPECT_EQ(QApplication::cursorFlashTime(), 200) << "the caret blinks as before once the object goes";
    QApplication::setCursorFlashTime(flashTime);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CaretRestTest,
    ::testing::Values(
        CaretField{"LineEdit", [](QWidget& parent) -> QWidget* { return new QLineEdit(QStringLiteral("notes"), &parent); },
                   [](QWidget& field) { return &field; }},
        CaretField{"PlainTextEdit",
                   [](QWidget& parent) -> QWidget* { return new QPlainTextEdit(QStringLiteral("notes"), &parent); },
                   [](QWidget& field) { return static_cast<QPlainTextEdit&>(field).viewport(); }}),
    [](const ::testing::TestParamInfo<CaretField>& info) { return std::string(info.param.name); });

// A name fitted to a window's lines: whole when it fits, else wrapped, and beyond the lines it may
// take, its middle gives way; its beginning and its end stay, and no line is wider than asked.
TEST(FitTextTest, TextsKeepTheirBeginningAndEndWithinTheLinesGiven) {
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    // Both long texts end in " - 01:15:00 (running)". words has spaces to wrap at throughout,
    // while unbroken has none before that ending, so its lines must be broken inside the word.
    const QString words = QStringLiteral("Northern Lights Regional Cooperative ").repeated(6) + "- 01:15:00 (running)";
    const QString unbroken = QStringLiteral("NorthernLightsRegional").repeated(8) + " - 01:15:00 (running)";
    // Characters outside the basic plane, two code units each, never cut in half.
    const QString wide = QString::fromUtf8("\xF0\x9F\x93\x85").repeated(150) + " - 01:15:00 (running)";
    const struct {
        const char* what;
        QString text;
        int maxLines;
        bool shortened;
    } cases[] = {
        {"fits", QStringLiteral("Website - Design - 01:15:00 (running)"), 1, false},
        {"wraps between words", words, 10, false},
        {"gives up its middle", words, 2, true},
        {"an unbroken word", unbroken, 2, true},
        {"characters of two units", wide, 2, true},
    };
    const int width = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString fitted = platform::FitTextInLines(c.text, font, width, c.maxLines);
        // Lines are separated by '\n' in the fitted text, so the line count and the width of each
        // line can be checked one by one.
        const QStringList lines = fitted.split('\n');
        EXPECT_LE(lines.size(), c.maxLines);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        // U+2026 is the ellipsis, and it is present exactly when the middle was given up.
        EXPECT_EQ(fitted.contains(QChar(0x2026)), c.shortened) << fitted.toStdString();
        const QString joined = QString(fitted).remove('\n');
        // The first 8 characters must open the text once breaks are removed. For the end, breaks
        // become spaces, because a wrap may fall on the space before "- 01:15:00".
        EXPECT_TRUE(joined.startsWith(c.text.left(8))) << fitted.toStdString();
        EXPECT_TRUE(QString(fitted).replace('\n', ' ').endsWith("- 01:15:00 (running)")) << fitted.toStdString();
        // Each high surrogate must be followed by a low one and each low one preceded by a high
        // one, so no pair is split by a wrap or by the shortening.
        for (qsizetype i = 0; i < fitted.size(); ++i)
            if (fitted.at(i).isHighSurrogate())
                EXPECT_TRUE(i + 1 < fitted.size() && fitted.at(i + 1).isLowSurrogate()) << i;
            else if (fitted.at(i).isLowSurrogate())
                EXPECT_TRUE(i > 0 && fitted.at(i - 1).isHighSurrogate()) << i;
    }
}

}  // namespace
