#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/about_dialog.h"
#include "app/catch_and_log.h"
#include "app/version.h"
#include "app_test_support.h"
#include "platform/qt/message_box.h"
#include "platform/qt/wait_cursor.h"
#include "testsupport/param_name.h"

namespace {

bool WaitCursorShown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

TEST(WaitCursorTest, ShowsForTheScopeAlsoWhenItIsLeftByAThrow) {
    ASSERT_FALSE(WaitCursorShown());
    {
        platform::WaitCursor outer;
        EXPECT_TRUE(WaitCursorShown());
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
    other.join();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WaitCursorTest, ACatchAndLogBlockShowsItWhileItsBodyRuns) {
    apptest::UserFolders folders;
    apptest::BoxRecorder boxes;
    bool shownInside = false;
    CatchAndLog(L"Busy", [&] {
        shownInside = WaitCursorShown();
        throw std::wstring(L"failed");
    });
    EXPECT_TRUE(shownInside);
    EXPECT_FALSE(WaitCursorShown());
}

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
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace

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
        for (QAbstractButton* button : box->buttons())
            seen.push_back(button->text());
        if (c.press.isEmpty()) {
            box->reject();
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == c.press)
                button->click();
    });
    const platform::BoxAnswer answer = platform::AskMessageBox(&owner, platform::BoxIcon::Question, L"hourGlint",
                                                               L"Go on?", c.buttons, platform::BoxAnswer::Yes);
    EXPECT_EQ(answer, c.expected);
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
        const QString press = QString(info.param.press).remove('&');
        return testsupport::ParamName(info.index, press.isEmpty() ? L"closed" : press.toStdWString());
    });

TEST(AskBoxTest, AQuestionFromAnotherThreadIsRefused) {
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
