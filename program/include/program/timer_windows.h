#pragma once
// The rules that decide between the program's timer windows: which one owns the tray icon,
// which one is the most significant, what a hotkey does and what the "Running Timers" menu
// lists. Windows are named by ids here; the windows themselves stay thin over these rules.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace program {

using WindowId = int;
inline constexpr WindowId kNoWindow = 0;

// What the rules need to know of one timer window.
struct TimerSlot {
    WindowId id = kNoWindow;
    bool exists = true;   // false once the window was closed for good
    bool started = false;
    bool paused = false;
    // The key word of the hotkey row that opened the window; none once its timer was reset or logged.
    std::optional<std::uint32_t> hotkey;
    std::wstring project;  // the selected project's text
    std::wstring task;     // the selected task's text
    long elapsedSeconds = 0;

    bool Running() const { return started && !paused; }
};

// The first running timer, else the first paused one, else the main window.
WindowId MostSignificantTimer(const std::vector<TimerSlot>& windows, WindowId mainWindow);

// The one tray icon and its owner.
class TrayOwnership {
public:
    struct Take {
        bool granted = false;
        // The previous owner whose running clock must be paused first, or kNoWindow.
        WindowId pause = kNoWindow;
    };

    WindowId Owner() const { return owner_; }
    // `window` asks for the icon. The owner always has it; another window gets it only when it
    // takes it, and then, unless several timers may run at once, the previous owner's running
    // clock is paused.
    Take Request(WindowId window, bool take, bool runMultipleTimers, const std::vector<TimerSlot>& windows);
    // The owner went away for good: nobody owns the icon until a window takes it.
    void Forget(WindowId window);

private:
    WindowId owner_ = kNoWindow;
};

// What a press of a hotkey does: toggle the first window that the same hotkey opened, or open
// a new window bound to it.
struct HotkeyAction {
    WindowId toggle = kNoWindow;  // kNoWindow: open a new window
};
HotkeyAction ActionForHotkey(const std::vector<TimerSlot>& windows, std::uint32_t keyWord);

// "project - task - HH:MM:SS" with " (paused)" or " (running)" for a started clock.
std::wstring TimerTitle(const TimerSlot& window);
// The end of the title after the task: " - HH:MM:SS" and the state.
std::wstring TimerTitleEnd(const TimerSlot& window);
// Whole seconds as HH:MM:SS (hours may run past 99).
std::wstring FormatElapsed(long seconds);

// The rows of the "Running Timers" submenu.
struct RunningTimersMenu {
    struct Row {
        // "N. " and the timer's title in its parts, so that a narrow menu can shorten the
        // names and keep the number, the elapsed time and the state whole.
        std::wstring number;   // "N. "
        std::wstring project;
        std::wstring task;
        std::wstring end;      // TimerTitleEnd
        WindowId window;

        std::wstring Text() const { return number + project + L" - " + task + end; }
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;       // numbered from 1 in window order, listed by that number
    std::vector<WindowId> purge; // closed windows to drop from the window list
};
// Closed windows are left out and purged, except the main window and the calling window,
// which are only left out.
RunningTimersMenu BuildRunningTimersMenu(const std::vector<TimerSlot>& windows, WindowId mainWindow,
                                         WindowId callingWindow);

// Command ids of the tray menu's dynamic items.
inline constexpr int kRunningTimersFirstCommand = 20000;
inline constexpr int kRunningTimersLastCommand = 20099;
// The first five "Go to" links have the commands 32795 to 32799; later links count on in a block
// of their own, so that no link ever has the command of another item of the menu.
inline constexpr int kGotoFirstCommand = 32795;
inline constexpr int kGotoLastCommand = 32799;
inline constexpr int kGotoMoreFirstCommand = 21000;
inline constexpr int kGotoMoreLastCommand = 21999;
// The most links the menu lists.
inline constexpr std::size_t kGotoMaxLinks =
    (kGotoLastCommand - kGotoFirstCommand + 1) + (kGotoMoreLastCommand - kGotoMoreFirstCommand + 1);

// The command of link `link` (counted from 0); `link` must be below kGotoMaxLinks.
int GotoCommand(std::size_t link);
// The link a command opens, or none when the command is not a link's.
std::optional<std::size_t> GotoLinkOf(int command);

}  // namespace program
