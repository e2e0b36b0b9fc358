/*
 * Stores named text settings in the SETTINGS table and named binary values in BIN_SETTINGS, all
 * through the installed DatabaseSession. Settings and BinSetting each wrap one row: constructing
 * by id loads it, the setters mark it modified, and Save writes only modified rows, updating when
 * the row already has an id and otherwise inserting under the object's id. The free accessors look
 * a setting up by name and store the given default when no row exists. Reads go through
 * ReadSetting, which rethrows every failure as a wide string.
 */
#include "store/db/settings.h"

#include "store/db/session.h"

#include "platform/numbers.h"
#include "platform/text.h"

#include <locale>
#include <sstream>
#include <stdexcept>

namespace {

// Settings, BinSetting and the free accessors all reach the database through the session returned
// here.
DatabaseSession& SettingsSession() { return DatabaseSession::GetInstalled(); }

// Runs a read with a default and turns every failure into the store's wide message.
template <typename Read>
auto ReadSetting(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const FB::DbException& e) {
        // Database errors are rethrown as their own message text, so callers only ever catch
        // std::wstring.
        throw e.GetMessage();
    } catch (const std::runtime_error& e) {
        throw platform::Utf8ToWide(e.what());
    } catch (const std::wstring&) {
        // An already-wide message passes through unchanged; this catch must precede catch (...) or
        // it would be replaced by the generic text.
        throw;
    } catch (...) {
        throw GetUnexpectedErrorText();
    }
}

// A wide stream's default formatting (six significant digits), never the process locale's.
std::wstring DefaultFormat(double value) {
    std::wostringstream out;
    // The classic locale keeps '.' as the decimal point whatever the process locale is. Under six
    // significant digits, 1.5 is written as "1.5" and 1234567.0 as "1.23457e+06".
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

ibase::ibParams& TextOrNull(ibase::ibParams& params, const std::wstring& text) {
    // An empty string is bound as SQL NULL rather than as empty text.
    return text.empty() ? params.Null() : params.Text(text);
}

}  // namespace

namespace FB {

// ---- Settings ---------------------------------------------------------------------------------

Settings::Settings() = default;

// An id of 0 means a new, unsaved setting, so nothing is loaded. If no row matches a nonzero id,
// row_ keeps its default values.
Settings::Settings(long id) : Object(id, false) {
    if (id != 0)
        SettingsSession().LoadSettingRow(id, row_);
}

// Used by Clone; copying the row's id into the object row keeps both ids equal, which IsPersistent
// requires.
Settings::Settings(const SettingsRow& row, bool modified) : row_(row) {
    SetModified(modified);
    GetObjectRow().OBJECT_ID.Assign(row_.OBJECT_ID);
}

Settings::Settings(const std::wstring& name, const std::wstring& defaultValue) {
    // When no row has this name, the default is written at once, so later reads by name find it.
    // Save runs inside the caller's transaction if one is open; otherwise it gets its own scope,
    // which is committed.
    if (SettingsSession().LoadSettingRowByField(name, row_)) {  // one read: the row comes with its id
        GetObjectRow().OBJECT_ID.Assign(row_.OBJECT_ID);
        return;
    }
    row_.SETT_FIELD = name;
    row_.SETT_VALUE = defaultValue;
    SetModified(true);
    if (SettingsSession().IsInTransaction()) {
        Save();
    } else {
        TransactionScope scope;
        Save();
        scope.Commit();
    }
}

bool Settings::Save() {
    // Returns false and does no database work when nothing changed.
    if (!IsModified())
        return false;
    // Object::Save runs first, and the object id read after it is the id SaveSettingRow uses for
    // an insert.
    Object::Save();
    SettingsSession().SaveSettingRow(row_, GetObjectRow().OBJECT_ID.GetId());
    return true;
}

Object* Settings::Clone() const { return new Settings(row_, IsModified()); }

// True only when both the object row and the settings row carry a nonzero id.
bool Settings::IsPersistent() const { return GetObjectRow().OBJECT_ID.GetId() != 0 && row_.OBJECT_ID.GetId() != 0; }

void Settings::SetValue(const std::wstring& value) {
    row_.SETT_VALUE = value;
    SetModified(true);
}

void Settings::SetValue(int value) {
    // Stored as text; GetIntValue parses it back with ParseLong.
    row_.SETT_VALUE = platform::FormatLong(value);
    SetModified(true);
}

long Settings::GetIntValue() const { return platform::ParseLong(row_.SETT_VALUE); }

long Settings::FindIdByField(const std::wstring& name) { return SettingsSession().LoadSettingByField(name); }

// ---- BinSetting -------------------------------------------------------------------------------

BinSetting::BinSetting() = default;

BinSetting::BinSetting(long id) : Object(id, false) {
    if (id != 0)
        SettingsSession().LoadBinSettingRow(id, row_);
}

BinSetting::BinSetting(const BinSettingRow& row, bool modified) : row_(row) {
    SetModified(modified);
    GetObjectRow().OBJECT_ID.Assign(row_.OBJECT_ID);
}

bool BinSetting::Save() {
    if (!IsModified())
        return false;
    Object::Save();
    SettingsSession().SaveBinSettingRow(row_, GetObjectRow().OBJECT_ID.GetId());
    return true;
}

void BinSetting::Delete() {
    // The BIN_SETTINGS row is removed by GetId before Object::Delete runs.
    SettingsSession().DeleteBinSettingRow(GetId());
    Object::Delete();
}

Object* BinSetting::Clone() const { return new BinSetting(row_, IsModified()); }

bool BinSetting::IsPersistent() const {
    return GetObjectRow().OBJECT_ID.GetId() != 0 && row_.OBJECT_ID.GetId() != 0;
}

void BinSetting::SetField(const std::wstring& field) {
    row_.FIELD = field;
    SetModified(true);
}

void BinSetting::SetData(const unsigned char* data, int length) {
    // A null pointer or a non-positive length clears the data, and empty data is later saved as
    // NULL.
    if (data && length > 0)
        row_.SETTINGS.assign(data, data + length);
    else
        row_.SETTINGS.clear();
    SetModified(true);
}

}  // namespace FB

// Returns 0 when no row has this name.
long FindBinSettingId(const std::wstring& name) { return SettingsSession().FindBinSettingId(name); }

// ---- accessors --------------------------------------------------------------------------------

int GetSettingInt(const std::wstring& name, int defaultValue) {
    return ReadSetting([&] {
        // The default is stored as text when the name is missing. For example, default 5 with no
        // row saves "5" and returns 5.
        FB::Settings setting(name, platform::FormatLong(defaultValue));
        return static_cast<int>(setting.GetIntValue());
    });
}

void SetSettingInt(const std::wstring& name, int value) {
    // A missing row is first inserted with "0" by the constructor and then updated. For example,
    // setting an absent name to 7 inserts "0", then Save writes "7". This path does not go through
    // ReadSetting, so errors propagate unchanged.
    FB::Settings setting(name, L"0");
    setting.SetValue(value);
    setting.Save();
}

double GetSettingDouble(const std::wstring& name, double defaultValue) {
    return ReadSetting([&] {
        // DefaultFormat fixes the text form of the default, independent of the process locale.
        FB::Settings setting(name, DefaultFormat(defaultValue));
        return platform::ParseDouble(setting.GetValue());
    });
}

std::wstring GetSettingText(const std::wstring& name, const std::wstring& defaultValue) {
    return ReadSetting([&] { return FB::Settings(name, defaultValue).GetValue(); });
}

void SetSettingText(const std::wstring& name, const std::wstring& value) {
    FB::Settings setting(name, L"0");
    setting.SetValue(value);
    setting.Save();
}

// ---- SETTINGS and BIN_SETTINGS statements -----------------------------------------------------

long DatabaseSession::LoadSettingByField(const std::wstring& name) {
    DatabaseAccess access(*this);
    try {
        ibase::ibReader reader(access.Database());
        reader.Execute(L"SELECT  OBJECT_ID, SETT_FIELD, SETT_VALUE  FROM SETTINGS  WHERE SETT_FIELD = ?;",
                       ibase::ibParams().Text(name));
        // Returns the id of the first matching row, or 0 when none matches.
        return reader.Fetch() ? ibase::ibData(&reader).GetLong(0) : 0;
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
}

bool DatabaseSession::LoadSettingRowByField(const std::wstring& name, FB::SettingsRow& row) {
    DatabaseAccess access(*this);
    try {
        ibase::ibReader reader(access.Database());
        reader.Execute(L"SELECT  OBJECT_ID, SETT_FIELD, SETT_VALUE  FROM SETTINGS  WHERE SETT_FIELD = ?;",
                       ibase::ibParams().Text(name));
        // On no match, row is left untouched so the caller can fill in a default.
        if (!reader.Fetch())
            return false;
        ibase::ibData data(&reader);
        row.OBJECT_ID.AssignId(data.GetLong(0));
        data.GetString(1, row.SETT_FIELD);
        data.GetString(2, row.SETT_VALUE);
        return true;
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
}

void DatabaseSession::LoadSettingRow(long id, FB::SettingsRow& row) {
    DatabaseAccess access(*this);
    try {
        ibase::ibReader reader(access.Database());
        reader.Execute(L"SELECT  OBJECT_ID, SETT_FIELD, SETT_VALUE  FROM SETTINGS  WHERE OBJECT_ID = ?;",
                       ibase::ibParams().Long(id));
        // When no row matches the id, row keeps whatever it held before.
        if (reader.Fetch()) {
            ibase::ibData data(&reader);
            row.OBJECT_ID.AssignId(data.GetLong(0));
            data.GetString(1, row.SETT_FIELD);
            data.GetString(2, row.SETT_VALUE);
        }
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
}

void DatabaseSession::SaveSettingRow(FB::SettingsRow& row, long id) {
    ibase::ibParams params;
    params.Text(row.SETT_FIELD);
    TextOrNull(params, row.SETT_VALUE);
    // A positive id means the row already exists, so it is updated, with rowId appended last to
    // match the WHERE placeholder. Otherwise the row is inserted under the caller's id.
    const long rowId = NonNegativeId(row.OBJECT_ID.GetId());
    if (rowId > 0) {
        ExecuteSql(L"UPDATE SETTINGS SET SETT_FIELD = ?,SETT_VALUE = ? WHERE OBJECT_ID = ?;", params.Long(rowId));
        return;
    }
    // The insert needs the id as its first parameter, so a separate list is built instead of
    // reusing params.
    ibase::ibParams insert;
    insert.Long(id).Text(row.SETT_FIELD);
    TextOrNull(insert, row.SETT_VALUE);
    ExecuteSql(L"INSERT INTO SETTINGS (OBJECT_ID,SETT_FIELD,SETT_VALUE) VALUES (?,?,?);", insert);
    // Recording the id means the next Save of this row takes the update path.
    row.OBJECT_ID.SetId(id);
}

void DatabaseSession::LoadBinSettingRow(long id, FB::BinSettingRow& row) {
    DatabaseAccess access(*this);
    try {
        ibase::ibReader reader(access.Database());
        reader.Execute(L"SELECT  OBJECT_ID,FIELD,SETTINGS  FROM BIN_SETTINGS WHERE OBJECT_ID = ?;",
                       ibase::ibParams().Long(id));
        if (reader.Fetch()) {
            ibase::ibData data(&reader);
            row.OBJECT_ID.AssignId(data.GetLong(0));
            data.GetString(1, row.FIELD);
            data.GetBlob(2, row.SETTINGS);
        }
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
}

void DatabaseSession::SaveBinSettingRow(FB::BinSettingRow& row, long id) {
    const long rowId = NonNegativeId(row.OBJECT_ID.GetId());
    ibase::ibParams params;
    // The id is added first only for an insert, so one list serves both statements: (id, field,
    // data) for the insert and (field, data, rowId) for the update.
    if (rowId <= 0)
        params.Long(id);
    params.Text(row.FIELD);
    if (row.SETTINGS.empty())
        params.Null();
    else
        params.Blob(row.SETTINGS);
    if (rowId > 0) {
        ExecuteSql(L"UPDATE BIN_SETTINGS SET FIELD = ?,SETTINGS = ? WHERE OBJECT_ID = ?;", params.Long(rowId));
        return;
    }
    ExecuteSql(L"INSERT INTO BIN_SETTINGS (OBJECT_ID,FIELD,SETTINGS)VALUES (?,?,?);", params);
    row.OBJECT_ID.SetId(id);
}

void DatabaseSession::DeleteBinSettingRow(long id) {
    ExecuteSql(L"DELETE FROM BIN_SETTINGS  WHERE OBJECT_ID = ?;", ibase::ibParams().Long(id));
}

long DatabaseSession::FindBinSettingId(const std::wstring& name) {
    DatabaseAccess access(*this);
    try {
        ibase::ibReader reader(access.Database());
        reader.Execute(L"SELECT OBJECT_ID FROM BIN_SETTINGS WHERE FIELD = ?;", ibase::ibParams().Text(name));
        // Returns 0 when no binary setting has this name.
        return reader.Fetch() ? ibase::ibData(&reader).GetLong(0) : 0;
    } catch (const ibase::ibException& e) {
        ThrowAsWide(e);
    }
}
