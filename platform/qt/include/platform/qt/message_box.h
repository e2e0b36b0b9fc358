#pragma once
// Message boxes. Everything the program shows in a box goes through the current
// MessageBoxes object: by default modal Qt message boxes (or, where no Qt application runs on the
// calling thread, a line on standard error); tests put a recorder in its place with
// ScopedMessageBoxes.
//
// Two forms: Show tells the user something and has one button (OK); Ask puts a question with a
// set of buttons and returns the button pressed. Both are modal to their owner window and centred
// on it; a box given no owner belongs to the modal dialog open at the time, if any. A
// question that cannot be shown (no Qt application, or asked from a thread other than the GUI
// thread) is answered with the set's refusing button: No, or Cancel where the set has one.

#include <string>

class QWidget;

namespace platform {

enum class BoxIcon { Error, Warning, Information, Question };

// The button sets of a question.
enum class BoxButtons {
    OkCancel,              // OK / Cancel
    YesNo,                 // Yes / No
    YesNoCancel,           // Yes / No / Cancel
    CancelTryContinue,     // Cancel / Try Again / Continue
};

// The button that closed a question. Closing the box by its title bar or Escape gives Cancel
// where the set has it, else No.
enum class BoxAnswer { Ok, Cancel, Yes, No, TryAgain, Continue };

// The answer given for a question nobody could see: No, or Cancel where the set has one.
BoxAnswer RefusingAnswer(BoxButtons buttons);

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the text over owner (none: the open modal dialog, if any) and returns when the user
    // has closed the box. An empty caption gives the application's own name as caption.
    virtual void Show(QWidget* owner, BoxIcon icon, const std::wstring& caption, const std::wstring& text) = 0;

    // Asks the question modally to owner (none: the active window) and returns the button
    // pressed. defaultAnswer names the button that Enter presses; it must belong to the set
    // (otherwise the set's first button is the default). An empty caption gives the
    // application's own name.
    virtual BoxAnswer Ask(QWidget* owner, BoxIcon icon, const std::wstring& caption, const std::wstring& text,
                          BoxButtons buttons, BoxAnswer defaultAnswer) = 0;
};

// The boxes in use now.
MessageBoxes& GetMessageBoxes();

// Shorthand for GetMessageBoxes().Show(...).
void ShowMessageBox(QWidget* owner, BoxIcon icon, const std::wstring& caption, const std::wstring& text);

// A box with no owner of its own.
void ShowMessageBox(BoxIcon icon, const std::wstring& caption, const std::wstring& text);

// Shorthand for GetMessageBoxes().Ask(...).
BoxAnswer AskMessageBox(QWidget* owner, BoxIcon icon, const std::wstring& caption, const std::wstring& text,
                        BoxButtons buttons, BoxAnswer defaultAnswer);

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
