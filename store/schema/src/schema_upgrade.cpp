// The schema version check and the upgrade chain.

#include "store/schema/schema_upgrade.h"
#include "store/schema/columns.h"

#include <type_traits>
#include <vector>

#include "platform/numbers.h"
#include "schema_steps.h"
#include "sql_run.h"
#include "store/db/object.h"
#include "store/db/settings.h"
#include "store/schema/store_sql.h"

namespace {

const wchar_t* const kVersionField = L"version";

// One step: its statements and the new version in one transaction.
double RunStep(const std::vector<std::wstring>& statements, const wchar_t* versionText, double version) {
    TransactionScope scope;
    StoreSql& sql = StoreSql::GetInstance();
    for (const std::wstring& statement : statements) sql.ExecuteSql(statement);
    FB::Settings setting(kVersionField, L"1");
    setting.SetValue(std::wstring(versionText));
    setting.Save();
    scope.Commit();
    STK::ForgetColumnLimits();  // the step may have made or widened columns
    return version;
}

struct Step {
    double from;  // the step runs for a version in [from, to)
    double to;
    double (*run)();
};

const Step kSteps[] = {
    {1.00, 1.01, &UpgradeSchemaTo101}, {1.01, 1.02, &UpgradeSchemaTo102}, {1.02, 1.03, &UpgradeSchemaTo103},
    {1.03, 1.04, &UpgradeSchemaTo104}, {1.04, 1.05, &UpgradeSchemaTo105}, {1.05, 1.06, &UpgradeSchemaTo106},
    {1.06, 1.07, &UpgradeSchemaTo107}, {1.07, 1.08, &UpgradeSchemaTo108}, {1.08, 1.09, &UpgradeSchemaTo109},
};

// What the check makes of a stored version. `objectCount` counts the database's OBJECTS rows; it
// is asked only of a 1.00 database, which is upgraded without asking while it holds nothing but
// its version setting (one the store has just made).
enum class Verdict { Unknown, TooNew, Current, UpgradeSilently, NeedsConsent };

template <class CountObjects>
Verdict Judge(double version, CountObjects objectCount) {
    if (version == 0.0) return Verdict::Unknown;
    if (version > kProgramSchemaVersion) return Verdict::TooNew;
    if (version == kProgramSchemaVersion) return Verdict::Current;
    if (version >= kSilentUpgradeVersion) return Verdict::UpgradeSilently;
    // Negated, so that a stored "nan" does not count as 1.00.
    if (!(version >= 1.00 && version < 1.01)) return Verdict::NeedsConsent;
    return objectCount() <= 1 ? Verdict::UpgradeSilently : Verdict::NeedsConsent;
}

int ResultOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::Unknown: return SchemaUnknown;
    case Verdict::TooNew: return SchemaTooNew;
    case Verdict::NeedsConsent: return SchemaNeedsConsent;
    default: return SchemaCurrent;
    }
}

// One number or text of the first row of a query on a database not attached through the session.
template <class Value>
bool QueryFirst(ibase::ibDatabase& database, const std::wstring& query, Value& value) {
    ibase::ibReader reader(&database);
    reader.Execute(query);
    const bool found = reader.Fetch();
    if (found) {
        if constexpr (std::is_same_v<Value, long>) value = ibase::ibData(&reader).GetLong(0);
        else value = ibase::ibData(&reader).GetString(0);
    }
    reader.Close();
    return found;
}

}  // namespace

std::wstring GetUnknownDatabaseVersionText() { return L"Unknown database version!"; }

int CheckSchemaVersion() {
    const double version = GetSettingDouble(kVersionField, 0.0);
    const Verdict verdict = Judge(version, [] {
        return store_sql::QueryLong(L"SELECT COUNT(*) FROM OBJECTS", store_sql::Params());
    });
    if (verdict == Verdict::UpgradeSilently) UpgradeSchema();
    return ResultOf(verdict);
}

int CheckSchemaVersionOfFile() {
    Verdict verdict = Verdict::Unknown;
    const bool read = DatabaseSession::GetInstalled().ReadDatabaseCopy([&](ibase::ibDatabase& database) {
        std::wstring text;  // no row: no version
        QueryFirst(database, L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = 'version'", text);
        verdict = Judge(platform::ParseDouble(text), [&] {
            long count = 0;
            QueryFirst(database, L"SELECT COUNT(*) FROM OBJECTS", count);
            return count;
        });
    });
    // A file that is used as it is, or upgraded without asking, is checked again attached.
    if (!read || verdict == Verdict::Current || verdict == Verdict::UpgradeSilently) return CheckSchemaVersion();
    return ResultOf(verdict);
}

void UpgradeSchema() {
    FB::Settings setting(kVersionField, L"1");
    RunSchemaUpgradeSteps(platform::ParseDouble(setting.GetValue()));
}

void RunSchemaUpgradeSteps(double version) {
    while (version != kProgramSchemaVersion) {
        const Step* step = nullptr;
        for (const Step& candidate : kSteps) {
            if (version >= candidate.from && version < candidate.to) step = &candidate;
        }
        if (step == nullptr) throw FB::DbException(GetUnknownDatabaseVersionText());
        version = step->run();
    }
}

double UpgradeSchemaTo101() { return RunStep(schema_steps::StatementsTo101(), L"1.01", 1.01); }
double UpgradeSchemaTo102() { return RunStep(schema_steps::StatementsTo102(), L"1.02", 1.02); }
double UpgradeSchemaTo103() { return RunStep(schema_steps::StatementsTo103(), L"1.03", 1.03); }
double UpgradeSchemaTo104() { return RunStep(schema_steps::StatementsTo104(), L"1.04", 1.04); }
double UpgradeSchemaTo105() { return RunStep(schema_steps::StatementsTo105(), L"1.05", 1.05); }
double UpgradeSchemaTo106() { return RunStep(schema_steps::StatementsTo106(), L"1.06", 1.06); }
double UpgradeSchemaTo107() { return RunStep(schema_steps::StatementsTo107(), L"1.07", 1.07); }
double UpgradeSchemaTo108() { return RunStep(schema_steps::StatementsTo108(), L"1.08", 1.08); }
double UpgradeSchemaTo109() { return RunStep(schema_steps::StatementsTo109(), kProgramSchemaVersionText, 1.09); }
