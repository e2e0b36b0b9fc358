// The tray menu: its items as the program builds them, and the real icon and menu in a real
// tray host on a private X server (screenshots in the build folder's screenshots/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>

#include <fstream>
#include <map>
#include <thread>

#include "app_test_support.h"
#include "desktop_session.h"
#include "testsupport/temp_dir.h"
#include "program/tray.h"

namespace program {
namespace {

using desktoptest::Child;
using desktoptest::DesktopSession;

// The probe program that the desktop tests run as a child; it prints its menu and the icon's place
// as lines, which the tests read in order.
const std::string kProbe = std::string(HG_TEST_BIN_DIR) + "/hg_tray_probe";

// One leaf action of a menu, with its place given as a path: submenu titles joined by "/", for
// example "Accounts/Connect".
struct Item {
    QString path;
    bool enabled;
    bool checked;
    int id;
};

// Walks the menu depth first, in menu order, skipping separators and descending into each submenu
// with its title and "/" as the prefix. Texts are kept raw, so a literal "&" shows up doubled, as
// in "Build && test".
std::vector<Item> Items(QMenu& menu, const QString& path = {}) {
    std::vector<Item> items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu* sub = action->menu()) {
            auto inner = Items(*sub, path + action->text() + "/");
            items.insert(items.end(), inner.begin(), inner.end());
        } else {
            items.push_back({path + action->text(), action->isEnabled(), action->isChecked(), action->data().toInt()});
        }
    }
    return items;
}

// Returns the first leaf whose path matches exactly, or nullptr, so a test can check whether an
// item is there before reading it.
const Item* Find(const std::vector<Item>& items, const QString& path) {
    for (const Item& item : items)
        if (item.path == path)
            return &item;
    return nullptr;
}

// Each case builds a fresh menu from one state. For example, "running, connected" expects "Stop
// Timer", Reset and Log enabled, Connect and Setup disabled, and Disconnect enabled.
TEST(TrayMenuTest, ItemsFollowTheOwnersClockTheModeAndTheConnection) {
    apptest::EnsureApplication();
    // One row of the table: the state to build from, then the start item's text and the enabled
    // state expected for Reset/Log, Connect/Setup and Disconnect.
    const struct {
        const char* what;
        bool started, paused, online, connected, showGoto;
        const char* startText;
        bool resetAndLog, connect, disconnect;
    } cases[] = {
        {"not started, online, not connected", false, false, true, false, true, "Start Timer", false, true, false},
        {"running, connected", true, false, true, true, true, "Stop Timer", true, false, true},
        {"paused, offline", true, true, false, false, false, "Resume Timer", true, false, false},
    };
    // A new QMenu and state for each case, so no item from an earlier case can satisfy a later
    // check.
    for (const auto& c : cases) {
        TrayMenuState state;
        state.started = c.started;
        state.paused = c.paused;
        state.onlineMode = c.online;
        state.freshbooksConnected = c.connected;
        state.showGoto = c.showGoto;
        QMenu menu;
        BuildTrayMenu(menu, state);
        const auto items = Items(menu);
        // ASSERT rather than EXPECT, so a missing start item ends the case before the next line
        // dereferences it.
        ASSERT_TRUE(Find(items, c.startText)) << c.what;
        EXPECT_EQ(Find(items, c.startText)->id, kStartTimer);
        EXPECT_EQ(Find(items, "Reset Timer")->enabled, c.resetAndLog) << c.what;
        EXPECT_EQ(Find(items, "Log Hours")->enabled, c.resetAndLog) << c.what;
        EXPECT_EQ(Find(items, "Online")->checked, c.online) << c.what;
        EXPECT_EQ(Find(items, "Accounts/Connect")->enabled, c.connect) << c.what;
        EXPECT_EQ(Find(items, "Accounts/Setup new Account")->enabled, c.connect) << c.what;
        EXPECT_EQ(Find(items, "Accounts/Disconnect")->enabled, c.disconnect) << c.what;
        // No links are set in any case, so a shown "Go to" holds one "None"; the offline case
        // hides "Go to" entirely.
        EXPECT_EQ(Find(items, "Go to/None") != nullptr, c.showGoto) << c.what << ": no links, one disabled None";
        if (c.showGoto) {
            EXPECT_FALSE(Find(items, "Go to/None")->enabled);
            EXPECT_EQ(menu.actions().front()->text(), "Go to") << "Go to comes first";
        }
        // No case has running timers, so that submenu always holds a disabled "None".
        EXPECT_FALSE(Find(items, "Running Timers/None")->enabled) << c.what;
        EXPECT_EQ(menu.defaultAction()->text(), "Show Timer");
        EXPECT_EQ(menu.actions().back()->data().toInt(), kExit);
    }
}

// A long link name is cut at its end. A long running timer's row keeps its number, its elapsed
// time and its state, and shortens its project's and task's names; their own "&" still shows as
// it is.
TEST(TrayMenuTest, LongLinkNamesAreCutAtTheirEndAndTimerRowsKeepTheirTime) {
    apptest::EnsureApplication();
    TrayMenuState state;
    state.showGoto = true;
    // A name far wider than kMaxMenuTextWidth, so it must be cut.
    state.gotoLinks = {{L"Invoices & estimates of the Northern Lights Regional Cooperative of Independent Bookshops",
                        L"https://example.invalid/invoices"}};
    // The first row is too wide; the second is short and must stay whole.
    state.runningTimers = {{L"1. ", L"Website & shop relaunch with new catalogue search, customer accounts, newsletter sign-up",
                            L"Design of the autumn campaign pages", L" - 01:15:00 (running)", 1},
                           {L"2. ", L"Audit", L"Build", L" - 00:05:00 (paused)", 2}};
    QMenu menu;
    BuildTrayMenu(menu, state);
    QMenu* running = nullptr;
    QMenu* links = nullptr;
    // The submenus are found by their top-level titles.
    for (QAction* action : menu.actions()) {
        if (action->text() == "Running Timers")
            running = action->menu();
        if (action->text() == "Go to")
            links = action->menu();
    }
    ASSERT_TRUE(running && links);
    const QString first = running->actions().at(0)->text();
    // A single "&" in action text marks a mnemonic, so the project's own "&" appears as "&&" in
    // order to show literally.
    EXPECT_TRUE(first.startsWith("1. Website && shop")) << first.toStdString();
    // The project name is cut with an ellipsis (U+2026) before " - Design", and the task is cut
    // before the kept time and state.
    EXPECT_TRUE(first.contains(QString(QChar(0x2026)) + " - Design of the")) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QString(QChar(0x2026)) + " - 01:15:00 (running)")) << first.toStdString();
    // The width is measured on the text as drawn: "&&" is turned back into "&" first, so the
    // doubling does not count.
    EXPECT_LE(running->fontMetrics().horizontalAdvance(QString(first).replace("&&", "&")), kMaxMenuTextWidth);
    EXPECT_EQ(running->actions().at(1)->text(), "2. Audit - Build - 00:05:00 (paused)") << "short rows stay whole";
    const QString link = links->actions().at(0)->text();
    EXPECT_TRUE(link.startsWith("Invoices && estimates of the Northern")) << link.toStdString();
    EXPECT_TRUE(link.endsWith(QChar(0x2026))) << link.toStdString();
    // The whole submenu stays within the text limit plus 120 pixels.
    EXPECT_LE(running->sizeHint().width(), kMaxMenuTextWidth + 120);
}

// However many links the account has, each one's item carries a command of its own: none is
// another link's or another item's of the menu (link 10 once switched Online/Offline).
TEST(TrayMenuTest, EveryGoToLinkHasACommandOfItsOwn) {
    apptest::EnsureApplication();
    // The counts run from a single link up to forty, including ten, so both short and long lists
    // are checked.
    for (const std::size_t links : {std::size_t{1}, std::size_t{5}, std::size_t{6}, std::size_t{10},
                                    std::size_t{12}, std::size_t{40}}) {
        SCOPED_TRACE(std::to_string(links) + " links");
        TrayMenuState state;
        state.freshbooksConnected = true;
        for (std::size_t n = 0; n < links; ++n)
            state.gotoLinks.emplace_back(L"Link " + std::to_wstring(n + 1),
                                         L"https://example.com/" + std::to_wstring(n + 1));
        state.runningTimers = {{L"1. ", L"Website", L"Design", L" - 00:10:00", 1},
                               {L"2. ", L"Website", L"Review", L" - 00:20:00", 2}};
        QMenu menu;
        BuildTrayMenu(menu, state);
        const auto items = Items(menu);
        // Maps each command id to the first path that used it; emplace refuses a repeat, and the
        // failure message names both paths.
        std::map<int, QString> byId;
        std::size_t gotoItems = 0;
        for (const Item& item : items) {
            const auto [at, added] = byId.emplace(item.id, item.path);
            EXPECT_TRUE(added) << item.path.toStdString() << " has the command of " << at->second.toStdString();
            // GotoLinkOf gives a link's zero-based index for a command, or nothing. For example,
            // "Go to/Link 3" must map to index 2, and any item outside "Go to" must map to
            // nothing.
            const auto link = GotoLinkOf(item.id);
            if (item.path.startsWith("Go to/")) {
                ++gotoItems;
                ASSERT_TRUE(link) << item.path.toStdString();
                EXPECT_EQ(item.path, QString("Go to/Link %1").arg(*link + 1)) << "the command names its own link";
            } else {
                EXPECT_FALSE(link) << item.path.toStdString() << " is taken for a link";
            }
        }
        // Every link must appear in the menu, however many there are.
        EXPECT_EQ(gotoItems, links) << "every link is listed";
    }
}

// A running clock changes the timers' titles once a second. The menu lists the running timers
// with their titles of now: after the program's refresh of the closed menu, and when it opens
// (where the tray host says so) after the titles, the timers and the clock's state changed.
TEST(TrayMenuTest, TheMenuListsTheRunningTimersWithTheirTitlesOfNow) {
    apptest::EnsureApplication();
    TrayMenuState state;
    state.started = true;
    state.runningTimers = {{L"1. ", L"Website", L"Design", L" - 00:00:05 (running)", 1}};
    // The lambda captures state by reference and returns a copy, so each refresh and each opening
    // sees the state's latest values.
    Tray tray([&] { return state; });
    QMenu& menu = *tray.Menu();
    // The rows of "Running Timers", with that prefix stripped off.
    const auto rows = [&] {
        std::vector<QString> titles;
        for (const Item& item : Items(menu))
            if (item.path.startsWith("Running Timers/"))
                titles.push_back(item.path.mid(QStringLiteral("Running Timers/").size()));
        return titles;
    };
    using Rows = std::vector<QString>;
    EXPECT_EQ(rows(), Rows{"1. Website - Design - 00:00:05 (running)"});

    // The QPointer turns null if the Exit action is deleted, so the check after Refresh shows that
    // the menu was not rebuilt for a title change.
    const QPointer<QAction> exit = menu.actions().back();
    state.runningTimers[0].end = L" - 00:00:06 (running)";
    tray.Refresh();
    EXPECT_EQ(rows(), Rows{"1. Website - Design - 00:00:06 (running)"});
    EXPECT_TRUE(exit) << "a new title alone is written into the menu as it is";

    // The titles, the list of timers and the paused flag all change while the menu is closed, with
    // no Refresh, so only the opening can bring them in.
    state.runningTimers[0].end = L" - 00:00:09 (paused)";
    state.runningTimers.push_back({L"2. ", L"Audit", L"Build & test", L" - 00:00:01 (running)", 2});
    state.paused = true;
    menu.popup(QPoint(10, 10));
    EXPECT_EQ(rows(), (Rows{"1. Website - Design - 00:00:09 (paused)", "2. Audit - Build && test - 00:00:01 (running)"}));
    EXPECT_TRUE(Find(Items(menu), "Resume Timer"));
    // Closed again before the next Refresh, so that one works on a closed menu.
    menu.hide();

    // Only the second row's time changes; Refresh must write it while the first row stays as it
    // is.
    state.runningTimers[1].end = L" - 00:00:02 (running)";
    tray.Refresh();
    EXPECT_EQ(rows(), (Rows{"1. Website - Design - 00:00:09 (paused)", "2. Audit - Build && test - 00:00:02 (running)"}));

    // A default state has no timers and no started clock, so the menu shows "None" and "Start
    // Timer".
    state = TrayMenuState{};
    tray.Refresh();
    EXPECT_EQ(rows(), Rows{"None"});
    EXPECT_TRUE(Find(Items(menu), "Start Timer"));
}

TEST(TrayDesktopTest, TheIconSitsInTheTrayHostAndItsMenuOpensWithGotoAndRunningTimers) {
    // A private desktop with a tray host, so the probe's icon can be embedded.
    DesktopSession desktop({.trayHost = true, .sessionBus = true});
    ASSERT_EQ(desktop.Failure(), "");
    Child probe({kProbe}, desktop.Environment());
    ASSERT_EQ(probe.ReadLine(), "AVAILABLE 1");
    std::vector<std::string> items;
    std::optional<std::string> line;
    // Reads ITEM lines until the first other line. The probe prints ICON only after all the items,
    // once the icon is placed, so that line must be ICON.
    while ((line = probe.ReadLine()) && line->rfind("ITEM ", 0) == 0)
        items.push_back(line->substr(5));
    ASSERT_TRUE(line && line->rfind("ICON ", 0) == 0) << line.value_or("(nothing)");
    // The probe's links come first, and its "R&D wiki" keeps its "&" doubled.
    EXPECT_EQ(items.front(), "Go to/Invoices|1|32795");
    EXPECT_EQ(items[1], "Go to/R&&D wiki|1|32796") << "a link's own & is not a mnemonic";
    // The probe gives timer i an elapsed time of i hours plus 900 seconds, so timer 9 reads
    // 09:15:00. Checking 10 right after 9 shows the rows keep numeric order, not text order.
    const auto nine = std::find(items.begin(), items.end(), "Running Timers/9. Website - Design - 09:15:00|1|20008");
    ASSERT_NE(nine, items.end());
    EXPECT_EQ(*(nine + 1), "Running Timers/10. Website - Design - 10:15:00|1|20009") << "10 comes after 9";
    EXPECT_EQ(items.back(), "E&xit|1|32775");

    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "ICON %d %d %d %d", &x, &y, &w, &h), 4);
    // A y over 700 means the icon is placed low on the screen rather than at the origin.
    EXPECT_GT(y, 700) << "the icon sits in the panel at the bottom of the screen";
    const std::string folder = desktoptest::ScreenshotFolder();
    // Right-clicks the middle of the icon, at x + w/2 and y + h/2, to open its menu.
    ASSERT_EQ(desktop.Run({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2), "click",
                           "3"}),
              0);
    // Gives the menu time to appear before the screenshot.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(desktop.Screenshot(folder + "/tray_menu.png"));
    // Down to "Running Timers" (Go to, Show Timer, Start New Timer, Running Timers) and open it.
    ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "150", "Down", "Down", "Down", "Down", "Right"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(desktop.Screenshot(folder + "/tray_menu_running_timers.png"));
    // Back up to "Show Timer" and choose it.
    ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "150", "Left", "Up", "Up", "Return"}), 0);
    EXPECT_EQ(probe.WaitForLine("COMMAND"), "COMMAND 32774");
}

TEST(TrayDesktopTest, WithoutATrayHostTheProgramSaysSoAndGoesOn) {
    // The same desktop without a tray host.
    DesktopSession desktop({.trayHost = false, .sessionBus = true});
    ASSERT_EQ(desktop.Failure(), "");
    testsupport::TempDir state("hg-state");
    auto env = desktop.Environment();
    // The state folder points into a temporary folder, so the probe's log can be found and read
    // below.
    env["XDG_STATE_HOME"] = state.path().string();
    Child probe({kProbe}, env);
    // With no tray host, the probe must report that the tray is unavailable.
    EXPECT_EQ(probe.ReadLine(), "AVAILABLE 0");
    // The menu is still built: its last item, Exit, is printed.
    EXPECT_TRUE(probe.WaitForLine("ITEM E&xit"));
    // The probe is still running after 300 ms, so a missing tray does not end the program.
    EXPECT_FALSE(probe.Wait(std::chrono::milliseconds(300))) << "still running";
    // The log sits under XDG_STATE_HOME, in the folder set above.
    std::ifstream log(state.path() / "Quillmere" / "LedgerWeave" / "hourGlint.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("No notification area: the main timer window carries the menu"), std::string::npos) << text;
}

}  // namespace
}  // namespace program
