/*
 * Answers the stowkeeper library's prompt requests with platform message boxes and is installed
 * and removed as the library's prompt hook. Off the GUI thread no box is shown: the prompt answers
 * 0, and any message that is not a question goes to the failure log.
 */
#include "app/store_prompt.h"

#include <QCoreApplication>
#include <QThread>

#include "app/catch_and_log.h"
#include "app/library_binding.h"
#include "platform/qt/message_box.h"

namespace {

bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // False both before a QCoreApplication exists and on any thread other than the application's.
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

int AnswerStorePrompt(int kind, const wchar_t* caption, const wchar_t* text, void*) {
    try {
        // A null caption or text is shown as empty.
        const std::wstring captionText = caption ? caption : L"";
        const std::wstring message = text ? text : L"";
        if (!OnGuiThread()) {
            if (kind != stowkeeper::kPromptQuestion)
                LogFailure(L"StorePrompt", 0, message);
            return 0;
        }
        switch (kind) {
            case stowkeeper::kPromptQuestion:
                // A question defaults to Yes and answers 1 only for Yes; information and every
                // other kind show a box and answer 1.
                return platform::AskMessageBox(nullptr, platform::BoxIcon::Warning, captionText, message,
                                               platform::BoxButtons::YesNo,
                                               platform::BoxAnswer::Yes) == platform::BoxAnswer::Yes
                           ? 1
                           : 0;
            case stowkeeper::kPromptInformation:
                platform::ShowMessageBox(platform::BoxIcon::Information, captionText, message);
                return 1;
            default:
                platform::ShowMessageBox(platform::BoxIcon::Error, captionText, message);
                return 1;
        }
    } catch (...) {
        // Nothing may pass back into the library.
        return 0;
    }
}

void InstallStorePrompt(StowkeeperDLL& library) { library.SetPromptHook(&AnswerStorePrompt, nullptr); }

void RemoveStorePrompt(StowkeeperDLL& library) {
    if (library.IsLoaded())
        library.SetPromptHook(nullptr, nullptr);
}
