/*
 * Shows notices and asks questions in message boxes through a replaceable MessageBoxes object. The
 * free functions all go through GetMessageBoxes, which returns the object installed by the newest
 * live ScopedMessageBoxes, or else a shared Qt implementation. That implementation builds a
 * QMessageBox with plain text and runs it modally. Off the GUI thread it writes caption and text
 * to stderr instead, and Ask then returns the set's refusing answer.
 */
#include "platform/qt/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace platform {
namespace {

// False also when the application is no QApplication (a console QCoreApplication), so such
// programs always take the terminal path.
bool OnGuiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

void WriteToTerminal(const std::wstring& caption, const std::wstring& text) {
    std::fprintf(stderr, "%s: %s\n", WideToUtf8(caption).c_str(), WideToUtf8(text).c_str());
    std::fflush(stderr);
}

QMessageBox::Icon QtIcon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Question: return QMessageBox::Question;
    // Information, and any value not named here, gets the information icon.
    case BoxIcon::Information: break;
    }
    return QMessageBox::Information;
}

// The window a box belongs to: its owner's, else the modal dialog open now (a box raised while
// one is open comes from it), else none.
QWidget* OwnerWindow(QWidget* owner) {
    if (owner)
        return owner->window();
    return QApplication::activeModalWidget();
}

QString Caption(const std::wstring& caption) {
    // An empty caption falls back to the application's name.
    return caption.empty() ? QApplication::applicationName() : QString::fromStdWString(caption);
}

// The buttons of a set, in the order they stand in the box, with their texts and roles.
struct ButtonSpec {
    BoxAnswer answer;
    const char* text;
    QMessageBox::ButtonRole role;
};

// The first entry of each set becomes the default button when Ask's default answer is not in the
// set; an '&' marks the following letter as the button's keyboard shortcut.
std::vector<ButtonSpec> ButtonsOf(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::OkCancel:
        return {{BoxAnswer::Ok, "OK", QMessageBox::AcceptRole}, {BoxAnswer::Cancel, "Cancel", QMessageBox::RejectRole}};
    case BoxButtons::YesNo:
        return {{BoxAnswer::Yes, "&Yes", QMessageBox::YesRole}, {BoxAnswer::No, "&No", QMessageBox::NoRole}};
    case BoxButtons::YesNoCancel:
        return {{BoxAnswer::Yes, "&Yes", QMessageBox::YesRole},
                {BoxAnswer::No, "&No", QMessageBox::NoRole},
                {BoxAnswer::Cancel, "Cancel", QMessageBox::RejectRole}};
    case BoxButtons::CancelTryContinue:
        return {{BoxAnswer::Cancel, "Cancel", QMessageBox::RejectRole},
                {BoxAnswer::TryAgain, "&Try Again", QMessageBox::ActionRole},
                {BoxAnswer::Continue, "&Continue", QMessageBox::ActionRole}};
    }
    return {};
}

class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(QWidget* owner, BoxIcon icon, const std::wstring& caption, const std::wstring& text) override {
        if (!OnGuiThread()) {
            // No window can be shown from here: the text still reaches the user's terminal.
            WriteToTerminal(caption, text);
            return;
        }
        // With a parent the box opens centred on it.
        QMessageBox box(QtIcon(icon), Caption(caption), QString::fromStdWString(text), QMessageBox::Ok,
                        OwnerWindow(owner));
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    BoxAnswer Ask(QWidget* owner, BoxIcon icon, const std::wstring& caption, const std::wstring& text,
                  BoxButtons buttons, BoxAnswer defaultAnswer) override {
        if (!OnGuiThread()) {
            WriteToTerminal(caption, text);
            return RefusingAnswer(buttons);
        }
        // The box is parented to the owner's top-level window, else to whatever window is active,
        // so it opens centred on it.
        QMessageBox box(QtIcon(icon), Caption(caption), QString::fromStdWString(text), QMessageBox::NoButton,
                        owner ? owner->window() : QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);
        std::vector<std::pair<QAbstractButton*, BoxAnswer>> made;
        QPushButton* first = nullptr;
        QPushButton* chosen = nullptr;
        for (const ButtonSpec& entry : ButtonsOf(buttons)) {
            QPushButton* button = box.addButton(QString::fromLatin1(entry.text), entry.role);
            made.emplace_back(button, entry.answer);
            if (!first)
                first = button;
            if (entry.answer == defaultAnswer)
                chosen = button;
        }
        // Example: YesNo with defaultAnswer Cancel matches no button, so "&Yes", the first,
        // becomes the default.
        box.setDefaultButton(chosen ? chosen : first);
        // Escape and the title bar's close give the refusing button.
        const BoxAnswer refusing = RefusingAnswer(buttons);
        // Only the button carrying the refusing answer is made the escape button; with YesNo that
        // is "&No".
        for (auto& [button, answer] : made)
            if (answer == refusing)
                box.setEscapeButton(button);
        box.exec();
        // clickedButton is matched against the buttons made here; a box closed without any of them
        // falls through to the refusing answer.
        for (auto& [button, answer] : made)
            if (box.clickedButton() == button)
                return answer;
        return refusing;
    }
};

QtMessageBoxes& DefaultBoxes() {
    static QtMessageBoxes boxes;
    return boxes;
}

// Null means no replacement is installed and the default Qt boxes are used; atomic so that a
// thread off the GUI thread can read it while a scope changes it.
std::atomic<MessageBoxes*> currentBoxes{nullptr};

}  // namespace

BoxAnswer RefusingAnswer(BoxButtons buttons) {
    // YesNo has no Cancel, so No is its refusal; every other set refuses with Cancel.
    return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
}

MessageBoxes& GetMessageBoxes() {
    MessageBoxes* boxes = currentBoxes.load();
    return boxes ? *boxes : DefaultBoxes();
}

void ShowMessageBox(QWidget* owner, BoxIcon icon, const std::wstring& caption, const std::wstring& text) {
    GetMessageBoxes().Show(owner, icon, caption, text);
}

void ShowMessageBox(BoxIcon icon, const std::wstring& caption, const std::wstring& text) {
    GetMessageBoxes().Show(nullptr, icon, caption, text);
}

BoxAnswer AskMessageBox(QWidget* owner, BoxIcon icon, const std::wstring& caption, const std::wstring& text,
                        BoxButtons buttons, BoxAnswer defaultAnswer) {
    return GetMessageBoxes().Ask(owner, icon, caption, text, buttons, defaultAnswer);
}

// Installs the replacement and keeps the one it displaced; the destructor puts that back, so
// nested scopes restore correctly only when they end in reverse order of creation.
ScopedMessageBoxes::ScopedMessageBoxes(MessageBoxes& replacement) : previous_(currentBoxes.exchange(&replacement)) {}

ScopedMessageBoxes::~ScopedMessageBoxes() { currentBoxes.store(previous_); }

}  // namespace platform
