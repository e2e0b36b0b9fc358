#include "platform/qt/user_folders.h"

#include "platform/private_files.h"

#include <system_error>

namespace platform {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

namespace {

// The folder from the environment or below the home folder (HOME, else the passwd entry);
// empty when the user has no home folder.
std::filesystem::path BaseFolder(const char* variable, const char* below) {
    try {
        return UserBaseFolder(variable, below);
    } catch (const std::wstring&) {
        return {};
    }
}

}  // namespace

std::filesystem::path UserConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path UserDataFolder() {
    const std::filesystem::path base = BaseFolder("XDG_DATA_HOME", ".local/share");
    return base.empty() ? base : base / "Quillmere" / "LedgerWeave";
}

}  // namespace platform
