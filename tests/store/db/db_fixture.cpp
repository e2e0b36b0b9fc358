/*
 * Helpers for the database tests. They include a per-process engine lock folder and a builder for
 * struct tm values. DbTest copies the 1.00 database into a temporary folder and installs a session
 * pointing at it before each test. Exec and QueryLong run statements against that session.
 */
#include "db_fixture.h"

#include "platform/paths.h"
#include "store/db/object.h"

#include "platform/text.h"

#include <cstdlib>

namespace dbtest {

void UseOwnFirebirdLockFolder() {
    // The static folder is created on the first call and shared by all tests of the process;
    // setenv overwrites any FIREBIRD_LOCK value already set.
    static testsupport::TempDir folder("hg-fblock");
    setenv("FIREBIRD_LOCK", folder.path().c_str(), 1);
}

// tm_year counts from 1900 and tm_mon from zero, so the arguments are shifted here. The weekday,
// day of year and DST flag are left at zero.
struct tm Tm(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// A std::wstring thrown during setup becomes a fatal failure, and gtest then skips the test body.
void DbTest::SetUp() {
    try {
        SetUpStore();
    } catch (const std::wstring& message) {
        FAIL() << platform::WideToUtf8(message);
    }
}

// The lock folder is set before any engine call, and the session is installed as current last, so
// TransactionScope and DatabaseAccess find a fully set-up session.
void DbTest::SetUpStore() {
    UseOwnFirebirdLockFolder();
    dbPath_ = dir_ / "store.fdb";
    CreateDatabase();
    settings_ = std::make_shared<MemoryDatabaseSettings>();
    settings_->SetDatabaseFile(platform::PathText(dbPath_));
    session_ = std::make_unique<DatabaseSession>();
    session_->SetSettings(settings_);
    session_->SetHandOverFolder(dir_.path());
    DatabaseSession::SetCurrent(session_.get());
}

void DbTest::CreateDatabase() {
    std::filesystem::copy_file(std::string(HG_TEST_BIN_DIR) + "/store_db_base-1.00.fdb", dbPath_);
}

void DbTest::TearDown() {
    session_.reset();
}

// The failure is recorded with its text and the exception is then rethrown, so the calling test
// stops at the failed statement.
void DbTest::Exec(const std::wstring& sql, const ibase::ibParams& params) {
    try {
        TransactionScope scope;
        session_->ExecuteSql(sql, params);
        scope.Commit();
    } catch (const std::wstring& message) {
        ADD_FAILURE() << platform::WideToUtf8(message);
        throw;
    }
}

// Only the first row is fetched; a query with no row reads as 0.
long DbTest::QueryLong(const std::wstring& sql, const ibase::ibParams& params) {
    DatabaseAccess access(*session_);
    ibase::ibReader reader(access.Database());
    reader.Execute(sql, params);
    return reader.Fetch() ? ibase::ibData(&reader).GetLong(0) : 0;
}

}  // namespace dbtest
