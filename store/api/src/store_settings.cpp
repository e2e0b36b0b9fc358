/*
 * Reads and writes named store settings through the GetSetting and SetSetting helpers, behind one
 * static instance. The offline flag is also kept in an atomic that holds kNotKept until first read
 * and is reset on every write. Last-id counters give BIN_SETTINGS rows their numbered field names.
 */
#include "store/api/store_settings.h"

#include <random>

#include "store/db/settings.h"

namespace stowkeeper {

StoreSettings& StoreSettings::GetInstance() {
    static StoreSettings instance;
    return instance;
}

double StoreSettings::GetVersion() { return GetSettingDouble(kSettingVersion, 0.0); }

// A counter that was never set reads as 0, so the first id handed out is 1.
int StoreSettings::GetLastId(const std::wstring& counterKey) { return GetSettingInt(counterKey, 0); }

void StoreSettings::SetLastId(const std::wstring& counterKey, int value) { SetSettingInt(counterKey, value); }

bool StoreSettings::GetHourGlintOffline() {
    // Uses the kept value when there is one. Otherwise it reads the setting and keeps the result
    // for later calls.
    if (const auto kept = KeptHourGlintOffline())
        return *kept;
    const bool offline = GetSettingInt(kSettingOffline, 0) != 0;
    offline_.store(offline ? 1 : 0);
    return offline;
}

void StoreSettings::SetHourGlintOffline(bool offline) {
    // Forgets the kept value before writing, so the next read reflects the stored setting.
    offline_.store(kNotKept);
    SetSettingInt(kSettingOffline, offline ? 1 : 0);
}

std::optional<bool> StoreSettings::KeptHourGlintOffline() const {
    const int kept = offline_.load();
    if (kept == kNotKept)
        return std::nullopt;
    // Any stored value other than kNotKept maps 0 to false and anything else to true.
    return kept != 0;
}

std::wstring StoreSettings::GetHourGlintOfflineAccountName() {
    return GetSettingText(kSettingOfflineAccountName, std::wstring());
}

void StoreSettings::SetHourGlintOfflineAccountName(const std::wstring& name) {
    SetSettingText(kSettingOfflineAccountName, name);
}

std::wstring StoreSettings::GetDatabaseIdentity() {
    std::wstring identity = GetSettingText(kSettingDatabaseIdentity, std::wstring());
    // The identity is created on the first read when none is stored. It is 32 lowercase hex
    // digits, each from 4 random bits, and is stored so later reads return the same text.
    if (identity.empty()) {
        std::random_device random;
        static const wchar_t digits[] = L"0123456789abcdef";
        for (int i = 0; i < 32; ++i)
            identity += digits[random() & 15];
        SetSettingText(kSettingDatabaseIdentity, identity);
    }
    return identity;
}

}  // namespace stowkeeper
