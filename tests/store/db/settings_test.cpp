// The SETTINGS and BIN_SETTINGS tables and the typed accessors by name.

#include "db_fixture.h"

#include "platform/paths.h"
#include "store/db/settings.h"
#include "platform/text.h"

#include <gtest/gtest.h>

using dbtest::DbTest;

namespace {

// Tests the named settings against a live database. The typed getters create a missing setting
// with its default, numbers are read and written without the locale, empty text is stored as NULL,
// and BIN_SETTINGS rows carry raw bytes. SettingsTest adds helpers that read SETTINGS rows
// directly through SQL, so each test compares what the accessors report with what the table holds.
// Each new setting also gets an OBJECTS row, which the tests count to see whether anything was
// written.
class SettingsTest : public DbTest {
protected:
    // Binds one text parameter to any count query.
    long Count(const std::wstring& sql, const std::wstring& name) {
        return QueryLong(sql, ibase::ibParams().Text(name));
    }
    long SettingRows(const std::wstring& name) {
        return Count(L"SELECT COUNT(*) FROM SETTINGS WHERE SETT_FIELD = ?", name);
    }
    long ObjectRows() { return QueryLong(L"SELECT COUNT(*) FROM OBJECTS"); }
    // The stored value text; "(null)" for NULL, "(none)" without a row.
    std::wstring Stored(const std::wstring& name) {
        DatabaseAccess access(*session_);
        ibase::ibReader reader(access.Database());
        reader.Execute(L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = ?", ibase::ibParams().Text(name));
        // No row means the setting was never created, which is different from a row holding NULL.
        if (!reader.Fetch())
            return L"(none)";
        ibase::ibData data(&reader);
        return data.IsNull(0) ? L"(null)" : data.GetString(0);
    }
    // Writes the text in a transaction of its own and commits it, so the value is in the table
    // before the next read.
    void Store(const std::wstring& name, const std::wstring& value) {
        TransactionScope scope;
        SetSettingText(name, value);
        scope.Commit();
    }
};

TEST_F(SettingsTest, AMissingSettingIsCreatedWithItsDefaultOnce) {
    // The first read inserts COUNTER with its default of 7. The second read gets the stored 7,
    // ignores its own default of 9 and adds no OBJECTS row.
    EXPECT_EQ(7, GetSettingInt(L"COUNTER", 7));
    EXPECT_EQ(L"7", Stored(L"COUNTER"));
    const long objects = ObjectRows();
    EXPECT_EQ(7, GetSettingInt(L"COUNTER", 9));
    EXPECT_EQ(objects, ObjectRows()) << "reading an existing setting writes nothing";

    EXPECT_EQ(L"fallback", GetSettingText(L"NAME", L"fallback"));
    EXPECT_EQ(L"fallback", Stored(L"NAME"));
    // version already exists in the base database as 1.00, so the default x is not used.
    EXPECT_EQ(L"1.00", GetSettingText(L"version", L"x"));
}

TEST_F(SettingsTest, NumbersAreReadAndWrittenWithoutTheLocale) {
    // The tests run under a decimal-comma locale.
    EXPECT_EQ(1.5, GetSettingDouble(L"RATE", 1.5));
    // Written with a decimal point even though the locale uses a comma.
    EXPECT_EQ(L"1.5", Stored(L"RATE"));
    EXPECT_DOUBLE_EQ(0.333333, GetSettingDouble(L"THIRD", 1.0 / 3.0)) << "six significant digits";
    EXPECT_EQ(L"0.333333", Stored(L"THIRD"));
    // The stored text 1.00 reads as 1.0.
    EXPECT_DOUBLE_EQ(1.0, GetSettingDouble(L"version", 0.0));

    struct Case {
        std::wstring text;
        int value;
    };
    // Reading stops at the first character that is not a digit, after leading spaces. Text without
    // digits, and empty text stored as NULL, give 0, never the default 99.
    for (const Case& c : {Case{L" 12abc", 12}, Case{L"-3", -3}, Case{L"abc", 0}, Case{L"", 0}}) {
        Store(L"INT", c.text);
        EXPECT_EQ(c.value, GetSettingInt(L"INT", 99)) << platform::WideToUtf8(c.text);
    }
}

// Only the first write of a name inserts a row; later writes update that one row.
TEST_F(SettingsTest, SettersInsertOnceAndThenUpdate) {
    {
        TransactionScope scope;
        SetSettingText(L"ACCOUNT", L"first");
        scope.Commit();
    }
    const long objects = ObjectRows();
    EXPECT_EQ(1, SettingRows(L"ACCOUNT"));
    EXPECT_EQ(L"first", Stored(L"ACCOUNT"));
    {
        TransactionScope scope;
        SetSettingText(L"ACCOUNT", L"second");
        SetSettingInt(L"COUNT", 42);
        scope.Commit();
    }
    EXPECT_EQ(L"second", Stored(L"ACCOUNT"));
    EXPECT_EQ(L"42", Stored(L"COUNT"));
    EXPECT_EQ(1, SettingRows(L"ACCOUNT"));
    EXPECT_EQ(objects + 1, ObjectRows()) << "only the new setting adds an OBJECTS row";
}

TEST_F(SettingsTest, EmptyValuesAreStoredAsNullAndApostrophesAsTheyAre) {
    Store(L"EMPTY", L"");
    EXPECT_EQ(L"(null)", Stored(L"EMPTY"));
    EXPECT_EQ(L"", GetSettingText(L"EMPTY", L"default"));

    // A name and a value that both contain apostrophes round-trip and still match exactly one row.
    Store(L"O'Brien's", L"it's");
    EXPECT_EQ(L"it's", GetSettingText(L"O'Brien's", L""));
    EXPECT_EQ(1, SettingRows(L"O'Brien's"));
}

// The scope ends without Commit, so the row the getter inserted with its default is rolled back.
TEST_F(SettingsTest, AMissingSettingReadInsideATransactionGoesWithIt) {
    {
        TransactionScope scope;
        EXPECT_EQ(L"temp", GetSettingText(L"TEMP", L"temp"));
    }
    EXPECT_EQ(L"(none)", Stored(L"TEMP"));
}

TEST_F(SettingsTest, GettersTurnFailuresIntoMessages) {
    // With the database released and the settings naming a missing file, the getter's failure
    // comes out as a thrown message that names the file.
    session_->ReleaseDatabase();
    settings_->SetDatabaseFile(platform::PathText(dir_ / "gone.fdb"));
    const std::wstring message = dbtest::ThrownMessage([] { GetSettingInt(L"X", 1); });
    EXPECT_NE(std::wstring::npos, message.find(L"gone.fdb")) << platform::WideToUtf8(message);
}

TEST_F(SettingsTest, BinarySettingsRoundTripAndEmptyBytesAreNull) {
    std::vector<unsigned char> bytes(2052);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    {
        TransactionScope scope;
        FB::BinSetting record(0);
        record.SetField(L"ACC_LOG_ID_5");
        record.SetData(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_TRUE(record.Save());
        // A record saved without data is stored with SETTINGS NULL.
        FB::BinSetting empty(0);
        empty.SetField(L"EMPTY");
        EXPECT_TRUE(empty.Save());
        scope.Commit();
    }
    const long id = FindBinSettingId(L"ACC_LOG_ID_5");
    ASSERT_NE(0, id);
    // FindBinSettingId answers 0 for a field that does not exist.
    EXPECT_EQ(0, FindBinSettingId(L"NOT_THERE"));
    EXPECT_EQ(1, Count(L"SELECT COUNT(*) FROM BIN_SETTINGS WHERE FIELD = ? AND SETTINGS IS NULL", L"EMPTY"));

    FB::BinSetting loaded(id);
    EXPECT_TRUE(loaded.IsPersistent());
    EXPECT_EQ(bytes, loaded.GetData());
    EXPECT_FALSE(loaded.Save()) << "nothing changed, nothing written";

    const unsigned char other[] = {1, 2, 3};
    {
        TransactionScope scope;
        // Save writes the changed data, and reloading by id shows the new three bytes.
        loaded.SetData(other, 3);
        loaded.Save();
        scope.Commit();
    }
    EXPECT_EQ(std::vector<unsigned char>(other, other + 3), FB::BinSetting(id).GetData());
    {
        TransactionScope scope;
        // Delete removes the BIN_SETTINGS row and also the OBJECTS row with the same id.
        loaded.Delete();
        scope.Commit();
    }
    EXPECT_EQ(0, FindBinSettingId(L"ACC_LOG_ID_5"));
    EXPECT_EQ(0, QueryLong(L"SELECT COUNT(*) FROM OBJECTS WHERE OBJECT_ID = ?", ibase::ibParams().Long(id)));
}

TEST_F(SettingsTest, RowsByIdAndClones) {
    const long id = FB::Settings::FindIdByField(L"version");
    ASSERT_NE(0, id);
    FB::Settings byId(id);
    EXPECT_TRUE(byId.IsPersistent());
    EXPECT_EQ(L"1.00", byId.GetValue());
    // The clone keeps the id and reports the type name Settings.
    std::unique_ptr<FB::Object> clone(byId.Clone());
    EXPECT_EQ(id, clone->GetId());
    EXPECT_EQ(L"Settings", clone->GetTypeName());

    // An OBJECTS row without a SETTINGS row: the object is not persistent.
    FB::BinSetting notABinSetting(id);
    EXPECT_FALSE(notABinSetting.IsPersistent());
}

}  // namespace
