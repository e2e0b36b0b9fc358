#pragma once
// The wait cursor for the life of a scope. It shows only on the thread of a running Qt GUI
// application; elsewhere the object does nothing. Scopes may nest; the cursor shows while any of
// them lives.
//
// A modal dialog or box opened while a scope lives is the user's to work in: over it, and over
// every window while it is open, the cursor is the normal one, and the wait cursor comes back
// when it closes. A scope begun inside such a dialog shows the wait cursor again until it ends.

namespace platform {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_ = false;
};

}  // namespace platform
