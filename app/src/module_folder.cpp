/*
 * Returns the running executable's folder as wide text ending in '/', or empty text when the
 * executable path or its parent is unknown.
 */
#include "app/module_folder.h"

#include "platform/paths.h"
#include "platform/qt/user_folders.h"

std::wstring GetModuleFolder() {
    const auto program = platform::ExecutablePath();
    if (program.empty() || !program.has_parent_path())
        return {};
    std::wstring folder = platform::PathText(program.parent_path());
    if (folder.empty() || folder.back() != L'/')
        folder += L'/';
    return folder;
}
