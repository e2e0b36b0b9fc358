// The "Go to" page and the settings dialog on the real libstowkeeper.so: a database file of each
// test's own in a temporary data folder, the account "acme" stored and connected online to the
// local FreshBooks service. Also writes the screenshots of the four pages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/library_binding.h"
#include "app/settings.h"
#include "app/timer_hooks.h"
#include "dialogs/options_dialog.h"
#include "platform/paths.h"
#include "settings_dialog_test_support.h"
#include "dialogs/settings_page_links_model.h"
#include "platform/qt/registry.h"
#include "own_store_database.h"

namespace {

namespace fs = std::filesystem;
using Links = std::map<long, std::pair<std::wstring, std::wstring>>;

// The account name and token that SetUp stores and then connects the manager with. Every link in
// these tests is added under this account.
const std::wstring kAccount = L"acme";
const std::wstring kToken = L"tok-acme-1234";

using settingstest::Find;

// Gives each test its own database through OwnStoreFixture, with one stored and connected account
// and the "Go to" menu switched on. It also counts how often the menus loader runs, so a test can
// tell which saves asked for the menus to be rebuilt.
class LinksStoreTest : public apptest::OwnStoreFixture {
protected:
    LinksStoreTest() : OwnStoreFixture("dialogs-links") {
        // The settings folder is the process's: the log path of an earlier test named its own folder.
        platform::DeleteRegistryValue(L"LogFilePath", kSettingsKey);
        // The loader only bumps menuLoads. The destructor replaces it with an empty function, so
        // no later test calls into a destroyed fixture.
        SetGotoMenusLoader([this] { ++menuLoads; });
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnStoreFixture::SetUp());
        // A zero from RememberLogin counts as failure. The account id is then looked up by
        // provider and name. A zero id also stops the test, because every link below is added
        // under that id.
        ASSERT_NE(store.RememberLogin(0, 0, L"freshbooks", kAccount, kToken, L"", L"acme", true, false, false), 0);
        accountId = store.GetAccountId(L"freshbooks", kAccount);
        ASSERT_NE(accountId, 0);
        // Connects the manager that COptionsDlg and GotoLinksModel are built from, using the same
        // account and token as the stored login.
        manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
        // Every test starts with the menu shown. A save that stores false can then be seen through
        // GetShowGotoMenu.
        SetShowGotoMenu(true);
    }

    ~LinksStoreTest() override { SetGotoMenusLoader({}); }

    // Reads back each stored link of the account as id to (name, link). The map is ordered by id,
    // so the tests take begin() as the oldest link and rbegin() as the newest.
    Links Stored() {
        Links links;
        StowkeeperMap ids(store);
        store.GetAllGotoLinks(accountId, &ids);
        for (const auto& [id, name] : ids.Get()) {
            std::wstring storedName, link;
            store.GetGotoLinkInfo(id, storedName, link);
            links[id] = {storedName, link};
        }
        return links;
    }

    // Adds "Link 1" to "Link n" with the addresses example.com/1 to example.com/n, in that order,
    // so row k of the page shows "Link k".
    void AddLinks(int count) {
        for (int n = 1; n <= count; ++n)
            store.AddGotoLinkInfo(accountId, L"Link " + std::to_wstring(n), L"https://example.com/" + std::to_wstring(n));
    }

    // Type sets a line edit's text directly, without key events; Text reads it back. Both fail the
    // expectation inside Find when no child has that object name.
    static void Type(QWidget* dialog, const char* name, const QString& text) { Find<QLineEdit>(dialog, name)->setText(text); }
    static QString Text(QWidget* dialog, const char* name) { return Find<QLineEdit>(dialog, name)->text(); }

    long accountId = 0;
    int menuLoads = 0;
};

// The first Apply adds row 3 and gives the row its stored id. The second Apply therefore has
// nothing new to add, so the new link is stored once. The rows then close up: the new link moves
// to row 2, after the older link, and row 3 is left blank.
TEST_F(LinksStoreTest, ApplyTwiceAddsANewLinkOnceAndTheRowsCloseUp) {
    AddLinks(1);
    COptionsDlg dialog(manager);
    dialog.show();
    EXPECT_EQ(Text(&dialog, "linkName1"), QStringLiteral("Link 1"));
    Type(&dialog, "linkName3", QStringLiteral("Invoices"));
    Type(&dialog, "linkAddress3", QStringLiteral("https://acme.example/invoices"));

    QPushButton* apply = Find<QPushButton>(&dialog, "applyButton");
    apply->click();
    apply->click();
    const Links stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.rbegin()->second, std::make_pair(std::wstring(L"Invoices"), std::wstring(L"https://acme.example/invoices")));
    EXPECT_EQ(Text(&dialog, "linkName2"), QStringLiteral("Invoices"));  // after the older one
    EXPECT_EQ(Text(&dialog, "linkName3"), QString());
    // One menus reload for each Apply, two in all.
    EXPECT_EQ(menuLoads, 2);

    // OK hides the dialog without changing the stored links again, and no message box appears.
    Find<QPushButton>(&dialog, "okButton")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Stored(), stored);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The page has only five rows, linkName1 to linkName5. With seven stored links, renaming row 1 and
// blanking row 2 must change those two links only.
TEST_F(LinksStoreTest, LinksBeyondTheFifthAreNeitherShownNorTouched) {
    AddLinks(7);
    const Links before = Stored();
    // The id of the sixth link in id order. The dialog should show it in row 5 once row 2's link
    // is deleted.
    const long sixth = std::next(before.begin(), 5)->first;
    COptionsDlg dialog(manager);
    EXPECT_EQ(Text(&dialog, "linkName5"), QStringLiteral("Link 5"));
    Type(&dialog, "linkName1", QStringLiteral("First, renamed"));
    // Both fields of row 2 are blanked, which is a delete. Blanking only one of them would be
    // refused as half a row.
    Type(&dialog, "linkName2", QString());
    Type(&dialog, "linkAddress2", QString());
    Find<QPushButton>(&dialog, "applyButton")->click();

    // Expected store: the first link renamed, the second erased, links 3 to 7 unchanged.
    Links expected = before;
    expected.begin()->second.first = L"First, renamed";
    expected.erase(std::next(expected.begin()));
    EXPECT_EQ(Stored(), expected);
    // The rows close up: the sixth link moves into view; the seventh stays out of it.
    EXPECT_EQ(Text(&dialog, "linkName2"), QStringLiteral("Link 3"));
    EXPECT_EQ(Text(&dialog, "linkName5"), QString::fromStdWString(before.at(sixth).first));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Save writes the rows in order. Rows 0 to 2 are written, then row 3's name, one character over
// kLinkNameMax, is refused by the store, so row 4 is never written. After fixing row 3, a second
// Save must add rows 3 and 4 and must not add row 2 again.
TEST_F(LinksStoreTest, AfterAWriteFailsPartWayTheTypedRowsStaySoARetryAddsNoDuplicate) {
    AddLinks(2);
    GotoLinksModel model(manager);
    model.Load();
    // Load fills rows 0 and 1 with Link 1 and Link 2 in id order; rows 2 to 4 are empty.
    const long kept = model.rows[0].id;
    const long gone = model.rows[1].id;
    model.rows[0].name = L"Renamed";                              // edited
    model.rows[1].name.clear();                                   // deleted
    model.rows[1].link.clear();
    model.rows[2] = {0, L"First", L"https://one.example"};        // added
    const LinkRow refused{0, std::wstring(kLinkNameMax + 1, L'n'), L"https://two.example"};  // the store refuses it
    model.rows[3] = refused;
    model.rows[4] = {0, L"Not reached", L"https://three.example"};
    // The menu switch goes out with the same Save. The checks below show it is stored only when
    // the whole Save succeeds, and only then are the menus reloaded.
    model.showMenu = false;
    EXPECT_FALSE(model.Save());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::BoxIcon::Error);
    EXPECT_TRUE(GetShowGotoMenu());  // not written after a failure
    EXPECT_EQ(menuLoads, 0);
    const Links stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_FALSE(stored.contains(gone));
    // The largest stored id is taken as row 2's new link. It must differ from the edited link's
    // id.
    const long added = stored.rbegin()->first;
    EXPECT_NE(added, kept);

    // The rows hold what the user typed; the written ones carry the store's ids.
    EXPECT_EQ(model.rows[0], (LinkRow{kept, L"Renamed", L"https://example.com/1"}));
    // After its delete was written, the deleted row is reset to an empty LinkRow with id 0.
    EXPECT_EQ(model.rows[1], LinkRow{});
    EXPECT_EQ(model.rows[2], (LinkRow{added, L"First", L"https://one.example"}));
    EXPECT_EQ(model.rows[3], refused);
    EXPECT_EQ(model.rows[4], (LinkRow{0, L"Not reached", L"https://three.example"}));

    // Now row 2 carries the store's id, so this Save edits it rather than adding it again. The
    // expected count is 4: the edited link, the added link, "Second" and "Not reached".
    model.rows[3].name = L"Second";
    EXPECT_TRUE(model.Save());
    const Links after = Stored();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after.at(kept).first, L"Renamed");
    EXPECT_EQ(after.at(added).first, L"First");
    EXPECT_EQ(std::next(after.begin(), 2)->second.first, L"Second");
    EXPECT_EQ(std::next(after.begin(), 3)->second.first, L"Not reached");
    EXPECT_FALSE(GetShowGotoMenu());
    // Only the successful Save reloads the menus, once.
    EXPECT_EQ(menuLoads, 1);
}

// OK saves the pages one after another. The notes page writes its template first. The "Go to" page
// then refuses half-filled row 4 and writes nothing: the menu box stays stored as true and link 1
// keeps its name. The dialog stays open.
TEST_F(LinksStoreTest, AGoToPageThatRefusesEndsTheChainAfterTheOtherPagesWrote) {
    AddLinks(1);
    SetNotesFormat(L"[[NOTES]]");
    COptionsDlg dialog(manager);
    dialog.show();
    Find<QPlainTextEdit>(&dialog, "notesTemplate")->setPlainText(QStringLiteral("Note: [[NOTES]]"));
    Find<QCheckBox>(&dialog, "showGotoMenu")->setChecked(false);
    Type(&dialog, "linkName1", QStringLiteral("Renamed"));
    Type(&dialog, "linkName4", QStringLiteral("Half a row"));
    Find<QPushButton>(&dialog, "okButton")->click();

    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(GetNotesFormat(), L"Note: [[NOTES]]");
    EXPECT_TRUE(GetShowGotoMenu());
    EXPECT_EQ(Stored().begin()->second.first, L"Link 1");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Either both Name and Link must be present or none.");
    // The box's owner is a widget inside the dialog, so the message belongs to the dialog's
    // window.
    ASSERT_NE(boxes.Boxes()[0].owner, nullptr);
    EXPECT_EQ(boxes.Boxes()[0].owner->window(), &dialog);
    EXPECT_EQ(Text(&dialog, "linkName4"), QStringLiteral("Half a row"));  // kept for the user to finish
}

// Gives every page content (two links, a second account, a log path in the test's data folder, a
// multi-line template), then saves each tab as a PNG.
TEST_F(LinksStoreTest, ScreenshotsOfTheFourPages) {
    store.AddGotoLinkInfo(accountId, L"Invoices", L"https://acme.freshbooks.example/invoices");
    store.AddGotoLinkInfo(accountId, L"Time report", L"https://acme.freshbooks.example/reports/time?range=this_month");
    store.RememberLogin(0, 0, L"freshbooks", L"bravo", L"tok-bravo-5678", L"", L"bravo", true, false, false);
    SetLogFilePath(platform::PathText(database_.Folder() / "hourGlint.log"));
    SetNotesFormat(L"[[START_DATE]] [[START_TIME]] - [[END_TIME]]\n[[NOTES]]");
    COptionsDlg dialog(manager);
    dialog.show();
    // A "screenshots" folder beside HG_TEST_BIN_DIR. create_directories leaves an existing folder
    // as it is.
    const fs::path folder = fs::path(HG_TEST_BIN_DIR).parent_path() / "screenshots";
    fs::create_directories(folder);
    auto* tabs = Find<QTabWidget>(&dialog, "pages");
    // One file name per tab, in tab order.
    const char* names[] = {"settings_general", "settings_notes", "settings_logging", "settings_goto"};
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        const fs::path file = folder / (std::string(names[page]) + ".png");
        // grab renders the whole dialog showing the current tab. save returns false when the PNG
        // cannot be written.
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(file.string())));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
