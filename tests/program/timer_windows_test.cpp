// The rules between timer windows, as tables: the most significant timer, the tray's owner,
// hotkeys and the "Running Timers" rows.
#include <gtest/gtest.h>

#include "program/timer_windows.h"

namespace program {
namespace {

constexpr WindowId kMain = 1;

// Slot sets only the id and the two flags, leaving every other field at its default; the helpers
// below name the three combinations, and Closed clears only exists so the flags stay and a skipped
// window can still look running or paused.
TimerSlot Slot(WindowId id, bool started, bool paused) {
    TimerSlot slot;
    slot.id = id;
    slot.started = started;
    slot.paused = paused;
    return slot;
}
TimerSlot Idle(WindowId id) { return Slot(id, false, false); }
TimerSlot Running(WindowId id) { return Slot(id, true, false); }
TimerSlot Paused(WindowId id) { return Slot(id, true, true); }
TimerSlot Closed(TimerSlot slot) {
    slot.exists = false;
    return slot;
}

// Vector position, not id, breaks ties: "two paused" expects 3 because Paused(3) comes before
// Paused(2). Any running window beats a paused one listed earlier: Paused(2) is first, yet
// Running(4) is expected.
TEST(TimerWindowsTest, TheMostSignificantTimerIsTheFirstRunningThenTheFirstPausedThenTheMainWindow) {
    const struct {
        const char* what;
        std::vector<TimerSlot> windows;
        WindowId expected;
    } cases[] = {
        {"none started", {Idle(1), Idle(2)}, kMain},
        {"no windows", {}, kMain},
        {"first paused, later running", {Paused(2), Idle(3), Running(4), Running(5)}, 4},
        {"two paused", {Idle(1), Paused(3), Paused(2)}, 3},
        {"first running wins", {Running(2), Running(3)}, 2},
        {"a closed running window is skipped", {Closed(Running(2)), Paused(3)}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MostSignificantTimer(c.windows, kMain), c.expected) << c.what;
}

// Each case first hands window 2 the icon with take and runMultiple set, so window 2 starts as the
// owner before window 3 asks.
TEST(TimerWindowsTest, OnlyTheOwnerKeepsTheTrayAndTakingItPausesARunningOwnerUnlessSeveralMayRun) {
    const struct {
        const char* what;
        std::vector<TimerSlot> windows;  // window 2 owns the icon; window 3 asks
        bool take, runMultiple;
        bool granted;
        WindowId pause, ownerAfter;
    } cases[] = {
        {"asks without taking", {Running(2), Idle(3)}, false, false, false, kNoWindow, 2},
        {"takes, one timer at a time", {Running(2), Idle(3)}, true, false, true, 2, 3},
        {"takes, several may run", {Running(2), Idle(3)}, true, true, true, kNoWindow, 3},
        {"owner paused: nothing to pause", {Paused(2), Idle(3)}, true, false, true, kNoWindow, 3},
        {"owner closed: nothing to pause", {Closed(Running(2)), Idle(3)}, true, false, true, kNoWindow, 3},
    };
    for (const auto& c : cases) {
        TrayOwnership tray;
        // Window 2 is the first to ask, so there is no earlier owner to refuse it.
        ASSERT_TRUE(tray.Request(2, true, true, c.windows).granted);
        // Only "takes, one timer at a time" expects a pause, and it names window 2, the running
        // owner; a paused or closed owner, or runMultiple, gives kNoWindow.
        const TrayOwnership::Take take = tray.Request(3, c.take, c.runMultiple, c.windows);
        EXPECT_EQ(take.granted, c.granted) << c.what;
        EXPECT_EQ(take.pause, c.pause) << c.what;
        EXPECT_EQ(tray.Owner(), c.ownerAfter) << c.what;
        // The owner asking again changes nothing and pauses nobody.
        const TrayOwnership::Take again = tray.Request(tray.Owner(), c.take, c.runMultiple, c.windows);
        EXPECT_TRUE(again.granted) << c.what;
        EXPECT_EQ(again.pause, kNoWindow) << c.what;
    }
    TrayOwnership tray;
    // A fresh TrayOwnership reports no owner, and a request from kNoWindow is refused even with
    // nothing else asking.
    EXPECT_FALSE(tray.Request(kNoWindow, false, false, {}).granted) << "nobody owns a fresh icon";
    // Window 2 takes the icon with an empty list, so Forget is checked on an owner that has no
    // slot behind it.
    tray.Request(2, true, false, {});
    tray.Forget(2);
    EXPECT_EQ(tray.Owner(), kNoWindow);
}

TEST(TimerWindowsTest, AHotkeyTogglesTheFirstWindowItOpenedElseOpensANewOne) {
    // Two distinct key values; bound and alsoBound share the first one, so the table checks that
    // the earlier window in the vector wins.
    constexpr std::uint32_t kCtrlAltK = 0x4B0003, kCtrlAltJ = 0x4A0003;
    TimerSlot bound = Running(2);
    bound.hotkey = kCtrlAltK;
    TimerSlot alsoBound = Paused(3);
    alsoBound.hotkey = kCtrlAltK;
    TimerSlot other = Idle(4);
    other.hotkey = kCtrlAltJ;
    const struct {
        const char* what;
        std::vector<TimerSlot> windows;
        std::uint32_t key;
        WindowId toggle;
    } cases[] = {
        {"first bound window", {Idle(1), bound, alsoBound, other}, kCtrlAltK, 2},
        {"another row's window", {Idle(1), bound, other}, kCtrlAltJ, 4},
        {"binding ended (reset or logged)", {Idle(1), Running(2)}, kCtrlAltK, kNoWindow},
        {"bound window closed", {Idle(1), Closed(bound)}, kCtrlAltK, kNoWindow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActionForHotkey(c.windows, c.key).toggle, c.toggle) << c.what;
}

// Ids cycle by id % 3: 1 is running, 2 is idle and 0 is paused. The elapsed time is 3600 * id +
// 61, so id 2 gives 7261 seconds, shown as 02:01:01. Idle rows carry no suffix.
TEST(TimerWindowsTest, RunningTimerRowsFollowTheirNumbersAndClosedWindowsArePurged) {
    std::vector<TimerSlot> windows;
    for (WindowId id = 1; id <= 14; ++id) {
        TimerSlot slot = id % 3 == 0 ? Paused(id) : id % 3 == 1 ? Running(id) : Idle(id);
        slot.project = L"Project " + std::to_wstring(id);
        slot.task = L"Design";
        slot.elapsedSeconds = 3600L * id + 61;
        windows.push_back(slot);
    }
    // Of 14 windows, 5, 7 and 1 are closed. Only window 5 is purged; the caller (7) and the main
    // window (1) are just left out, which leaves 11 rows.
    windows[4].exists = false;   // window 5: purged
    windows[6].exists = false;   // window 7: the calling window, only left out
    windows[0].exists = false;   // window 1: the main window, only left out
    const RunningTimersMenu menu = BuildRunningTimersMenu(windows, kMain, 7);

    ASSERT_EQ(menu.rows.size(), 11u);
    for (std::size_t i = 0; i < menu.rows.size(); ++i)
        EXPECT_EQ(menu.rows[i].Text().substr(0, menu.rows[i].Text().find(L'.')), std::to_wstring(i + 1));
    EXPECT_EQ(menu.rows[0].Text(), L"1. Project 2 - Design - 02:01:01");
    EXPECT_EQ(menu.rows[0].window, 2);
    EXPECT_EQ(menu.rows[1].Text(), L"2. Project 3 - Design - 03:01:01 (paused)");
    EXPECT_EQ(menu.rows[2].Text(), L"3. Project 4 - Design - 04:01:01 (running)");
    EXPECT_EQ(menu.rows[8].Text(), L"9. Project 12 - Design - 12:01:01 (paused)");
    EXPECT_EQ(menu.rows[9].Text(), L"10. Project 13 - Design - 13:01:01 (running)") << "10 comes after 9";
    // Window 5 is the only window that is closed and neither the main window nor the caller.
    EXPECT_EQ(menu.purge, std::vector<WindowId>{5});

    // The list is cut back to window 1 and reopened, and the main window is also passed as the
    // caller, yet it still gets a row.
    windows.resize(1);
    windows[0].exists = true;
    const RunningTimersMenu mainOnly = BuildRunningTimersMenu(windows, kMain, kMain);
    ASSERT_EQ(mainOnly.rows.size(), 1u) << "the main window alone is listed";
    EXPECT_EQ(mainOnly.rows[0].window, kMain);
}

}  // namespace
}  // namespace program
