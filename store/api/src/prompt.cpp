/*
 * Shows error, question and information prompts to the user. AskUser sends each prompt either to a
 * hook the host installed with SetPromptHook or to a Qt message box. The hook and its context are
 * process-wide state that both functions share.
 */
#include "store/api/prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>

namespace stowkeeper {
namespace {

// Set only through SetPromptHook. The context is passed back to the hook on every call.
PromptHook g_hook = nullptr;
void* g_hookContext = nullptr;

bool ShowQtMessageBox(PromptKind kind, const std::wstring& text) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The box is shown only when a QApplication exists and this is its thread. Otherwise it
    // returns false, which a question treats as "no".
    if (!app || QThread::currentThread() != app->thread())
        return false;
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (kind == kPromptQuestion) {
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Yes | QMessageBox::No;
    } else if (kind == kPromptInformation) {
        icon = QMessageBox::Information;
    }
    QMessageBox box(icon, QString::fromWCharArray(kPromptCaption), QString::fromStdWString(text), buttons);
    const int answer = box.exec();
    // A question is true only for Yes. Other kinds report true once the box closes.
    return kind == kPromptQuestion ? answer == QMessageBox::Yes : true;
}

}  // namespace

bool AskUser(PromptKind kind, const std::wstring& text) {
    if (g_hook)
        return g_hook(kind, kPromptCaption, text.c_str(), g_hookContext) != 0 || kind != kPromptQuestion;
    return ShowQtMessageBox(kind, text);
}

void SetPromptHook(PromptHook hook, void* context) {
    g_hook = hook;
    // Clearing the hook also clears the context, so a stale context is never passed on.
    g_hookContext = hook ? context : nullptr;
}

}  // namespace stowkeeper
