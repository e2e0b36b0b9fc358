#pragma once
// The user input that a wait held back (an event loop run with QEventLoop::ExcludeUserInputEvents)
// is delivered when the next event loop runs without that flag. By then the window that waited
// has usually changed state (a log finished resets its timer): a click made on it while it was
// disabled would act on what it shows now.
//
// DropHeldInput delivers that input at once while `window` is still disabled, so that what was
// meant for it goes where input to a disabled window goes (nowhere), and posts a click meant for
// the tray icon to it again: it is handled once the caller is back in the event loop, never
// inside the caller (a click on the tray's Exit must not delete windows under it), and when the
// caller brings up a question or message meanwhile (a failed log's), once that is closed: a
// click on the tray icon is neither lost to it nor opens the menu under it. Clicks held for other
// windows (another timer window) are dropped: they were given to the window as it was before
// the answer. Keys pressed during the wait are dropped, whatever window they went to, and so are
// global hotkeys (see InputHeld): only a click held for the tray icon acts afterwards (its menu
// opens, and a key typed after the click does not choose in it).
// Other events that come meanwhile are handled as in any event loop, and a question or a menu
// that one of them opens (a tick's) takes its input, but for the global hotkeys, which never go to
// a question: they are dropped for as long as the hand-over lasts. Call it on the GUI thread
// before the window is enabled again. Without a window (nullptr: a wait that disabled none, such
// as the settling of a log left over) the same holds for every window.
//
//     setEnabled(false);
//     ... wait in an event loop that excludes user input ...
//     platform::DropHeldInput(this);
//     setEnabled(true);

#include <chrono>
#include <functional>

class QAbstractButton;
class QDialog;
class QWidget;

namespace platform {

void DropHeldInput(QWidget* window);

// Whether a wait holds the user's input now (DropHeldInput's hand-over, WaitInDialog's wait, a
// wait under an InputHold): a global hotkey pressed then is dropped, as other keys are, and so it
// is while a question or menu that opened during the wait is open, though that takes its own
// clicks and keys. GUI thread only.
bool InputHeld();

// Holds the user's input for as long as it lives (InputHeld is true meanwhile), however the wait
// it stands for ends, an exception out of its event loop included. For a wait that holds the rest
// of the input itself, an event loop run with QEventLoop::ExcludeUserInputEvents: the window
// system keeps that input back, but not from a question that opens inside the loop and runs one of
// its own. Make it on the stack, on the GUI thread.
class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

// Runs `wait`, a wait on FreshBooks made in place on the GUI thread (no event loop runs meanwhile,
// so the window system holds all the input given), then drops the keys given meanwhile and hands
// a click on the tray icon on (DropHeldInput(nullptr)), also when it throws: before a message
// about it shows. Only for a wait whose input must not act after it (a sign-in, a Log's wait for
// its task list): a list that merely fills is asked for beside the window, which stays live.
template <class Wait>
void DropHeldInputAfter(Wait&& wait) {
    try {
        wait();
    } catch (...) {
        DropHeldInput(nullptr);
        throw;
    }
    DropHeldInput(nullptr);
}

// A dialog's wait on FreshBooks (a sign-in), held as the log's wait is: `work` runs on a thread of
// its own while the dialog waits in an event loop of its own, so that every window goes on
// redrawing and ticking. Meanwhile the dialog shows that it waits (the wait cursor, and every
// control disabled but `cancel`): clicks and keys given to it are dropped, also those that come
// as the answer does (see DropHeldInput); a click on the tray icon (which the modal dialog
// blocks) is held and posted to it again once the wait is over, while clicks on the other
// windows that the dialog blocks are dropped, as the dialog would drop them, and so are keys to
// other windows and global hotkeys: a click on the tray opens its menu once the dialog that
// waited has closed, and nothing else given during the wait acts after it.
//
// Closing the dialog meanwhile (its Cancel, Escape, its close box) ends the wait at once with
// Cancelled: `work` runs on unanswered, and when it succeeds after all, `undo` takes back what it
// set up (on the work's thread; on the caller's when the two ended together). The same holds when
// the program is asked to end during the wait (QCoreApplication::exit): the wait ends with Ended,
// and the end of the program must then not unload what `work` runs inside (see
// DialogWaitsRunningAfter). So `work` and `undo` own what they use, or use only what lives to
// the end of the process. An exception out of the wait's event loop (a tick's) gives the work up
// the same way, and goes on to the caller. Answered: the work has ended, and what it threw is
// thrown here. Call on the GUI thread, from inside the dialog's modal run.
enum class DialogWaitEnd { Answered, Cancelled, Ended };

DialogWaitEnd WaitInDialog(QDialog* dialog, QAbstractButton* cancel, std::function<void()> work,
                           std::function<void()> undo);

// How many works of dialog waits are still running, after waiting up to `limit` for them to end.
int DialogWaitsRunningAfter(std::chrono::milliseconds limit);

}  // namespace platform
