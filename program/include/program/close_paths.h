#pragma once
// The paths that close timer windows: a window's close button, the tray's "Disconnect" and
// "Exit", and the end of the desktop session. Every started timer is first offered for logging:
// Yes logs its hours, No keeps it saved (when the keep box is set) or drops its saved state,
// Cancel stops the path. Where several windows are closed together, one answer may be given for
// all of them.

#include <string>
#include <vector>

namespace program {

enum class CloseAnswer { Yes, No, Cancel };

struct CloseReply {
    CloseAnswer answer = CloseAnswer::Cancel;
    bool keep = false;        // the keep box, read after No
    bool sameForAll = false;  // the all-timers box
};

// The question "Would you like to log the hours?" for one timer.
class CloseQuestion {
public:
    virtual ~CloseQuestion() = default;
    // `offerForAll` shows the all-timers box.
    virtual CloseReply Ask(const std::wstring& title, bool offerForAll) = 0;
};

// One timer window as the closing paths see it.
class CloseTarget {
public:
    virtual ~CloseTarget() = default;
    virtual bool Started() const = 0;
    virtual std::wstring Title() const = 0;
    // Logs all of the timer's hours without asking again (when an earlier send of the timer turns
    // out to have reached FreshBooks, the time since that send too); false when that failed (and
    // was reported).
    virtual bool LogHours() = 0;
    // Saves the timer as kept. With `release`, the window lets go of the saved row, so that
    // its next timer is saved as a new row and the kept one stays as it is.
    virtual void KeepSaved(bool release) = 0;
    // Removes the saved timer.
    virtual void DropSaved() = 0;
    // Resets the clock (and the hotkey binding) of the window.
    virtual void ResetClock() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
};

// The close button of one window: the main window is reset and hidden, any other destroyed.
// False when the user cancelled or the hours could not be logged: the window stays as it was.
bool CloseWindow(CloseTarget& window, bool isMainWindow, CloseQuestion& question);

// "Disconnect" (the clocks go on counting) and "Exit" (the windows go): every started window in
// order. False when the user cancelled or a log failed; the windows before it stay handled.
enum class CloseAllPath { Disconnect, Exit };
bool CloseAllTimers(CloseAllPath path, const std::vector<CloseTarget*>& windows, CloseQuestion& question);

// The end of the desktop session: each started window asks once; Yes logs its hours and
// refuses this end of the session (the user ends it again). Any other answer changes nothing:
// the timer stays as last saved. True to refuse the end.
bool RefuseSessionEnd(const std::vector<CloseTarget*>& windows, CloseQuestion& question);

}  // namespace program
