#pragma once
// Message boxes. Everything the program shows in a box goes through the current
// MessageBoxes object: by default modal Qt message boxes without an owner window (or, where no
// Qt application runs on the calling thread, a line on standard error); tests put a recorder
// in its place with ScopedMessageBoxes.

#include <string>

namespace platform {

enum class BoxIcon { Error, Warning, Information };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the text and returns when the user has closed the box. An empty caption gives
    // the application's own name as caption.
    virtual void Show(BoxIcon icon, const std::wstring& caption, const std::wstring& text) = 0;
};

// The boxes in use now.
MessageBoxes& GetMessageBoxes();

// Shorthand for GetMessageBoxes().Show(...).
void ShowMessageBox(BoxIcon icon, const std::wstring& caption, const std::wstring& text);

// Puts other boxes in place for the life of the object (the previous ones come back after it).
class ScopedMessageBoxes {
public:
    explicit ScopedMessageBoxes(MessageBoxes& replacement);
    ~ScopedMessageBoxes();
    ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
    ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

private:
    MessageBoxes* previous_;
};

}  // namespace platform
