#pragma once
// A real database file at version 1.00 in a temporary folder, with an installed session.

#include "store/db/session.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace dbtest {

// Gives this test process a lock folder of its own for the embedded engine; call before the
// first client call.
void UseOwnFirebirdLockFolder();

// A struct tm of a calendar date and time (year as written, month 1..12).
struct tm Tm(int year, int month, int day, int hour, int minute, int second);

// The wide message of whatever the statement throws; empty when it throws nothing.
template <typename F>
std::wstring ThrownMessage(F&& f) {
    try {
        f();
    } catch (const std::wstring& message) {
        return message.empty() ? L"(empty message)" : message;
    }
    return std::wstring();
}

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void SetUpStore();
    // A copy of the version 1.00 database that the build made from the script.
    void CreateDatabase();

    // Runs a statement in a transaction of its own and commits it.
    void Exec(const std::wstring& sql, const ibase::ibParams& params = ibase::ibParams());
    // The first column of the first row as a number (0 when there is no row).
    long QueryLong(const std::wstring& sql, const ibase::ibParams& params = ibase::ibParams());

    testsupport::TempDir dir_{"hg-db"};
    std::filesystem::path dbPath_;
    std::shared_ptr<MemoryDatabaseSettings> settings_;
    std::unique_ptr<DatabaseSession> session_;
};

}  // namespace dbtest
