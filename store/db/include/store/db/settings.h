#pragma once
// The two key-value tables of the local database: SETTINGS (named texts) and BIN_SETTINGS
// (named byte strings), each row a persistent object, and the typed accessors by name.

#include "store/db/object.h"

#include <string>
#include <vector>

namespace FB {

struct SettingsRow {
    SharedObjectId OBJECT_ID{0};
    std::wstring SETT_FIELD;
    std::wstring SETT_VALUE;
};

struct BinSettingRow {
    SharedObjectId OBJECT_ID{0};
    std::wstring FIELD;
    std::vector<unsigned char> SETTINGS;
};

class Settings : public Object {
public:
    Settings();
    explicit Settings(long id);
    Settings(const SettingsRow& row, bool modified);
    // The row of that name; a missing one is stored at once with the default value.
    Settings(const std::wstring& name, const std::wstring& defaultValue);

    std::wstring GetTag() const override { return L"[000]"; }
    std::wstring GetTypeName() const override { return L"Settings"; }
    bool Save() override;
    Object* Clone() const override;
    bool IsPersistent() const override;
    long GetId() const override { return row_.OBJECT_ID.GetId(); }

    void SetValue(const std::wstring& value);
    void SetValue(int value);
    std::wstring GetValue() const { return row_.SETT_VALUE; }
    // The value as a base-10 integer (leading blanks skipped, digits up to the first other
    // character, 0 when there are none).
    long GetIntValue() const;
    const SettingsRow& GetRow() const { return row_; }

    static long FindIdByField(const std::wstring& name);

private:
    SettingsRow row_;
};

class BinSetting : public Object {
public:
    BinSetting();
    explicit BinSetting(long id);  // 0: a new, unsaved row
    BinSetting(const BinSettingRow& row, bool modified);

    std::wstring GetTag() const override { return L"[000]"; }
    std::wstring GetTypeName() const override { return L"BinSetting"; }
    bool Save() override;
    void Delete() override;
    Object* Clone() const override;
    bool IsPersistent() const override;
    long GetId() const override { return row_.OBJECT_ID.GetId(); }

    void SetField(const std::wstring& field);
    void SetData(const unsigned char* data, int length);
    const std::vector<unsigned char>& GetData() const { return row_.SETTINGS; }
    const BinSettingRow& GetRow() const { return row_; }

private:
    BinSettingRow row_;
};

}  // namespace FB

long FindBinSettingId(const std::wstring& name);

// Typed access to SETTINGS by name. The getters create a missing row with the default and turn
// every failure into a thrown std::wstring; the setters let failures pass.
int GetSettingInt(const std::wstring& name, int defaultValue);
void SetSettingInt(const std::wstring& name, int value);
double GetSettingDouble(const std::wstring& name, double defaultValue);
std::wstring GetSettingText(const std::wstring& name, const std::wstring& defaultValue);
void SetSettingText(const std::wstring& name, const std::wstring& value);
