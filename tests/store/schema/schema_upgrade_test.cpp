// The upgrade chain on real database files: what the system tables hold at 1.09, the version
// check for each kind of stored version, and a step that fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "store/db/object.h"
#include "store/db/settings.h"
#include "store/schema/entities.h"
#include "store/schema/schema_upgrade.h"
#include "store_fixture.h"

using namespace schema_test;

namespace {

// The tables the chain creates, each column as "NAME TYPE[ NOT NULL]" in table order.
const std::map<std::wstring, std::wstring> kExpectedColumns = {
    {L"FB_CLIENTS",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|CLIENT_ID VARCHAR (50) NOT NULL|"
     L"FIRST_NAME VARCHAR (50)|LAST_NAME VARCHAR (50)|ORGANIZATION VARCHAR (100)|EMAIL VARCHAR (50)|"
     L"USERNAME VARCHAR (50)|WORK_PHONE VARCHAR (50)|HOME_PHONE VARCHAR (50)|MOBILE VARCHAR (50)|"
     L"FAX VARCHAR (50)|NOTES VARCHAR (2000)|P_STREET1 VARCHAR (50)|P_STREET2 VARCHAR (50)|"
     L"P_CITY VARCHAR (50)|P_STATE VARCHAR (50)|P_COUNTRY VARCHAR (50)|P_CODE VARCHAR (50)|"
     L"S_STREET1 VARCHAR (50)|S_STREET2 VARCHAR (50)|S_CITY VARCHAR (50)|S_STATE VARCHAR (50)|"
     L"S_COUNTRY VARCHAR (50)|S_CODE VARCHAR (50)|LOCAL_ONLY SMALLINT|SYNC_ID INTEGER"},
    {L"FB_INVOICES",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|INVOICE_ID VARCHAR (50) NOT NULL|"
     L"CLIENT_ID INTEGER NOT NULL|AMOUNT DOUBLE PRECISION|STATUS VARCHAR (50)|DATE_INVOICE TIMESTAMP|"
     L"PO_NUMBER VARCHAR (50)|DISCOUNT DOUBLE PRECISION|NOTES VARCHAR (2000)|TERMS VARCHAR (500)|"
     L"URL VARCHAR (500)|ORGANIZATION VARCHAR (50)|FIRST_NAME VARCHAR (50)|LAST_NAME VARCHAR (50)|"
     L"P_STREET1 VARCHAR (50)|P_STREET2 VARCHAR (50)|P_CITY VARCHAR (50)|P_STATE VARCHAR (50)|"
     L"P_COUNTRY VARCHAR (50)|P_CODE VARCHAR (50)|LOCAL_ONLY SMALLINT|SYNC_ID INTEGER"},
    {L"FB_INVOICE_DET",
     L"OBJECT_ID INTEGER NOT NULL|INVOICE_ID INTEGER NOT NULL|LINE_AMOUNT DOUBLE PRECISION|"
     L"LINE_NAME VARCHAR (100)|LINE_DESCRIPTION VARCHAR (500)|LINE_UNIT_COST DOUBLE PRECISION|"
     L"LINE_QUANTITY DOUBLE PRECISION|LINE_TAX1_NAME VARCHAR (50)|LINE_TAX2_NAME VARCHAR (50)|"
     L"LINE_TAX1_PERCENT DOUBLE PRECISION|LINE_TAX2_PERCENT DOUBLE PRECISION"},
    {L"FB_ITEMS",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|ITEM_ID VARCHAR (50) NOT NULL|NAME VARCHAR (50)|"
     L"DESCRIPTION VARCHAR (100)|UNIT_COST DOUBLE PRECISION|QUANTITY DOUBLE PRECISION|"
     L"INVENTORY DOUBLE PRECISION|LOCAL_ONLY SMALLINT|SYNC_ID INTEGER"},
    {L"FB_TAXES",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|NAME VARCHAR (50)|TAX_PERCENT DOUBLE PRECISION"},
    {L"FB_PAYMENTS",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|PAYMENT_ID VARCHAR (50) NOT NULL|"
     L"CLIENT_ID INTEGER NOT NULL|INVOICE_ID INTEGER|DATE_PAYMENT TIMESTAMP|AMOUNT DOUBLE PRECISION|"
     L"TYPE VARCHAR (50) NOT NULL|NOTES VARCHAR (500)|PAID_FROM_CREDIT SMALLINT|LOCAL_ONLY SMALLINT|"
     L"SYNC_ID INTEGER"},
    {L"FB_SYNCS", L"OBJECT_ID INTEGER NOT NULL|OPERATION SMALLINT NOT NULL|STARTED_AT TIMESTAMP"},
    {L"GOTO_LINKS",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|GOTO_NAME VARCHAR (50) NOT NULL|"
     L"GOTO_LINK VARCHAR (500) NOT NULL"},
    {L"FB_PROJECTS",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|PROJECT_ID VARCHAR (50) NOT NULL|CLIENT_ID INTEGER|"
     L"SYNC_ID INTEGER|PROJECT_NAME VARCHAR (255) NOT NULL|BILL_METHOD VARCHAR (20) NOT NULL|"
     L"RATE DOUBLE PRECISION|DESCRIPTION VARCHAR (2000)|LOCAL_ONLY SMALLINT"},
    {L"FB_TASKS",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|TASK_ID VARCHAR (50) NOT NULL|SYNC_ID INTEGER|"
     L"TASK_NAME VARCHAR (255) NOT NULL|BILLABLE SMALLINT NOT NULL|RATE DOUBLE PRECISION|"
     L"DESCRIPTION VARCHAR (2000)|LOCAL_ONLY SMALLINT"},
    {L"FB_PROJECT_TASKS",
     L"OBJECT_ID INTEGER NOT NULL|PROJECT_ID INTEGER NOT NULL|TASK_ID INTEGER NOT NULL|SYNC_ID INTEGER|"
     L"LOCAL_ONLY SMALLINT"},
    {L"FB_TIME_ENTRIES",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|TIME_ENTRY_ID VARCHAR (50) NOT NULL|"
     L"PROJECT_ID INTEGER NOT NULL|TASK_ID INTEGER NOT NULL|SYNC_ID INTEGER|HOURS DOUBLE PRECISION|"
     L"NOTES VARCHAR (2000)|FB_DATE VARCHAR (10)|LOCAL_ONLY SMALLINT"},
    {L"TIME_COUNTERS",
     L"OBJECT_ID INTEGER NOT NULL|ACCOUNT_ID INTEGER NOT NULL|PROJECT_ID INTEGER|TASK_ID INTEGER|"
     L"CLIENT_ID INTEGER|NOTES VARCHAR (2000)|ORIGINAL_START_TIME TIMESTAMP NOT NULL|"
     L"START_TIME TIMESTAMP NOT NULL|LAST_ACTIVE_TIME TIMESTAMP NOT NULL|TIME_COUNTER_STATUS SMALLINT NOT NULL"},
};

// Keys of the chain's tables and the five FK_ keys of the base tables:
// "TABLE KIND NAME (COLUMNS)[ -> REFERENCED RULE]".
const std::set<std::wstring> kExpectedConstraints = {
    L"ACCOUNTS FOREIGN KEY FK_ACCOUNTS_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"ACCOUNT_LOGINS FOREIGN KEY FK_ACCOUNT_LOGINS_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",
    L"ACCOUNT_LOGINS FOREIGN KEY FK_ACCOUNT_LOGINS_BIN_SETT (BIN_SETTINGS_ID) -> BIN_SETTINGS CASCADE",
    L"BIN_SETTINGS FOREIGN KEY FK_BIN_SETTINGS_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"SETTINGS FOREIGN KEY FK_SETTINGS_OBJ (OBJECT_ID) -> OBJECTS CASCADE",

    L"FB_CLIENTS PRIMARY KEY PR_FB_CLIENTS (OBJECT_ID)",
    L"FB_CLIENTS UNIQUE UQ_FB_CLIENTS_CLIENT_ID (ACCOUNT_ID,CLIENT_ID)",
    L"FB_CLIENTS FOREIGN KEY FR_FB_CLIENTS_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"FB_CLIENTS FOREIGN KEY FR_FB_CLIENTS_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",
    L"FB_CLIENTS FOREIGN KEY FR_FB_CLIENTS_SYNCS (SYNC_ID) -> FB_SYNCS CASCADE",

    L"FB_INVOICES PRIMARY KEY PR_FB_INVOICES (OBJECT_ID)",
    L"FB_INVOICES UNIQUE UQ_FB_INVOICES_INVOICE_ID (ACCOUNT_ID,INVOICE_ID)",
    L"FB_INVOICES FOREIGN KEY FR_FB_INVOICES_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"FB_INVOICES FOREIGN KEY FR_FB_INVOICES_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",
    L"FB_INVOICES FOREIGN KEY FR_FB_INVOICES_CLIENTS (CLIENT_ID) -> FB_CLIENTS CASCADE",
    L"FB_INVOICES FOREIGN KEY FR_FB_INVOICES_SYNCS (SYNC_ID) -> FB_SYNCS CASCADE",

    L"FB_INVOICE_DET PRIMARY KEY PR_FB_INVOICE_DET (OBJECT_ID)",
    L"FB_INVOICE_DET FOREIGN KEY FR_FB_INVOICE_DET_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"FB_INVOICE_DET FOREIGN KEY FR_FB_INVOICE_DET_INVOICES (INVOICE_ID) -> FB_INVOICES CASCADE",

    L"FB_ITEMS PRIMARY KEY PR_FB_ITEMS (OBJECT_ID)",
    L"FB_ITEMS UNIQUE UQ_FB_ITEMS_ITEM_ID (ACCOUNT_ID,ITEM_ID)",
    L"FB_ITEMS UNIQUE UQ_FB_ITEMS_NAME (ACCOUNT_ID,NAME)",
    L"FB_ITEMS FOREIGN KEY FR_FB_ITEMS_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",
    L"FB_ITEMS FOREIGN KEY FR_FB_ITEMS_SYNCS (SYNC_ID) -> FB_SYNCS CASCADE",

    L"FB_TAXES PRIMARY KEY PR_FB_TAXES (OBJECT_ID)",
    L"FB_TAXES UNIQUE UQ_FB_TAXES_NAME (ACCOUNT_ID,NAME)",
    L"FB_TAXES FOREIGN KEY FR_FB_TAXES_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",

    L"FB_PAYMENTS PRIMARY KEY PR_FB_PAYMENTS (OBJECT_ID)",
    L"FB_PAYMENTS UNIQUE UQ_FB_PAYMENTS_PAYMENT_ID (ACCOUNT_ID,PAYMENT_ID)",
    L"FB_PAYMENTS FOREIGN KEY FR_FB_PAYMENTS_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",
    L"FB_PAYMENTS FOREIGN KEY FR_FB_PAYMENTS_CLIENTS (CLIENT_ID) -> FB_CLIENTS CASCADE",
    L"FB_PAYMENTS FOREIGN KEY FR_FB_PAYMENTS_INVOICES (INVOICE_ID) -> FB_INVOICES CASCADE",
    L"FB_PAYMENTS FOREIGN KEY FR_FB_PAYMENTS_SYNCS (SYNC_ID) -> FB_SYNCS CASCADE",

    L"FB_SYNCS PRIMARY KEY PR_FB_SYNCS (OBJECT_ID)",

    L"GOTO_LINKS PRIMARY KEY PR_GOTO_LINKS (OBJECT_ID)",
    L"GOTO_LINKS FOREIGN KEY FR_GOTO_LINKS_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"GOTO_LINKS FOREIGN KEY FR_GOTO_LINKS_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",

    L"FB_PROJECTS PRIMARY KEY PR_FB_PROJECTS (OBJECT_ID)",
    L"FB_PROJECTS UNIQUE UQ_FB_PROJECTS_PROJECT_ID (PROJECT_ID)",
    L"FB_PROJECTS FOREIGN KEY FR_FB_PROJECTS_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"FB_PROJECTS FOREIGN KEY FR_FB_PROJECTS_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",
    L"FB_PROJECTS FOREIGN KEY FR_FB_PROJECTS_CLIENTS (CLIENT_ID) -> FB_CLIENTS CASCADE",
    L"FB_PROJECTS FOREIGN KEY FR_FB_PROJECTS_SYNCS (SYNC_ID) -> FB_SYNCS CASCADE",

    L"FB_TASKS PRIMARY KEY PR_FB_TASKS (OBJECT_ID)",
    L"FB_TASKS UNIQUE UQ_FB_TASKS_PROJECT_ID (TASK_ID)",
    L"FB_TASKS FOREIGN KEY FR_FB_TASKS_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"FB_TASKS FOREIGN KEY FR_FB_TASKS_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",
    L"FB_TASKS FOREIGN KEY FR_FB_TASKS_SYNCS (SYNC_ID) -> FB_SYNCS CASCADE",

    L"FB_PROJECT_TASKS PRIMARY KEY PR_FB_PROJECT_TASKS (OBJECT_ID)",
    L"FB_PROJECT_TASKS FOREIGN KEY FR_FB_PROJECT_TASKS_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"FB_PROJECT_TASKS FOREIGN KEY FR_FB_PROJECT_TASKS_PROJECTS (PROJECT_ID) -> FB_PROJECTS CASCADE",
    L"FB_PROJECT_TASKS FOREIGN KEY FR_FB_PROJECT_TASKS_TASKS (TASK_ID) -> FB_TASKS CASCADE",
    L"FB_PROJECT_TASKS FOREIGN KEY FR_FB_PROJECT_TASKS_SYNCS (SYNC_ID) -> FB_SYNCS CASCADE",

    L"FB_TIME_ENTRIES PRIMARY KEY PR_FB_TIME_ENTRIES (OBJECT_ID)",
    L"FB_TIME_ENTRIES UNIQUE UQ_FB_TIME_ENTRIES_TIMEENTRY_ID (TIME_ENTRY_ID)",
    L"FB_TIME_ENTRIES FOREIGN KEY FR_FB_TIME_ENTRIES_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"FB_TIME_ENTRIES FOREIGN KEY FR_FB_TIME_ENTRIES_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",
    L"FB_TIME_ENTRIES FOREIGN KEY FR_FB_TIME_ENTRIES_FB_PROJECTS (PROJECT_ID) -> FB_PROJECTS CASCADE",
    L"FB_TIME_ENTRIES FOREIGN KEY FR_FB_TIME_ENTRIES_FB_TASKS (TASK_ID) -> FB_TASKS CASCADE",
    L"FB_TIME_ENTRIES FOREIGN KEY FR_FB_TIME_ENTRIES_SYNCS (SYNC_ID) -> FB_SYNCS CASCADE",

    L"TIME_COUNTERS PRIMARY KEY PR_TIME_COUNTERS (OBJECT_ID)",
    L"TIME_COUNTERS FOREIGN KEY FR_TIME_COUNTERS_OBJ (OBJECT_ID) -> OBJECTS CASCADE",
    L"TIME_COUNTERS FOREIGN KEY FR_TIME_COUNTERS_ACCOUNTS (ACCOUNT_ID) -> ACCOUNTS CASCADE",
};

// Turns a catalog field type code and a character length into the notation used in
// kExpectedColumns. For example, type 37 with length 50 becomes VARCHAR (50). Any other code comes
// out as "type N", so an unexpected type appears in the failure message instead of being hidden.
std::wstring TypeText(const std::wstring& type, const std::wstring& length) {
    if (type == L"8") return L"INTEGER";
    if (type == L"7") return L"SMALLINT";
    if (type == L"27") return L"DOUBLE PRECISION";
    if (type == L"35") return L"TIMESTAMP";
    if (type == L"37") return L"VARCHAR (" + length + L")";
    return L"type " + type;
}

// The user tables of the database with their columns, as in kExpectedColumns.
std::map<std::wstring, std::wstring> ActualColumns() {
    // Maps each table name to its columns joined by "|".
    std::map<std::wstring, std::wstring> tables;
    // Every value is cast to text so that QueryTexts returns strings. COALESCE turns a missing
    // length, null flag or character set into "0".
    const auto rows = QueryTexts(
        L"SELECT TRIM(rf.RDB$RELATION_NAME), TRIM(rf.RDB$FIELD_NAME), CAST(f.RDB$FIELD_TYPE AS VARCHAR(5)), "
        L"CAST(COALESCE(f.RDB$CHARACTER_LENGTH, 0) AS VARCHAR(9)), "
        L"CAST(COALESCE(rf.RDB$NULL_FLAG, 0) AS VARCHAR(2)), "
        L"CAST(COALESCE(f.RDB$CHARACTER_SET_ID, 0) AS VARCHAR(5)) "
        L"FROM RDB$RELATION_FIELDS rf "
        L"JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
        L"JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        L"WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION",
        6);
    // Rows arrive in order of table and then field position, so appending builds each table's
    // columns in table order. For example, FB_SYNCS's first row (OBJECT_ID, 8, 0, 1) becomes
    // "OBJECT_ID INTEGER NOT NULL".
    for (const auto& row : rows) {
        // The first column of a table creates an empty entry, so the separator is added only from
        // the second column on.
        std::wstring& columns = tables[row[0]];
        if (!columns.empty()) columns += L"|";
        columns += row[1] + L" " + TypeText(row[2], row[3]) + (row[4] == L"1" ? L" NOT NULL" : L"");
        // Every VARCHAR column must use character set 3. A mismatch is reported without stopping,
        // so the layout comparison still runs.
        if (row[2] == L"37") {
            EXPECT_EQ(row[5], L"3") << Narrow(row[0] + L"." + row[1]) << " is not in UNICODE_FSS";
        }
    }
    return tables;
}

// Describes every primary, unique and foreign key on the user tables in the text form used by
// kExpectedConstraints.
std::set<std::wstring> ActualConstraints() {
    // The join with index segments gives one row per key column. The left joins leave the target
    // table and rule empty for primary and unique keys. A foreign key's target table is found
    // through the unique constraint it references.
    const auto rows = QueryTexts(
        L"SELECT TRIM(rc.RDB$RELATION_NAME), TRIM(rc.RDB$CONSTRAINT_TYPE), TRIM(rc.RDB$CONSTRAINT_NAME), "
        L"TRIM(s.RDB$FIELD_NAME), COALESCE(TRIM(target.RDB$RELATION_NAME), ''), "
        L"COALESCE(TRIM(ref.RDB$DELETE_RULE), '') "
        L"FROM RDB$RELATION_CONSTRAINTS rc "
        L"JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
        L"LEFT JOIN RDB$REF_CONSTRAINTS ref ON ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
        L"LEFT JOIN RDB$RELATION_CONSTRAINTS target ON target.RDB$CONSTRAINT_NAME = ref.RDB$CONST_NAME_UQ "
        L"JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
        L"WHERE rc.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY') "
        L"AND COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 "
        L"ORDER BY rc.RDB$CONSTRAINT_NAME, s.RDB$FIELD_POSITION",
        6);
    std::map<std::wstring, std::vector<std::wstring>> byName;  // name -> table, kind, target, rule, columns...
    for (const auto& row : rows) {
        auto& entry = byName[row[2]];
        // The first row of a constraint fills in table, kind, target and rule, and every row then
        // adds one column. For example, UQ_FB_CLIENTS_CLIENT_ID's two rows give {FB_CLIENTS,
        // UNIQUE, "", "", ACCOUNT_ID, CLIENT_ID}.
        if (entry.empty()) entry = {row[0], row[1], row[4], row[5]};
        entry.push_back(row[3]);
    }
    std::set<std::wstring> constraints;
    for (const auto& [name, entry] : byName) {
        std::wstring columns;
        // The columns start at index 4, after the four header fields, and are joined with commas
        // and no spaces.
        for (std::size_t i = 4; i < entry.size(); ++i) columns += (i > 4 ? L"," : L"") + entry[i];
        std::wstring text = entry[0] + L" " + entry[1] + L" " + name + L" (" + columns + L")";
        // Only foreign keys get the target and delete rule appended, for example "-> OBJECTS
        // CASCADE".
        if (entry[1] == L"FOREIGN KEY") text += L" -> " + entry[2] + L" " + entry[3];
        constraints.insert(text);
    }
    return constraints;
}

// Returns "<missing>" when there is no version row, so that case reads differently from any stored
// text, the empty text included.
std::wstring StoredVersion() {
    const auto rows = QueryTexts(L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = 'version'", 1);
    return rows.empty() ? L"<missing>" : rows.front().front();
}

// The update runs in its own committed scope. If there is no version row, it changes nothing.
void SetStoredVersion(const std::wstring& text) {
    TransactionScope scope;
    StoreSql::GetInstance().ExecuteSql(L"UPDATE SETTINGS SET SETT_VALUE = ? WHERE SETT_FIELD = 'version'",
                                       ibase::ibParams().Text(text));
    scope.Commit();
}

// An account, so that the database no longer counts as freshly made.
void AddAccount() {
    // The save is committed inside the scope, so the account exists before the checks that follow
    // look at the database.
    TransactionScope scope;
    STK::Account account;
    account.SetProvider(L"Freshbooks");
    account.SetName(L"North");
    account.Save();
    scope.Commit();
}

}  // namespace

TEST(SchemaChain, FromTheBaseDatabaseBuildsEveryTableColumnAndKey) {
    // The next line confirms that the database starts at version 1.00.
    StoreDatabase database(false);
    EXPECT_EQ(StoredVersion(), L"1.00");
    // Runs the whole chain from the base version.
    RunSchemaUpgradeSteps(1.00);
    EXPECT_EQ(StoredVersion(), L"1.09");

    // Looking up a missing table with operator[] gives an empty string, so a missing table fails
    // by showing its expected columns.
    std::map<std::wstring, std::wstring> actual = ActualColumns();
    for (const auto& [table, columns] : kExpectedColumns) {
        EXPECT_EQ(Narrow(actual[table]), Narrow(columns)) << Narrow(table);
    }
    std::set<std::wstring> tables;
    for (const auto& entry : actual) tables.insert(entry.first);
    // The five base tables come first, and every table of the chain is added after them. Any other
    // user table counts as unexpected.
    std::set<std::wstring> expectedTables = {L"OBJECTS", L"SETTINGS", L"BIN_SETTINGS", L"ACCOUNTS", L"ACCOUNT_LOGINS"};
    for (const auto& entry : kExpectedColumns) expectedTables.insert(entry.first);
    EXPECT_EQ(tables, expectedTables);

    // The base tables' own primary keys are the base script's choice; every other key is fixed.
    std::set<std::wstring> constraints = ActualConstraints();
    // Keys named PK_ come from the base script and are left out. Every other primary key is
    // expected under a PR_ name.
    std::erase_if(constraints, [](const std::wstring& text) {
        return text.find(L"PRIMARY KEY PK_") != std::wstring::npos;
    });
    std::vector<std::wstring> missing, unexpected;
    // Both sets are sorted, so set_difference finds the expected keys that are missing and, in the
    // next call, the keys present but not expected.
    std::set_difference(kExpectedConstraints.begin(), kExpectedConstraints.end(), constraints.begin(),
                        constraints.end(), std::back_inserter(missing));
    std::set_difference(constraints.begin(), constraints.end(), kExpectedConstraints.begin(),
                        kExpectedConstraints.end(), std::back_inserter(unexpected));
    // Each missing or unexpected key is reported on its own line, so one run shows every
    // difference.
    for (const auto& text : missing) ADD_FAILURE() << "missing: " << Narrow(text);
    for (const auto& text : unexpected) ADD_FAILURE() << "unexpected: " << Narrow(text);
}

// Runs the steps of the chain until the stored version reaches `target`.
static void RunStepsTo(double target) {
    using Step = double (*)();
    // The steps are listed in version order, and each one returns the version it upgraded to.
    const Step steps[] = {UpgradeSchemaTo101, UpgradeSchemaTo102, UpgradeSchemaTo103,
                          UpgradeSchemaTo104, UpgradeSchemaTo105, UpgradeSchemaTo106,
                          UpgradeSchemaTo107, UpgradeSchemaTo108, UpgradeSchemaTo109};
    // Stops before the first step once the returned version reaches the target. A target of 1.00
    // runs no step, and a target of 1.05 runs the first five.
    double version = 1.00;
    for (Step step : steps) {
        if (version >= target) break;
        version = step();
    }
}

struct VersionCase {
    const char* name;
    // With data, the database no longer counts as freshly made, and the check treats it
    // differently.
    bool withData;           // false: the 1.00 database exactly as made
    double stepsTo;          // the schema the database really has
    const wchar_t* text;     // the stored version text; nullptr: no "version" row; L"": as the steps left it
    // The value CheckSchemaVersion is expected to return.
    int result;
    const wchar_t* afterCheck;    // stored text after the check
    const wchar_t* afterUpgrade;  // after UpgradeSchema when the check asked for consent ("throws")
};

// Makes gtest print only the case name instead of the raw bytes of the struct.
void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class VersionCheck : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCheck, ClassifiesAndUpgrades) {
    const VersionCase& c = GetParam();
    StoreDatabase database(false);
    // The account has to be added before the steps, matching the order the other tests use.
    if (c.withData) AddAccount();
    RunStepsTo(c.stepsTo);
    // A null text deletes the version row, an empty text keeps what the steps stored, and any
    // other text replaces it.
    if (c.text == nullptr) {
        ExecuteCommitted({L"DELETE FROM SETTINGS WHERE SETT_FIELD = 'version'"});
    } else if (*c.text != 0) {
        SetStoredVersion(c.text);
    }

    // The check itself may upgrade the database. For example, the v1_05 case returns SchemaCurrent
    // and the stored version is 1.09 afterwards.
    EXPECT_EQ(CheckSchemaVersion(), c.result);
    EXPECT_EQ(StoredVersion(), c.afterCheck);
    // Only cases that need consent go on to UpgradeSchema.
    if (c.result != SchemaNeedsConsent) return;
    if (std::wstring(c.afterUpgrade) == L"throws") {
        try {
            UpgradeSchema();
            ADD_FAILURE() << "no exception";
        } catch (const FB::DbException& error) {
            EXPECT_EQ(error.GetMessage(), L"Unknown database version!");
        }
        // The failed upgrade must leave the stored version as the check left it.
        EXPECT_EQ(StoredVersion(), c.afterCheck);
    } else {
        UpgradeSchema();
        EXPECT_EQ(StoredVersion(), c.afterUpgrade);
        // After a successful upgrade, a second check must find nothing left to do.
        EXPECT_EQ(CheckSchemaVersion(), SchemaCurrent);
    }
}

// Among the cases, a missing row reads "0" after the check, a fresh 1.00 database with no data is
// upgraded without asking, and 1.045 on a 1.04 schema asks for consent.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionCheck,
    ::testing::Values(
        VersionCase{"missing", true, 1.00, nullptr, SchemaUnknown, L"0", L""},
        VersionCase{"abc", true, 1.00, L"abc", SchemaUnknown, L"abc", L""},
        VersionCase{"v0_9", true, 1.00, L"0.9", SchemaNeedsConsent, L"0.9", L"throws"},
        VersionCase{"v1", true, 1.00, L"1", SchemaNeedsConsent, L"1", L"1.09"},
        VersionCase{"v1_00", true, 1.00, L"", SchemaNeedsConsent, L"1.00", L"1.09"},
        VersionCase{"v1_00_as_made", false, 1.00, L"", SchemaCurrent, L"1.09", L""},
        VersionCase{"v1_045", true, 1.04, L"1.045", SchemaNeedsConsent, L"1.045", L"1.09"},
        VersionCase{"v1_05", true, 1.05, L"", SchemaCurrent, L"1.09", L""},
        VersionCase{"v1_08", true, 1.08, L"", SchemaCurrent, L"1.09", L""},
        VersionCase{"v1_09", true, 1.09, L"", SchemaCurrent, L"1.09", L""},
        VersionCase{"v1_1", true, 1.09, L"1.1", SchemaTooNew, L"1.1", L""}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// Starts from 1.05 with data, where the check upgrades without asking. The step to 1.06 is then
// made to fail on its last statement.
TEST(SchemaChain, AFailedStepRollsBackAndARerunContinues) {
    StoreDatabase database(false);
    AddAccount();
    RunStepsTo(1.05);
    // Dropping the key ahead of time makes the 1.06 step's own drop of it fail.
    ExecuteCommitted({L"ALTER TABLE SETTINGS DROP CONSTRAINT FK_SETTINGS_OBJ"});

    // The last statement of the 1.06 step drops that key: the whole step is undone.
    try {
        // The error arrives as a wide string thrown by the check, and its text has to name the
        // key.
        CheckSchemaVersion();
        ADD_FAILURE() << "no exception";
    } catch (const std::wstring& message) {
        EXPECT_NE(message.find(L"FK_SETTINGS_OBJ"), std::wstring::npos) << Narrow(message);
    }
    // The stored version stays at 1.05, and FK_ACCOUNTS_OBJ still does not cascade. So the step's
    // earlier statements were rolled back along with the failed one.
    EXPECT_EQ(StoredVersion(), L"1.05");
    EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM RDB$REF_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'FK_ACCOUNTS_OBJ' "
                        L"AND RDB$DELETE_RULE = 'CASCADE'"),
              0);

    // Once the key is restored, the same check reruns the step from 1.05 and reaches 1.09.
    ExecuteCommitted({L"ALTER TABLE SETTINGS ADD CONSTRAINT FK_SETTINGS_OBJ FOREIGN KEY (OBJECT_ID) "
                      L"REFERENCES OBJECTS (OBJECT_ID)"});
    EXPECT_EQ(CheckSchemaVersion(), SchemaCurrent);
    EXPECT_EQ(StoredVersion(), L"1.09");
}
