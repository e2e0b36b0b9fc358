// The Firebird client wrapper against a real database file.

#include "db_fixture.h"

#include "store/db/object.h"

#include <gtest/gtest.h>

using dbtest::DbTest;

namespace {

class IbaseTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Exec(L"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, S SMALLINT, D DOUBLE PRECISION, "
             L"F FLOAT, TS TIMESTAMP, V VARCHAR (20) CHARACTER SET UNICODE_FSS, "
             L"C CHAR (4) CHARACTER SET UNICODE_FSS, B BLOB SUB_TYPE 0)");
    }
};

TEST_F(IbaseTest, SmokeInsertAndRead) {
    Exec(L"INSERT INTO T (ID, I, V) VALUES (?, ?, ?);", ibase::ibParams().Long(1).Long(42).Text(L"x'y"));
    EXPECT_EQ(42, QueryLong(L"SELECT I FROM T WHERE V = ?;", ibase::ibParams().Text(L"x'y")));
}

}  // namespace
