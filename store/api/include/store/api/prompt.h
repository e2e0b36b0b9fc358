#pragma once
// The library's message boxes: caption "LedgerWeave", no owner window.

#include <string>

#include "store/api/stowkeeper_exports.h"

namespace stowkeeper {

inline constexpr const wchar_t* kPromptCaption = L"LedgerWeave";

// Shows the box (or hands it to the installed hook) and returns true when the answer is Yes;
// OK boxes return true once acknowledged. The hook answers when one is installed; otherwise a
// process with a Qt application shows a modal Qt message box on its GUI thread; with no way to
// ask the user the answer is No.
bool AskUser(PromptKind kind, const std::wstring& text);

// The hook and its context; null removes it. Called under the export lock.
void SetPromptHook(PromptHook hook, void* context);

}  // namespace stowkeeper
