#include "store_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/text.h"
#include "store/db/object.h"
#include "store/schema/schema_upgrade.h"
#include "store/schema/store_sql.h"
#include "sql_run.h"

namespace schema_test {
namespace {

// Every test process keeps the engine's lock files in a folder of its own.
void UseOwnLockFolder() {
    static testsupport::TempDir lockDir("hg-fblock");
    static const bool set = [] {
        setenv("FIREBIRD_LOCK", lockDir.path().c_str(), 1);
        return true;
    }();
    (void)set;
}

// A 1.09 database made by the chain once per build of the test program and copied by every
// test that needs one (each test runs in a process of its own): the chain takes seconds. Each test
// program keeps its own template, and the copy is taken under the folder's lock, so that a
// rebuilt program clearing its old template never removes a file another process is copying.
void CopyCurrentSchemaTemplate(const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path folder = fs::path(HG_TEST_BIN_DIR) / "store-schema-test-cache" / self.filename();
    fs::create_directories(folder);
    const auto built = fs::last_write_time(self).time_since_epoch().count();
    const fs::path file = folder / ("store-1.09-" + std::to_string(built) + ".fdb");

    const int lock = ::open((folder / "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock the template folder");
    try {
        if (!fs::exists(file)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.path().extension() == ".fdb") fs::remove(entry.path());
            }
            const fs::path building = folder / "building.fdb";
            fs::remove(building);
            DatabaseSession::CreateDatabaseFile(building, MemoryDatabaseSettings::DefaultPassword());
            DatabaseSession::GetDatabasePathOverride() = building.string();
            const int result = CheckSchemaVersion();
            StoreSql::GetInstance().ReleaseDatabase();
            if (result != SchemaCurrent) throw std::runtime_error("the chain did not reach 1.09");
            fs::rename(building, file);
        }
        fs::copy_file(file, to);
    } catch (...) {
        ::close(lock);
        throw;
    }
    ::close(lock);
}

}  // namespace

StoreDatabase::StoreDatabase(bool upgrade) : dir_("hg-schema"), path_(dir_ / "store.fdb") {
    UseOwnLockFolder();
    StoreSql::GetInstance();
    if (upgrade) {
        CopyCurrentSchemaTemplate(path_);
    } else {
        DatabaseSession::CreateDatabaseFile(path_, MemoryDatabaseSettings::DefaultPassword());
    }
    DatabaseSession::GetDatabasePathOverride() = path_.string();
}

StoreDatabase::~StoreDatabase() {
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
