#include "app/module_folder.h"

#include "platform/qt/user_folders.h"

std::wstring GetModuleFolder() {
    const auto program = platform::ExecutablePath();
    if (program.empty() || !program.has_parent_path())
        return {};
    std::wstring folder = program.parent_path().wstring();
    if (folder.empty() || folder.back() != L'/')
        folder += L'/';
    return folder;
}
