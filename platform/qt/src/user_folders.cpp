#include "platform/qt/user_folders.h"

#include <QStandardPaths>

#include <system_error>

namespace platform {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path UserConfigFolder() {
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString());
}

std::filesystem::path UserDataFolder() {
    const std::filesystem::path base(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString());
    return base / "Quillmere" / "LedgerWeave";
}

}  // namespace platform
