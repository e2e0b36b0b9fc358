/*
 * Helpers that pick which timer window matters most, arbitrate which window owns the tray, build
 * window titles and running-timers menu rows, and map go-to link indices to menu command ids and
 * back. Most functions read the same vector of TimerSlot and skip slots whose exists flag is
 * false. TrayOwnership keeps the current owner across calls, and Forget clears it when that window
 * is the owner.
 */
#include "program/timer_windows.h"

#include <algorithm>
#include <cstdio>

namespace program {

// Returns the first existing, started window, except that a paused pick is replaced by a later
// window that is Running(); with no started window the main window is returned.
WindowId MostSignificantTimer(const std::vector<TimerSlot>& windows, WindowId mainWindow) {
    const TimerSlot* chosen = nullptr;
    for (const TimerSlot& window : windows) {
        if (!window.exists || !window.started)
            continue;
        if (!chosen || (chosen->paused && window.Running()))
            chosen = &window;
    }
    return chosen ? chosen->id : mainWindow;
}

TrayOwnership::Take TrayOwnership::Request(WindowId window, bool take, bool runMultipleTimers,
                                           const std::vector<TimerSlot>& windows) {
    Take result;
    // The current owner asking again is granted even with take false; kNoWindow is never treated
    // as already owning.
    if (window == owner_ && window != kNoWindow) {
        result.granted = true;
        return result;
    }
    if (!take)
        return result;
    // With only one timer allowed, the result names the previous owner for pausing, but only when
    // it still exists and is running.
    if (!runMultipleTimers && owner_ != kNoWindow) {
        const auto previous = std::find_if(windows.begin(), windows.end(),
                                           [&](const TimerSlot& slot) { return slot.id == owner_; });
        if (previous != windows.end() && previous->exists && previous->Running())
            result.pause = owner_;
    }
    owner_ = window;
    result.granted = true;
    return result;
}

void TrayOwnership::Forget(WindowId window) {
    if (owner_ == window)
        owner_ = kNoWindow;
}

HotkeyAction ActionForHotkey(const std::vector<TimerSlot>& windows, std::uint32_t keyWord) {
    // On duplicate hotkeys the first matching slot wins.
    for (const TimerSlot& window : windows)
        if (window.exists && window.hotkey && *window.hotkey == keyWord)
            return {window.id};
    return {};
}

std::wstring FormatElapsed(long seconds) {
    if (seconds < 0)
        seconds = 0;
    wchar_t text[32];
    // For 3725 seconds this gives "01:02:05"; hours are not wrapped, so 360000 gives "100:00:00".
    std::swprintf(text, 32, L"%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::wstring TimerTitleEnd(const TimerSlot& window) {
    std::wstring end = L" - " + FormatElapsed(window.elapsedSeconds);
    if (window.started)
        end += window.paused ? L" (paused)" : L" (running)";
    return end;
}

std::wstring TimerTitle(const TimerSlot& window) { return window.project + L" - " + window.task + TimerTitleEnd(window); }

RunningTimersMenu BuildRunningTimersMenu(const std::vector<TimerSlot>& windows, WindowId mainWindow,
                                         WindowId callingWindow) {
    RunningTimersMenu menu;
    int number = 0;
    for (const TimerSlot& window : windows) {
        if (!window.exists) {
            // Vanished slots are purged, except the main and calling windows.
            if (window.id != mainWindow && window.id != callingWindow)
                menu.purge.push_back(window.id);
            continue;
        }
        // Rows keep the order of their numbers: the tenth row comes after the ninth.
        menu.rows.push_back(
            {std::to_wstring(++number) + L". ", window.project, window.task, TimerTitleEnd(window), window.id});
    }
    return menu;
}

int GotoCommand(std::size_t link) {
    constexpr std::size_t first = kGotoLastCommand - kGotoFirstCommand + 1;
    if (link < first)
        return kGotoFirstCommand + static_cast<int>(link);
    return kGotoMoreFirstCommand + static_cast<int>(link - first);
}

// Inverse of GotoCommand; ids outside both ranges give nullopt.
std::optional<std::size_t> GotoLinkOf(int command) {
    if (command >= kGotoFirstCommand && command <= kGotoLastCommand)
        return static_cast<std::size_t>(command - kGotoFirstCommand);
    if (command >= kGotoMoreFirstCommand && command <= kGotoMoreLastCommand)
        return static_cast<std::size_t>(kGotoLastCommand - kGotoFirstCommand + 1 + command - kGotoMoreFirstCommand);
    return std::nullopt;
}

}  // namespace program
