// The cursor over the program's modal windows opened from a tray command, which runs inside a
// busy block: the normal cursor while each window is open, the wait cursor again once it closes.
// The real dialogs under the offscreen platform, on the stand-in local store and the local
// FreshBooks service.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "browser/time_entries_browser_dlg.h"
#include "connection_fixture.h"
#include "dialogs/account_dialogs_widgets.h"
#include "dialogs/account_edit_token_dialog.h"
#include "dialogs/options_dialog.h"
#include "platform/paths.h"
#include "program/tray.h"
#include "sync/dialog/sync_dialog.h"

namespace program {
namespace {

bool WaitCursorShown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

QAction* FindCommand(QMenu& menu, int command) {
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindCommand(*sub, command))
                return found;
        } else if (action->data().toInt() == command) {
            return action;
        }
    }
    return nullptr;
}

struct TrayCase {
    const char* name;
    TrayCommand command;
    std::function<void(ConnectionManager&)> open;  // what the command opens, until it is closed
};

struct Seen {
    std::string window;
    bool waitCursor;
};

class BusyCursorTest : public apptest::ConnectionFixture, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(BusyCursorTest, TheNormalCursorShowsOverEveryModalWindowOfTheCommand) {
    const TrayCase& c = GetParam();
    Tray tray([] { return TrayMenuState{}; });
    // Each modal window met is looked at and closed; windows opened from it come after it.
    std::vector<Seen> seen;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        seen.push_back({window->metaObject()->className(), WaitCursorShown()});
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    });
    probe.start();
    bool ran = false, waitAfter = false;
    QObject::connect(&tray, &Tray::Command, [&](int command) {
        if (command != c.command)
            return;
        ran = true;
        c.open(manager);
        waitAfter = WaitCursorShown();
    });
    QAction* item = FindCommand(*tray.Menu(), c.command);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();

    EXPECT_TRUE(ran);
    ASSERT_FALSE(seen.empty());
    for (const Seen& window : seen)
        EXPECT_FALSE(window.waitCursor) << window.window;
    EXPECT_TRUE(waitAfter);  // the command goes on busy
    EXPECT_FALSE(WaitCursorShown());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BusyCursorTest,
    ::testing::Values(
        TrayCase{"Settings", kSettings, [](ConnectionManager& m) { COptionsDlg(m).exec(); }},
        TrayCase{"BrowseTimeEntries", kBrowseTimeEntries,
                 [](ConnectionManager& m) { CTimeEntriesBrowserDlg(m, [] { return 45357.5; }).exec(); }},
        TrayCase{"ExportSaveAs", kBrowseTimeEntries,
                 [](ConnectionManager&) {
                     testsupport::TempDir folder("cursor-export");
                     AskCsvSavePath(nullptr, platform::PathText(folder / "entries.csv"));
                 }},
        TrayCase{"Connect", kConnect, [](ConnectionManager& m) { WidgetAccountDialogs(m).ConnectPredefined(nullptr); }},
        TrayCase{"SetupNewAccount", kSetupNewAccount,
                 [](ConnectionManager& m) { WidgetAccountDialogs(m).RunSetupAccountWizard(nullptr); }},
        TrayCase{"EditToken", kConnect, [](ConnectionManager&) { CEditTokenDlg(L"acme", L"tok", 1, 1).exec(); }},
        TrayCase{"Synchronize", kOnline, [](ConnectionManager& m) { CSyncDlg(m, true, false).exec(); }},
        TrayCase{"About", kAbout, [](ConnectionManager&) { CAboutDlg().exec(); }}),
    [](const ::testing::TestParamInfo<TrayCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace program
