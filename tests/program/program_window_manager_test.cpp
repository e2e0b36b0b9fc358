// The program under a real window manager (openbox): a timer window comes back where the user
// left it (kept inside the screen, and also after the program was killed), and a second start
// brings the first one's timer window to the front and gives it the focus; names typed into the
// lists are picked with Return as in the open list, and a list opened by typing gives way to Tab
// and to a click on another field. A click on the tray given while a sign-in waits opens the
// menu once it is over, also while "Online" signs in by itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "desktop_session.h"
#include "program_on_desktop.h"
#include "testsupport/scoped_env.h"

namespace program {
namespace {

using namespace std::chrono_literals;
using desktoptest::Child;

struct Place {
    int x = 0, y = 0, width = 0, height = 0;
};

class ProgramWindowManagerTest : public ProgramOnDesktop {
protected:
    ProgramWindowManagerTest() : ProgramOnDesktop({.trayHost = true, .sessionBus = true, .windowManager = true}) {}
    void SetUp() override { PrepareProgram(); }
    void TearDown() override { store.Shutdown(); }

    std::optional<Place> PlaceOf(const std::string& window) {
        Child geometry({"xdotool", "getwindowgeometry", "--shell", window}, Environment());
        Place place;
        int seen = 0;
        while (auto line = geometry.ReadLine(5s)) {
            for (auto [key, field] : {std::pair{"X=", &place.x}, std::pair{"Y=", &place.y},
                                      std::pair{"WIDTH=", &place.width}, std::pair{"HEIGHT=", &place.height}})
                if (line->rfind(key, 0) == 0) {
                    *field = std::atoi(line->c_str() + std::strlen(key));
                    ++seen;
                }
        }
        return seen == 4 ? std::optional<Place>(place) : std::nullopt;
    }
    // The program's timer window (its title starts with the program's name; the tray icon's
    // window is small).
    std::string TimerWindow() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& id : FindWindows("--name", "^hourGlint")) {
                const auto place = PlaceOf(id);
                if (place && place->height > 100)
                    return id;
            }
            std::this_thread::sleep_for(200ms);
        }
        return {};
    }
    // Two clients with projects at the service; Northwind's "Web shop" has the tasks Build and
    // Design. The ids that a saved timer names.
    struct Names {
        std::string northwind, shop, design;
    };
    Names AddNames() {
        using testsupport::FbKind;
        const std::string acme = service.Add("acme", FbKind::Client, {{"organization", "Acme Corp"}});
        service.Add("acme", FbKind::Project, {{"name", "Website"}, {"client_id", acme}});
        Names names;
        names.northwind = service.Add("acme", FbKind::Client, {{"organization", "Northwind"}});
        service.Add("acme", FbKind::Project, {{"name", "Warehouse"}, {"client_id", names.northwind}});
        names.shop = service.Add("acme", FbKind::Project, {{"name", "Web shop"}, {"client_id", names.northwind}});
        names.design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
        const std::string build = service.Add("acme", FbKind::Task, {{"name", "Build"}});
        service.SetProjectTasks("acme", names.shop, {build, names.design});
        return names;
    }
    // Clicks into a field of the timer window's full layout (at that height in the window) and
    // selects its text, so that letters typed next replace it.
    void ClickField(const std::string& window, int y) {
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "--window", window, "200", std::to_string(y), "click", "1"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(desktop.Run({"xdotool", "key", "ctrl+a"}), 0);
    }
    void Type(const char* text) {
        ASSERT_EQ(desktop.Run({"xdotool", "type", "--delay", "200", text}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::string ActiveWindow() {
        Child active({"xdotool", "getactivewindow"}, Environment());
        return active.ReadLine(5s).value_or("");
    }
    // A click on the Start button of the timer window `window`.
    void ClickStart(const std::string& window) {
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "--window", window, "344", "208", "click", "1"}), 0);
    }
    // Once a sign-in is over, the timer window's Start clicked during it has not acted.
    void ExpectTheTimerUntouched() {
        EXPECT_EQ(TraceCount("CSkinedTimerDlg::OnStartOrPause()"), 0) << "the click on Start acted after the wait";
    }
};

TEST_F(ProgramWindowManagerTest, AMovedWindowComesBackThereAtTheNextStartKeptInsideTheScreen) {
    const struct {
        const char* what;
        int x, y;      // where the user moves the window (its frame)
        bool clamped;  // the next start shows it at the screen's left edge, else where it was
        int end;       // the signal that ends the program after the pause that follows a move
    } cases[] = {
        {"a place on the screen", 150, 120, false, SIGTERM},
        {"partly off the left edge: back inside it", -120, 200, true, SIGTERM},
        // The place is stored a moment after the move, not only on a way out the program chooses.
        {"a place on the screen, the program killed", 210, 160, false, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto program = StartProgram();
        ASSERT_GT(WaitUntilReady(), 0);
        std::string window = TimerWindow();
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(desktop.Run({"xdotool", "windowmove", "--sync", window, std::to_string(c.x), std::to_string(c.y)}),
                  0);
        std::this_thread::sleep_for(1500ms);
        const auto moved = PlaceOf(window);
        ASSERT_TRUE(moved);
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_wm_moved_" + std::to_string(&c - cases) + ".png");
        program->Signal(c.end);
        ASSERT_EQ(program->Wait(30s), c.end == SIGKILL ? 128 + SIGKILL : 0);

        program = StartProgram();
        ASSERT_GT(WaitUntilReady(), 0);
        window = TimerWindow();
        ASSERT_FALSE(window.empty());
        const auto back = PlaceOf(window);
        ASSERT_TRUE(back);
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_wm_back_" + std::to_string(&c - cases) + ".png");
        if (c.clamped) {
            EXPECT_GE(back->x, 0) << "moved to " << moved->x << "," << moved->y;
            EXPECT_LE(back->x, 6) << "moved to " << moved->x << "," << moved->y;
        } else {
            EXPECT_EQ(back->x, moved->x);
        }
        EXPECT_EQ(back->y, moved->y);
        program->Signal(SIGTERM);
        ASSERT_EQ(program->Wait(30s), 0);
    }
}

TEST_F(ProgramWindowManagerTest, ASecondStartBringsTheTimerWindowToTheFrontWithTheFocus) {
    const struct {
        const char* what;
        bool minimise;  // else another program's window covers it and has the focus
    } cases[] = {{"minimised", true}, {"behind another program's window", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto program = StartProgram();
        ASSERT_GT(WaitUntilReady(), 0);
        const std::string window = TimerWindow();
        ASSERT_FALSE(window.empty());
        std::unique_ptr<Child> other;
        if (c.minimise) {
            ASSERT_EQ(desktop.Run({"xdotool", "windowminimize", "--sync", window}), 0);
        } else {
            const auto place = PlaceOf(window);
            ASSERT_TRUE(place);
            other = std::make_unique<Child>(
                std::vector<std::string>{"xmessage", "-name", "cover", "-geometry",
                                         "600x500+" + std::to_string(std::max(0, place->x - 100)) + "+" +
                                             std::to_string(std::max(0, place->y - 100)),
                                         "Another program"},
                Environment());
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            std::vector<std::string> cover;
            while ((cover = FindWindows("--classname", "cover")).empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(200ms);
            ASSERT_FALSE(cover.empty());
            desktop.Run({"xdotool", "windowactivate", "--sync", cover.front()});
        }
        std::this_thread::sleep_for(1s);
        const auto shown = FindWindows("--name", "^hourGlint");
        const bool visible = std::find(shown.begin(), shown.end(), window) != shown.end();
        ASSERT_FALSE(visible && ActiveWindow() == window) << "the timer window is out of sight or without the focus";

        Child second({ProgramPath()}, Environment());
        EXPECT_EQ(second.Wait(30s), 0);
        bool front = false;
        for (int tries = 0; tries < 50 && !front; ++tries) {
            const auto now = FindWindows("--name", "^hourGlint");
            front = ActiveWindow() == window && std::find(now.begin(), now.end(), window) != now.end();
            if (!front)
                std::this_thread::sleep_for(200ms);
        }
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_wm_front_" + std::to_string(&c - cases) + ".png");
        EXPECT_TRUE(front) << "the timer window is shown and active";
        program->Signal(SIGTERM);
        ASSERT_EQ(program->Wait(30s), 0);
    }
}

// Typing into a list opens its drop-down, which takes the keyboard on the X server: the letters
// typed after it opened still go into the field, and Return picks the completed row with what a
// pick does (the client's projects listed, the project's tasks listed).
TEST_F(ProgramWindowManagerTest, NamesTypedIntoTheListsArePickedWithReturn) {
    const Names names = AddNames();

    auto program = StartProgram();
    ASSERT_GT(WaitUntilReady(), 0);
    const std::string window = TimerWindow();
    ASSERT_FALSE(window.empty());
    // Each field in the window's full layout: a click into it, its text selected, the name typed
    // letter by letter ("W" of "Web" completes to Warehouse first), then Return.
    const struct {
        int y;
        const char* typed;
    } fields[] = {{23, "North"}, {55, "Web"}, {87, "Des"}};
    for (const auto& field : fields) {
        ClickField(window, field.y);
        Type(field.typed);
        if (field.y == 87)
            desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_wm_typed_task.png");
        ASSERT_EQ(desktop.Run({"xdotool", "key", "Return"}), 0);
        std::this_thread::sleep_for(1s);
    }
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_wm_typed_choices.png");
    // The start button; the running timer is saved with what the lists show.
    ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "--window", window, "344", "208", "click", "1"}), 0);
    ASSERT_TRUE(WaitForTimerSaves(1));
    program->Signal(SIGTERM);
    ASSERT_EQ(program->Wait(30s), 0);
    const auto saved = SavedRecords();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].clientId, std::stol(names.northwind));
    EXPECT_EQ(saved[0].projectId, std::stol(names.shop));
    EXPECT_EQ(saved[0].taskId, std::stol(names.design));
    RemoveSavedTimers();
}

// A Return that picks a typed name in the open list is given to the drop-down, which holds the
// keyboard on the X server, and never reaches the list's field: the next Return in that list,
// closed, still fills it anew as any does. With one client, one project and one task, names
// typed into the three lists that name none are replaced by the only rows.
TEST_F(ProgramWindowManagerTest, TheReturnAfterAReturnPickFillsTheListAnew) {
    using testsupport::FbKind;
    const std::string northwind = service.Add("acme", FbKind::Client, {{"organization", "Northwind"}});
    const std::string website = service.Add("acme", FbKind::Project, {{"name", "Website"}, {"client_id", northwind}});
    const std::string design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
    service.SetProjectTasks("acme", website, {design});

    auto program = StartProgram();
    ASSERT_GT(WaitUntilReady(), 0);
    const std::string window = TimerWindow();
    ASSERT_FALSE(window.empty());
    const std::string shots = desktoptest::ScreenshotFolder() + "/program_wm_return_after_pick_";
    constexpr const char* kListReturn = "Exit>\tCSkinedTimerDlg::OnListReturn()";
    const struct {
        int y;  // of the field in the window's full layout
        const char* picked;  // typed and picked with Return in the open list
        const char* typed;   // typed later, naming none, then Return
    } fields[] = {{23, "North", "CSTART"}, {55, "Web", "PSTART"}, {87, "Des", "TSTART"}};
    for (const auto& field : fields) {
        ClickField(window, field.y);
        Type(field.picked);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "Return"}), 0);
        std::this_thread::sleep_for(1s);
    }
    desktop.Screenshot(shots + "1_picked.png");
    EXPECT_EQ(TraceCount(kListReturn), 0) << "a picking Return filled a list anew";
    for (const auto& field : fields) {
        SCOPED_TRACE(field.typed);
        const int returns = TraceCount(kListReturn);
        ClickField(window, field.y);
        Type(field.typed);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "Return"}), 0);
        EXPECT_TRUE(WaitForTrace(kListReturn, returns + 1, 10s)) << "the Return filled the list anew";
        std::this_thread::sleep_for(1s);
    }
    desktop.Screenshot(shots + "2_filled_anew.png");

    // The start button; the running timer is saved with what the lists show.
    ClickStart(window);
    ASSERT_TRUE(WaitForTimerSaves(1));
    program->Signal(SIGTERM);
    ASSERT_EQ(program->Wait(30s), 0);
    const auto saved = SavedRecords();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].clientId, std::stol(northwind));
    EXPECT_EQ(saved[0].projectId, std::stol(website));
    EXPECT_EQ(saved[0].taskId, std::stol(design));
    RemoveSavedTimers();
}

// A list opened by typing holds the keyboard on the X server. Tab closes it, keeps the completed
// name and moves on as in a closed list; a click on another field closes it and acts there in
// the same click; the letters typed next land in that field. None of it opens a creation dialog.
TEST_F(ProgramWindowManagerTest, AListOpenedByTypingGivesWayToTabAndToAClickOnAnotherField) {
    const Names names = AddNames();

    auto program = StartProgram();
    ASSERT_GT(WaitUntilReady(), 0);
    const std::string window = TimerWindow();
    ASSERT_FALSE(window.empty());
    const std::string shots = desktoptest::ScreenshotFolder() + "/program_wm_open_list_";
    const auto noCreationDialog = [&] {
        EXPECT_TRUE(FindWindows("--name", "^New (Project|Task)$").empty()) << "a creation dialog opened";
    };
    constexpr int kClient = 23, kProject = 55;
    // The project completed in its open list; a click on the client field, and the client typed
    // there and picked with Return (its projects are listed, none chosen).
    ClickField(window, kProject);
    Type("Web");
    desktop.Screenshot(shots + "1_project_completed.png");
    ClickField(window, kClient);
    noCreationDialog();
    Type("North");
    desktop.Screenshot(shots + "2_client_typed_after_click.png");
    ASSERT_EQ(desktop.Run({"xdotool", "key", "Return"}), 0);
    std::this_thread::sleep_for(1s);
    // The project completed again, Tab: the task typed next completes from the project's tasks;
    // Tab again, and the notes take the letters.
    ClickField(window, kProject);
    Type("Web");
    ASSERT_EQ(desktop.Run({"xdotool", "key", "Tab"}), 0);
    std::this_thread::sleep_for(500ms);
    Type("Des");
    desktop.Screenshot(shots + "3_task_typed_after_tab.png");
    ASSERT_EQ(desktop.Run({"xdotool", "key", "Tab"}), 0);
    std::this_thread::sleep_for(500ms);
    Type("k1");
    desktop.Screenshot(shots + "4_notes_typed_after_tab.png");
    noCreationDialog();

    // The start button; the running timer is saved with what the window shows.
    ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "--window", window, "344", "208", "click", "1"}), 0);
    ASSERT_TRUE(WaitForTimerSaves(1));
    program->Signal(SIGTERM);
    ASSERT_EQ(program->Wait(30s), 0);
    EXPECT_TRUE(service.Requests("project.create").empty());
    EXPECT_TRUE(service.Requests("task.create").empty());
    const auto saved = SavedRecords();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].clientId, std::stol(names.northwind));
    EXPECT_EQ(saved[0].projectId, std::stol(names.shop));
    EXPECT_EQ(saved[0].taskId, std::stol(names.design));
    EXPECT_EQ(saved[0].notes, L"k1");
    RemoveSavedTimers();
}

// A sign-in from Accounts > Connect waits on FreshBooks with the Connect dialog open: a click on
// the timer window's Start, a right-click on the tray (both of which the dialog blocks), the
// hotkey and the key "x" meanwhile. Once signed in the dialog closes and the menu is open; the
// timer was not started, the keys did nothing, and the menu's Exit ends the program at once.
TEST_F(ProgramWindowManagerTest, ARightClickOnTheTrayDuringASignInOpensTheMenuOnceSignedIn) {
    struct AutoLoginBack {
        ~AutoLoginBack() { SetTimerAutoLoginToFreshBooks(true); }
    } autoLoginBack;
    SetTimerAutoLoginToFreshBooks(false);  // the start asks which account to connect
    // The connector waits longer than FreshBooks takes to answer the sign-in below.
    const testsupport::ScopedEnv timeout("HG_FRESHBOOKS_TIMEOUT_MS", "60000");
    const char* const kConnectTitle = "^Connect to FreshBooks$";
    auto program = StartProgram();
    const std::string chooser = WaitForWindowTitled(kConnectTitle, 60s);
    ASSERT_FALSE(chooser.empty()) << ProgramLog();
    desktop.Run({"xdotool", "windowactivate", "--sync", chooser});
    ASSERT_EQ(desktop.Run({"xdotool", "key", "Escape"}), 0);  // not now
    ASSERT_TRUE(WaitForWindows(2)) << ProgramLog();
    ASSERT_TRUE(WaitForTrace(kHotkeysLoaded, 1));
    ASSERT_TRUE(WaitFor([&] { return FindWindows("--name", kConnectTitle).empty(); }, 30s));
    MoveTimersOffTheTray();
    const std::string window = TimerWindow();
    ASSERT_FALSE(window.empty());

    // Accounts > Connect, and OK for the stored account; FreshBooks answers the sign-in late.
    service.InjectFault(testsupport::FbFault::Slow("staff.current", 10s));
    const std::size_t signIns = service.RequestCount("staff.current");
    ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "1012", "756", "click", "3"}), 0);
    std::this_thread::sleep_for(700ms);
    ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "150", "Up", "Up", "Up", "Up", "Up", "Right", "Return"}), 0);
    const std::string dialog = WaitForWindowTitled(kConnectTitle, 30s);
    ASSERT_FALSE(dialog.empty()) << ProgramLog();
    desktop.Run({"xdotool", "windowactivate", "--sync", dialog});
    ASSERT_EQ(desktop.Run({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(WaitFor([&] { return service.RequestCount("staff.current") > signIns; }, 30s)) << ProgramLog();

    ASSERT_NO_FATAL_FAILURE(ClickStart(window));
    ASSERT_NO_FATAL_FAILURE(RightClickTrayThenKeys());
    desktop.Screenshot(desktoptest::ScreenshotFolder() + "/program_wm_sign_in_clicks.png");
    ASSERT_FALSE(FindWindows("--name", kConnectTitle).empty()) << "the clicks and the keys came during the sign-in";
    EXPECT_FALSE(TrayMenuShown()) << "the click waits for the sign-in";
    ASSERT_TRUE(WaitFor([&] { return FindWindows("--name", kConnectTitle).empty(); }, 60s))
        << "the sign-in ended and the dialog closed\n" << ProgramLog();
    ExpectTheTimerUntouched();
    ExpectMenuOpenedAndTheKeysDropped(*program, "program_wm_sign_in_tray_click");
}

// Offline at the start with auto-login on, "Online" from the tray menu signs the stored account in
// by itself while FreshBooks answers late: a click on the timer window's Start, a right-click on
// the tray, the hotkey and the key "x" meanwhile. What the sign-in brings up first is closed as a
// user would (the synchronisation dialog once signed in; the failure's message and then the
// account chooser when the answer came too late); then the menu is open, the timer was not
// started, the keys did nothing, and the menu's Exit ends the program at once.
TEST_F(ProgramWindowManagerTest, ARightClickOnTheTrayWhileOnlineSignsInOpensTheMenuAfterwards) {
    const struct {
        const char* name;
        const char* timeoutMs;                  // how long the connector waits for the answer
        std::vector<const char*> closedTitles;  // what opens after the sign-in, in turn
    } cases[] = {
        {"signed in", "60000", {"^Synchronize$"}},
        {"the answer came too late", "8000", {"^hourGlint$", "^Connect to FreshBooks$"}},
    };
    store.SetHourGlintOfflineAccount(L"acme", L"tok-acme-1234");
    store.SetHourGlintOffline(true);
    store.Shutdown();
    struct OnlineBack {
        StowkeeperDLL& store;
        ~OnlineBack() {
            store.SetHourGlintOffline(false);
            store.Shutdown();
        }
    } onlineBack{store};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.ClearFaults();
        const testsupport::ScopedEnv timeout("HG_FRESHBOOKS_TIMEOUT_MS", c.timeoutMs);
        auto program = StartProgram();
        ASSERT_TRUE(WaitForWindows(2)) << ProgramLog();
        ASSERT_TRUE(WaitForTrace(kHotkeysLoaded, 1));
        const std::string window = TimerWindow();
        ASSERT_FALSE(window.empty());
        ASSERT_FALSE(WaitForWindowTitled("^hourGlint - offline$").empty()) << "the program starts offline";
        MoveTimersOffTheTray();
        desktop.Run({"xdotool", "windowactivate", "--sync", window});

        // Online, the sixth item from the bottom of the menu; FreshBooks answers the sign-in late.
        service.InjectFault(testsupport::FbFault::Slow("staff.current", 10s));
        const std::size_t signIns = service.RequestCount("staff.current");
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "1012", "756", "click", "3"}), 0);
        std::this_thread::sleep_for(700ms);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "150", "Up", "Up", "Up", "Up", "Up", "Up", "Return"}), 0);
        ASSERT_TRUE(WaitFor([&] { return service.RequestCount("staff.current") > signIns; }, 30s)) << ProgramLog();

        ASSERT_NO_FATAL_FAILURE(ClickStart(window));
        ASSERT_NO_FATAL_FAILURE(RightClickTrayThenKeys());
        EXPECT_FALSE(TrayMenuShown()) << "the click waits for the sign-in";
        for (const char* title : c.closedTitles) {
            const std::string shown = WaitForWindowTitled(title, 60s);
            ASSERT_FALSE(shown.empty()) << title << " opened after the sign-in\n" << ProgramLog();
            EXPECT_FALSE(TrayMenuShown()) << "the click waits while " << title << " is open";
            desktop.Run({"xdotool", "windowactivate", "--sync", shown});
            ASSERT_EQ(desktop.Run({"xdotool", "key", "Escape"}), 0);
            ASSERT_TRUE(WaitFor([&] { return FindWindows("--name", title).empty(); }, 30s));
        }
        ExpectTheTimerUntouched();
        ExpectMenuOpenedAndTheKeysDropped(*program, std::string("program_wm_online_sign_in_tray_click_") +
                                                       (&c == cases ? "signed_in" : "too_late"));
    }
}

}  // namespace
}  // namespace program
