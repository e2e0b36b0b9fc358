#pragma once
// A wait on FreshBooks made in place on the GUI thread: no event loop runs meanwhile, the window
// system keeps the keys and clicks given during it, and hands them over once the caller is back in
// the event loop. The user gave that input looking at the screen as it was when the wait began,
// so for the life of an InPlaceWait:
//
//  - On construction, what the caller changed before the wait is drawn: windows just shown are on
//    the screen, moved or resized ones at their new place and size, a drop-down just closed is
//    gone, every shown window is painted anew, and the display has done all of it (the wait
//    cursor the caller shows included). Waiting for a new window to show is bounded (half a
//    second, and only once for a window that the display does not show, as on another desktop);
//    while it waits, events other than input are handled. Then the screen is noted: which widget
//    was drawn where.
//  - The input given until the object goes (and whatever input was still waiting when it began)
//    is held input. Once handed over, each held key or click acts only after what the input
//    before it left to be done later (posted steps, such as a drop-down that opens after a
//    Return) has run, as if it had been given slowly.
//  - A held click acts only on what was drawn where it was given: the widget under it now must be
//    the one drawn there when the wait began, shown then and at the same place. A drop-down that
//    opened since, a window or control that moved, showed or hid since, takes no held click: the
//    click is dropped, and with it everything held after it (keys go nowhere the user did not
//    pick). Held keys act as they do.
//
// Waits may follow one another, also while the input held by an earlier one is handed over (a
// held key whose act waits again): each one's input is judged against its own picture. Without a
// running QApplication the object does nothing. GUI thread only; make it on the stack around the
// request, after the wait cursor is up.

#include <memory>

namespace platform {

class InPlaceWait {
public:
    InPlaceWait();
    ~InPlaceWait();
    InPlaceWait(const InPlaceWait&) = delete;
    InPlaceWait& operator=(const InPlaceWait&) = delete;

    struct Picture;  // what was drawn where when the wait began

private:
    std::shared_ptr<const Picture> drawn_;
};

}  // namespace platform
