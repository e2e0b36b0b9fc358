#pragma once
// The user input that a wait held back (an event loop run with QEventLoop::ExcludeUserInputEvents)
// is delivered when the next event loop runs without that flag. By then the window that waited
// has usually changed state (a log finished resets its timer): a click made on it while it was
// disabled would act on what it shows now.
//
// DropHeldInput delivers that input at once while `window` is still disabled, so that what was
// meant for it goes where input to a disabled window goes (nowhere), and posts what was meant for
// other windows to them again: it is handled once the caller is back in the event loop, never
// inside the caller (a click on the tray's Exit must not delete windows under it). Keys that
// follow such input to `window` (which still has the focus) are given to the menu that the input
// opens (the tray's), while it is open; when it opens none, they are dropped too. Other events
// that come meanwhile are handled as in any event loop, and a question or a menu that one of them
// opens (a tick's) takes its input. Call it on the GUI thread before the window is enabled again.
//
//     setEnabled(false);
//     ... wait in an event loop that excludes user input ...
//     platform::DropHeldInput(this);
//     setEnabled(true);

class QWidget;

namespace platform {

void DropHeldInput(QWidget* window);

}  // namespace platform
