#pragma once
// The program's per-user settings (group "Settings" of organisation "Quillmere", application
// "LedgerWeave"), as far as the library reads them: the database file and its password, and
// the key of the enciphered credentials.

#include <optional>
#include <string>

#include "store/db/session.h"

namespace stowkeeper {

// The value of a setting; no value when it is missing.
std::optional<std::wstring> ReadUserSetting(const char* name);
void WriteUserSetting(const char* name, const std::wstring& value);

// The database session's settings read from the per-user settings: "DatabaseFile", and
// "DatabasePassword" with the built-in password as its default.
class UserDatabaseSettings : public DatabaseSettings {
public:
    std::optional<std::wstring> GetDatabaseFile() const override;
    void SetDatabaseFile(const std::wstring& path) override;
    std::wstring GetDatabasePassword() const override;
};

}  // namespace stowkeeper
