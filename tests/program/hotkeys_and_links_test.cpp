// Registering the five hotkey rows, and the "Go to" links on the real local store.
#include <gtest/gtest.h>

#include <QUrl>
#include <map>
#include <set>

#include "app/hotkey_settings.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "platform/desktop/global_hotkeys.h"
#include "platform/qt/desktop_open.h"
#include "program/hotkeys_and_links.h"
#include "program/timer_windows.h"
#include "own_store_fixture.h"

namespace program {
namespace {

using quillmere::ledgerWeave::TMR_HOTKEY;

// The display server's side of global hotkeys: who holds which shortcut.
class FakeDisplayHotkeys : public platform::GlobalHotkeys {
public:
    // When this is false the registry never calls Register, which is why the second test expects
    // an empty journal.
    bool Available() const override { return available; }
    // Each attempt is journaled as "+id " before the checks, so refusals show too. A key word
    // already held under any id, or listed in heldElsewhere, is refused; otherwise it is held
    // under this id. Example: row 2 repeats kCtrlAltK, which id 1 already holds, so "+3 " is
    // written and Refused is returned.
    platform::HotkeyResult Register(int id, std::uint32_t keyWord) override {
        journal += "+" + std::to_string(id) + " ";
        for (const auto& [other, key] : held)
            if (key == keyWord)
                return platform::HotkeyResult::Refused;
        if (heldElsewhere.count(keyWord))
            return platform::HotkeyResult::Refused;
        held[id] = keyWord;
        return platform::HotkeyResult::Registered;
    }
    // Writes "-id " and erases the id whether or not it was held, so the journal shows every
    // release the registry asks for.
    void Unregister(int id) override {
        journal += "-" + std::to_string(id) + " ";
        held.erase(id);
    }
    bool available = true;
    std::set<std::uint32_t> heldElsewhere;
    // Id to key word for each accepted registration; Register compares new key words against these
    // values.
    std::map<int, std::uint32_t> held;
    std::string journal;
};

// Only Key and Active differ between rows in these tests; the shortcut text is the same for all.
TMR_HOTKEY Row(std::uint32_t key, bool active) {
    TMR_HOTKEY row;
    row.Key = key;
    row.Active = active;
    row.Shortcut = L"Ctrl+Alt+?";
    return row;
}

// Three distinct key words; the tests rely only on whether two of them are equal.
constexpr std::uint32_t kCtrlAltK = 0x4B0003, kCtrlAltJ = 0x4A0003, kCtrlAlt1 = 0x310003;

TEST(HotkeyRegistryTest, ActiveRowsAreRegisteredAndRefusalsAreToldOncePerRow) {
    apptest::UserFolders folders;
    apptest::BoxRecorder boxes;
    SetHotkey(0, Row(kCtrlAltK, true));
    SetHotkey(1, Row(kCtrlAltJ, false));  // inactive: never registered
    SetHotkey(2, Row(kCtrlAltK, true));   // the same shortcut again: refused, presses go to row 0
    SetHotkey(3, Row(kCtrlAlt1, true));   // held by another program
    SetHotkey(4, Row(kCtrlAltJ, true));
    FakeDisplayHotkeys display;
    display.heldElsewhere = {kCtrlAlt1};
    HotkeyRegistry registry(display);
    registry.Load(true);
    // Ids are the row index plus one. Row 1 is inactive and is never tried, and rows 2 and 3 are
    // refused, so only ids 1 and 5 stay held.
    EXPECT_EQ(display.journal, "+1 +3 +4 +5 ");
    EXPECT_EQ(registry.RegisteredIds(), (std::vector<int>{1, 5}));
    // One warning box per refused row: rows 2 and 3 give two.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.text, L"Failed to register 'Start new timer' hotkey");
        EXPECT_EQ(box.icon, platform::BoxIcon::Warning);
        EXPECT_EQ(box.caption, L"hourGlint");
    }
    // RowFor returns the first active row with that key, which is row 0, even though row 2 has the
    // same key.
    ASSERT_TRUE(registry.RowFor(kCtrlAltK));
    EXPECT_EQ(registry.RowFor(kCtrlAltK), &registry.Rows()[0]);
    EXPECT_EQ(registry.RowFor(kCtrlAltJ), &registry.Rows()[4]) << "the inactive row 1 is skipped";

    // The settings change: everything registered is let go first, then the rows as they are now.
    SetHotkey(2, Row(kCtrlAltK, false));
    // With rows 2 and 3 now inactive, the reload should be refused nowhere.
    SetHotkey(3, Row(kCtrlAlt1, false));
    display.journal.clear();
    registry.Load(true);
    // Ids 1 and 5 are released before anything is registered again, and no new box appears because
    // nothing is refused.
    EXPECT_EQ(display.journal, "-1 -5 +1 +5 ");
    EXPECT_EQ(boxes.Boxes().size(), 2u);

    // No main window: a box, and nothing changes.
    display.journal.clear();
    // Without a main window the display is never called, the held keys stay as they were, and one
    // more box is shown.
    registry.Load(false);
    EXPECT_EQ(display.journal, "");
    EXPECT_EQ(boxes.Boxes().back().text, L"Failed to register 'Start new timer' hotkeys, main timer window missing");
}

TEST(HotkeyRegistryTest, WithoutGlobalHotkeysOneWarningAndTheRowsStayReadable) {
    apptest::UserFolders folders;
    apptest::BoxRecorder boxes;
    SetHotkey(0, Row(kCtrlAltK, true));
    SetHotkey(1, Row(kCtrlAltJ, true));
    FakeDisplayHotkeys display;
    display.available = false;
    HotkeyRegistry registry(display);
    // A second load adds no second warning: the unavailable case is told once.
    registry.Load(true);
    registry.Load(true);
    EXPECT_EQ(display.journal, "");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find(L"Wayland"), std::wstring::npos);
    // RowFor still finds the active row even though nothing was registered.
    EXPECT_TRUE(registry.RowFor(kCtrlAltJ));
}

class RecordingOpener : public platform::DesktopOpener {
public:
    // Records each address as text and reports success, so the test sees exactly which links
    // reached the desktop.
    bool Open(const QUrl& url) override {
        opened.push_back(url.toString().toStdString());
        return true;
    }
    std::vector<std::string> opened;
};

using GotoLinksTest = programtest::OwnStoreFixture;

TEST_F(GotoLinksTest, TheAccountsLinksInStoreOrderOpenAsWebAddressesOnly) {
    ASSERT_EQ(resident.Failure(), "");
    ASSERT_EQ(store.CheckDbVersion_HG(), 1);
    ASSERT_NE(RememberAcme(), 0);
    const long account = store.GetAccountId(L"freshbooks", L"acme");
    store.AddGotoLinkInfo(account, L"Invoices", L"https://acme.example.com/invoices");
    store.AddGotoLinkInfo(account, L"Wiki", L"http://wiki.example.com/start");
    store.AddGotoLinkInfo(account, L"Run me", L"file:///bin/sh");

    // Links load only while FreshBooks is connected and the Go to menu is on; the next two loads
    // test each condition.
    GotoLinks links(manager, store);
    links.Load();
    EXPECT_TRUE(links.Links().empty()) << "no FreshBooks connection: no links";

    manager.ConnectStoredLogin(L"acme");
    ASSERT_TRUE(manager.HasOnlineConnection());
    SetShowGotoMenu(false);
    links.Load();
    EXPECT_TRUE(links.Links().empty()) << "the Go to menu is off";
    SetShowGotoMenu(true);
    links.Load();
    // The file address is loaded with the others; it is refused only when opened.
    ASSERT_EQ(links.Links().size(), 3u);
    EXPECT_EQ(links.Links()[0].first, L"Invoices");
    EXPECT_EQ(links.Links()[1].first, L"Wiki");

    RecordingOpener opener;
    platform::ScopedDesktopOpener scope(opener);
    // Commands count from kGotoFirstCommand for link 0, so these three open Wiki, the file link
    // (refused with an Error box) and a link past the end, which opens nothing and shows no box.
    links.Open(kGotoFirstCommand + 1);
    links.Open(kGotoFirstCommand + 2);
    links.Open(kGotoFirstCommand + 3);  // no such link
    EXPECT_EQ(opener.opened, std::vector<std::string>{"http://wiki.example.com/start"});
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "the file address is refused with a message";
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::BoxIcon::Error);
}

// Twelve links of an account: the command of each link opens that link and no other.
TEST_F(GotoLinksTest, EachOfTwelveLinksOpensThroughItsOwnCommand) {
    ASSERT_EQ(resident.Failure(), "");
    ASSERT_EQ(store.CheckDbVersion_HG(), 1);
    ASSERT_NE(RememberAcme(), 0);
    const long account = store.GetAccountId(L"freshbooks", L"acme");
    constexpr std::size_t kLinks = 12;
    for (std::size_t n = 1; n <= kLinks; ++n)
        store.AddGotoLinkInfo(account, L"Link " + std::to_wstring(n), L"https://acme.example.com/" + std::to_wstring(n));
    manager.ConnectStoredLogin(L"acme");
    SetShowGotoMenu(true);
    GotoLinks links(manager, store);
    links.Load();
    ASSERT_EQ(links.Links().size(), kLinks);

    RecordingOpener opener;
    platform::ScopedDesktopOpener scope(opener);
    for (std::size_t n = 0; n < kLinks; ++n) {
        opener.opened.clear();
        // GotoCommand(n) gives the command of link n; each of the twelve must open only its own
        // address.
        links.Open(GotoCommand(n));
        EXPECT_EQ(opener.opened, std::vector<std::string>{"https://acme.example.com/" + std::to_string(n + 1)})
            << "link " << n + 1;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
}  // namespace program
