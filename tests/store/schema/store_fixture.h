#pragma once
// A real store database in a temporary folder, used through StoreSql's session, and small
// queries for checking what the database holds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/db/ibase.h"
#include "store/db/session.h"
#include "testsupport/temp_dir.h"

namespace schema_test {

// A new database file installed as the store's database: made from the 1.00 script, or with
// `upgrade` made at 1.09 as the store makes its own files.
class StoreDatabase {
public:
    explicit StoreDatabase(bool upgrade = true);
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    testsupport::TempDir dir_;
    std::filesystem::path path_;
};

// The first column of the first row as a number (0 when there is no row); parameters as given.
long QueryLong(const std::wstring& sql, const ibase::ibParams& params = ibase::ibParams());
// Every row, each of its first `columns` text columns as text (NULL as "<null>").
std::vector<std::vector<std::wstring>> QueryTexts(const std::wstring& sql, int columns,
                                                  const ibase::ibParams& params = ibase::ibParams());
// Runs statements in one committed transaction.
void ExecuteCommitted(const std::vector<std::wstring>& statements);

std::string Narrow(const std::wstring& text);

}  // namespace schema_test
