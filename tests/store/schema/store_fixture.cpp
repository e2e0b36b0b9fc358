/*
 * Creates a real store database in a temporary folder and gives the tests small helpers that read
 * and write it through the store's own SQL layer. StoreDatabase first moves the engine's lock
 * files to a per-process folder. It then makes the file, either through StoreSql or as a bare file
 * with the default password, and installs its path as DatabaseSession's override. The destructor
 * undoes both steps.
 */
#include "store_fixture.h"

#include <cstdlib>

#include "platform/text.h"
#include "store/db/object.h"
#include "store/schema/store_sql.h"
#include "sql_run.h"

namespace schema_test {
namespace {

// Every test process keeps the engine's lock files in a folder of its own.
void UseOwnLockFolder() {
    static testsupport::TempDir lockDir("hg-fblock");
    // Function-local statics create the folder and set the variable once per process, on the first
    // StoreDatabase; later fixtures reuse them, and the folder lives until the process exits.
    static const bool set = [] {
        setenv("FIREBIRD_LOCK", lockDir.path().c_str(), 1);
        return true;
    }();
    (void)set;
}

}  // namespace

StoreDatabase::StoreDatabase(bool upgrade) : dir_("hg-schema"), path_(dir_ / "store.fdb") {
    UseOwnLockFolder();
    // Called on its own so that the singleton exists on the non-upgrade path too, which otherwise
    // never touches StoreSql before the destructor's ReleaseDatabase.
    StoreSql::GetInstance();
    if (upgrade) {
        StoreSql::GetInstance().MakeNewDatabase(path_);
    } else {
        DatabaseSession::CreateDatabaseFile(path_, MemoryDatabaseSettings::DefaultPassword());
    }
    DatabaseSession::GetDatabasePathOverride() = path_.string();
}

StoreDatabase::~StoreDatabase() {
    // The body runs before the member dir_ is destroyed, so StoreSql lets go of the file before
    // its folder is removed.
    StoreSql::GetInstance().ReleaseDatabase();
    DatabaseSession::GetDatabasePathOverride().clear();
}

long QueryLong(const std::wstring& sql, const ibase::ibParams& params) {
    return store_sql::QueryLong(sql, params);
}

std::vector<std::vector<std::wstring>> QueryTexts(const std::wstring& sql, int columns,
                                                  const ibase::ibParams& params) {
    std::vector<std::vector<std::wstring>> rows;
    store_sql::Query(sql, params, [&](ibase::ibData& data) {
        std::vector<std::wstring> row;
        for (int i = 0; i < columns; ++i) row.push_back(data.IsNull(i) ? L"<null>" : data.GetString(i));
        rows.push_back(row);
        return true;
    });
    return rows;
}

void ExecuteCommitted(const std::vector<std::wstring>& statements) {
    TransactionScope scope;
    for (const std::wstring& statement : statements) StoreSql::GetInstance().ExecuteSql(statement);
    scope.Commit();
}

std::string Narrow(const std::wstring& text) { return platform::WideToUtf8(text); }

}  // namespace schema_test
