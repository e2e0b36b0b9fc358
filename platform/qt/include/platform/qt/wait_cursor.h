#pragma once
// The wait cursor for the life of a scope. It shows only on the thread of a running Qt GUI
// application; elsewhere the object does nothing. Nested objects each restore their own.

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
