#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>
#include <thread>

#include "app/about_dialog.h"
#include "app/catch_and_log.h"
#include "app/version.h"
#include "app_test_support.h"
#include "platform/qt/wait_cursor.h"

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
