/*
 * Stores the user's database settings as wide strings under one registry key, converting each
 * UTF-8 setting name to wide text. A read that does not return kRegistryOk yields no value, and a
 * failed write throws a std::wstring.
 */
#include "store/api/user_settings.h"

#include "platform/qt/registry.h"
#include "platform/text.h"

namespace stowkeeper {
namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Quillmere\\LedgerWeave\\Settings";

std::wstring NameOf(const char* name) { return platform::Utf8ToWide(name); }

}  // namespace

std::optional<std::wstring> ReadUserSetting(const char* name) {
    std::wstring value;
    // Any status other than kRegistryOk gives no value, whatever the reason.
    if (platform::ReadRegistryString(kSettingsKey, NameOf(name), value) != platform::kRegistryOk)
        return std::nullopt;
    return value;
}

void WriteUserSetting(const char* name, const std::wstring& value) {
    if (platform::WriteRegistryString(kSettingsKey, NameOf(name), value) != platform::kRegistryOk)
        throw L"The setting \"" + NameOf(name) + L"\" could not be written to the program's settings file.";
}

std::optional<std::wstring> UserDatabaseSettings::GetDatabaseFile() const { return ReadUserSetting("DatabaseFile"); }

void UserDatabaseSettings::SetDatabaseFile(const std::wstring& path) { WriteUserSetting("DatabaseFile", path); }

std::wstring UserDatabaseSettings::GetDatabasePassword() const {
    const std::optional<std::wstring> password = ReadUserSetting("DatabasePassword");
    // A missing password and an empty stored password both fall back to the default one.
    return password && !password->empty() ? *password : MemoryDatabaseSettings::DefaultPassword();
}

}  // namespace stowkeeper
