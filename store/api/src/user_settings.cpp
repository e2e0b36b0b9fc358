#include "store/api/user_settings.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace stowkeeper {
namespace {

QString Key(const char* name) { return QStringLiteral("Settings/") + QString::fromLatin1(name); }

std::unique_ptr<QSettings> OpenUserSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmere"),
                                       QStringLiteral("LedgerWeave"));
}

}  // namespace

std::optional<std::wstring> ReadUserSetting(const char* name) {
    const auto settings = OpenUserSettings();
    if (!settings->contains(Key(name)))
        return std::nullopt;
    return settings->value(Key(name)).toString().toStdWString();
}

void WriteUserSetting(const char* name, const std::wstring& value) {
    OpenUserSettings()->setValue(Key(name), QString::fromStdWString(value));
}

std::optional<std::wstring> UserDatabaseSettings::GetDatabaseFile() const { return ReadUserSetting("DatabaseFile"); }

void UserDatabaseSettings::SetDatabaseFile(const std::wstring& path) { WriteUserSetting("DatabaseFile", path); }

std::wstring UserDatabaseSettings::GetDatabasePassword() const {
    const std::optional<std::wstring> password = ReadUserSetting("DatabasePassword");
    return password && !password->empty() ? *password : MemoryDatabaseSettings::DefaultPassword();
}

}  // namespace stowkeeper
