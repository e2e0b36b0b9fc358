// The Firebird client wrapper against a real database file.

#include "db_fixture.h"

#include "store/db/object.h"

#include <gtest/gtest.h>

#include <numeric>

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

    // Runs a query on row ID = id and hands the row to the check.
    template <typename Check>
    void ReadRow(const std::wstring& columns, long id, Check check) {
        DatabaseAccess access(*session_);
        ibase::ibReader reader(access.Database());
        // Ask for the row with a bound id, so the id never becomes part of the statement text, and
        // the same text can be reused for every id.
        reader.Execute(L"SELECT " + columns + L" FROM T WHERE ID = ?", ibase::ibParams().Long(id));
        // In a void helper a failed ASSERT returns from ReadRow only, so the check is skipped when
        // no row matched; the final Fetch makes sure the id selected exactly one row.
        ASSERT_TRUE(reader.Fetch());
        // The data view is made after the first Fetch and is handed to the check, which reads
        // columns by their position in the column list.
        ibase::ibData data(&reader);
        check(data);
        EXPECT_FALSE(reader.Fetch());
    }

    // Runs a statement that is expected to fail and returns the wrapper's narrow message, or an
    // empty string when it ran without throwing, so callers can assert on the text.
    std::string Failure(const std::wstring& sql) {
        DatabaseAccess access(*session_);
        try {
            // The reader lives inside the try, so it is destroyed before the handler reads the
            // message.
            ibase::ibReader reader(access.Database());
            reader.Execute(sql);
        } catch (const ibase::ibException& e) {
            return e.GetMessage();
        }
        return std::string();
    }
};

TEST_F(IbaseTest, BlobsRoundTripByteForByte) {
    // Sizes cover empty, one byte and lengths above 1024; ids are size + 1 (1, 2, 1025, 2501), so
    // each insert gets its own key.
    for (std::size_t size : {0u, 1u, 1024u, 2500u}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> bytes(size);
        // The bytes start at the size cut to a byte and wrap past 255: for 2500 they run 196, 197,
        // ..., 255, 0, 1, ..., so a shifted or truncated read would not compare equal.
        std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(size));
        const long id = static_cast<long>(size) + 1;
        Exec(L"INSERT INTO T (ID, B) VALUES (?, ?)", ibase::ibParams().Long(id).Blob(bytes));
        ReadRow(L"B", id, [&](ibase::ibData& data) {
            EXPECT_FALSE(data.IsNull(0)) << "an empty byte string is a blob, not NULL";
            // Starts with two stale bytes to show that GetBlob replaces the vector's contents
            // instead of appending to them.
            std::vector<unsigned char> back{9, 9};
            data.GetBlob(0, back);
            EXPECT_EQ(bytes, back);
        });
    }
}

TEST_F(IbaseTest, ExecuteWithBlobBindsTheBytesToThePlaceholder) {
    const std::vector<unsigned char> bytes(3000, 0xA5);
    {
        TransactionScope scope;
        DatabaseAccess access(*session_);
        access->ExecuteWithBlob(L"INSERT INTO T (ID, B) VALUES (7, ?)", bytes);
        // The insert is committed in its own scope; ReadRow then reads it through a separate
        // access.
        scope.Commit();
    }
    ReadRow(L"B", 7, [&](ibase::ibData& data) {
        std::vector<unsigned char> back;
        data.GetBlob(0, back);
        EXPECT_EQ(bytes, back);
    });
}

TEST_F(IbaseTest, NullReadsAsEmptyValueInEveryGetter) {
    Exec(L"INSERT INTO T (ID) VALUES (1)");
    // Ten NULL columns: eight unset columns of T plus a NULL DATE and a NULL BIGINT, two types
    // that T does not have.
    ReadRow(L"I, S, D, F, TS, V, C, B, CAST(NULL AS DATE), CAST(NULL AS BIGINT)", 1, [](ibase::ibData& data) {
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(data.IsNull(i)) << i;
        EXPECT_EQ(0, data.GetLong(0));
        EXPECT_EQ(0, data.GetShort(1));
        EXPECT_EQ(0.0, data.GetDouble(2));
        EXPECT_EQ(0.0, data.GetDouble(3));
        struct tm time {};
        // Preset so that the sum below is zero only if GetTimestamp clears the struct for NULL
        // instead of leaving it untouched.
        time.tm_year = 5;
        data.GetTimestamp(4, time);
        EXPECT_EQ(0, time.tm_year + time.tm_mon + time.tm_mday + time.tm_hour + time.tm_min + time.tm_sec);
        // The out-parameters start filled ("old" here, {1} for the blob), so each check proves
        // that a NULL read empties them.
        std::wstring text = L"old";
        data.GetString(5, text);
        EXPECT_EQ(L"", text);
        EXPECT_EQ(L"", data.GetString(6));
        std::vector<unsigned char> bytes{1};
        data.GetBlob(7, bytes);
        EXPECT_TRUE(bytes.empty());
        // The same struct, still filled from column 4, must read zero again for a NULL DATE.
        data.GetTimestamp(8, time);
        EXPECT_EQ(0, time.tm_year);
        EXPECT_EQ(0, data.GetLong(9));
    });
}

TEST_F(IbaseTest, TypedValuesRoundTrip) {
    const struct tm when = dbtest::Tm(2024, 3, 5, 7, 8, 9);
    Exec(L"INSERT INTO T (ID, I, S, D, F, TS, V, C) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
         ibase::ibParams().Long(1).Long(-2147483647L).Short(-7).Double(1234.5).Double(0.25).Timestamp(when)
             .Text(L"  a b  ").Text(L"xy"));
    ReadRow(L"I, S, D, F, TS, V, C, CAST(TS AS DATE), (SELECT COUNT(*) FROM T), S, I", 1, [&](ibase::ibData& data) {
        // -2147483647 is one above the smallest 32-bit value and must survive the INTEGER column
        // unchanged.
        EXPECT_EQ(-2147483647L, data.GetLong(0));
        EXPECT_EQ(-7, data.GetShort(1));
        EXPECT_EQ(1234.5, data.GetDouble(2));
        EXPECT_EQ(0.25, data.GetDouble(3));
        struct tm back {};
        data.GetTimestamp(4, back);
        // Tm(2024, 3, 5, ...) reads back as tm_year 124 (years since 1900) and tm_mon 2 (months
        // counted from zero).
        EXPECT_EQ(std::make_tuple(124, 2, 5, 7, 8, 9),
                  std::make_tuple(back.tm_year, back.tm_mon, back.tm_mday, back.tm_hour, back.tm_min, back.tm_sec));
        EXPECT_EQ(L"  a b  ", data.GetString(5)) << "blanks of a bound text are kept";
        // CHAR(4) in UNICODE_FSS holds 4 x 3 = 12 bytes, so "xy" reads back padded with 10 blanks
        // to 12 characters.
        EXPECT_EQ(L"xy" + std::wstring(10, L' '), data.GetString(6)) << "CHAR reads its declared 4 x 3 bytes";
        data.GetTimestamp(7, back);
        // The cast to DATE drops the time of day, so hour, minute and second read 0.
        EXPECT_EQ(std::make_tuple(124, 2, 5, 0, 0, 0),
                  std::make_tuple(back.tm_year, back.tm_mon, back.tm_mday, back.tm_hour, back.tm_min, back.tm_sec));
        EXPECT_EQ(1, data.GetLong(8)) << "a BIGINT count reads through GetLong";
        // A getter of another type reads the empty value.
        EXPECT_EQ(0, data.GetLong(9));
        EXPECT_EQ(0, data.GetShort(10));
        EXPECT_EQ(L"", data.GetString(10));
    });
}

TEST_F(IbaseTest, MultibyteTextOfFullLengthIsStoredAndReadWhole) {
    // 20 characters of 2 UTF-8 bytes each (40 bytes), and 19 + 1 characters of 3 bytes each (60
    // bytes, the full 20 x 3 the column holds); both must come back without losing their tail.
    const std::wstring twoBytes(20, L'\u00e4');
    const std::wstring threeBytes = std::wstring(19, L'\u20ac') + L"\u4e2d";
    Exec(L"INSERT INTO T (ID, V) VALUES (1, ?)", ibase::ibParams().Text(twoBytes));
    Exec(L"INSERT INTO T (ID, V) VALUES (2, ?)", ibase::ibParams().Text(threeBytes));
    ReadRow(L"V", 1, [&](ibase::ibData& data) { EXPECT_EQ(twoBytes, data.GetString(0)); });
    ReadRow(L"V", 2, [&](ibase::ibData& data) { EXPECT_EQ(threeBytes, data.GetString(0)); });
}

TEST_F(IbaseTest, ValuesAreBoundNeverSpliced) {
    // The text holds a quote, a statement separator and a comment marker; as a bound value it is
    // stored as it stands, so exactly one row matches it and no row was deleted.
    const std::wstring hostile = L"x'); DELETE FROM T; --";
    Exec(L"INSERT INTO T (ID, V) VALUES (1, ?)", ibase::ibParams().Text(hostile));
    EXPECT_EQ(1, QueryLong(L"SELECT COUNT(*) FROM T WHERE V = ?", ibase::ibParams().Text(hostile)));
}

TEST_F(IbaseTest, AFailingStatementReportsTheClientsMessage) {
    // The unknown column fails on Execute; the message is the client's status text, its lines
    // joined by newlines with no newline at the end.
    const std::string message = Failure(L"SELECT NOPE FROM T");
    EXPECT_NE(std::string::npos, message.find("Column unknown")) << message;
    EXPECT_NE(std::string::npos, message.find("NOPE")) << message;
    EXPECT_NE(std::string::npos, message.find('\n')) << "one message per line: " << message;
    EXPECT_NE('\n', message.back());

    // Through the session a failure arrives as the wide text, and the database stays usable.
    const std::wstring wide = dbtest::ThrownMessage([&] {
        TransactionScope scope;
        session_->ExecuteSql(L"INSERT INTO MISSING_TABLE VALUES (1)");
    });
    EXPECT_NE(std::wstring::npos, wide.find(L"MISSING_TABLE")) << std::string(wide.begin(), wide.end());
    EXPECT_EQ(0, QueryLong(L"SELECT COUNT(*) FROM T"));
}

TEST_F(IbaseTest, FetchEndsAndStaysEndedAndAWideQueryIsDescribedAgain) {
    Exec(L"INSERT INTO T (ID, I, S, V, D) VALUES (1, 10, 11, 'a', 1.5)");
    Exec(L"INSERT INTO T (ID, I, S, V, D) VALUES (2, 20, 21, 'b', 2.5)");
    DatabaseAccess access(*session_);
    ibase::ibReader reader(access.Database());
    // The trailing semicolon is part of the text and must still run.
    reader.Execute(L"SELECT ID, I, S, V, D FROM T ORDER BY ID;");
    // The data view is bound before any Fetch and still reads the row of the latest Fetch, here
    // the second.
    ibase::ibData data(&reader);
    ASSERT_TRUE(reader.Fetch());
    ASSERT_TRUE(reader.Fetch());
    EXPECT_EQ(std::make_tuple(2L, 20L, short(21), std::wstring(L"b"), 2.5),
              std::make_tuple(data.GetLong(0), data.GetLong(1), data.GetShort(2), data.GetString(3), data.GetDouble(4)));
    // After the last row, Fetch keeps returning false instead of throwing or starting over.
    EXPECT_FALSE(reader.Fetch());
    EXPECT_FALSE(reader.Fetch());
}

TEST_F(IbaseTest, AFailedFetchThrowsInsteadOfEndingTheRows) {
    Exec(L"INSERT INTO T (ID, I) VALUES (1, 0)");
    DatabaseAccess access(*session_);
    ibase::ibReader reader(access.Database());
    reader.Execute(L"SELECT 10 / I FROM T");
    try {
        reader.Fetch();
        FAIL() << "the failed fetch read as a row or as the end";
    } catch (const ibase::ibException& e) {
        EXPECT_NE(std::string::npos, e.GetMessage().find("divide")) << e.GetMessage();
    }
    // After the thrown failure the reader counts as ended.
    EXPECT_FALSE(reader.Fetch());
}

TEST_F(IbaseTest, AReaderOutsideATransactionEndsItsOwnTransaction) {
    DatabaseAccess access(*session_);
    {
        // No transaction is open, so the reader begins one; destroying the reader ends it, which
        // leaves no current transaction.
        ibase::ibReader reader(access.Database());
        reader.Execute(L"SELECT COUNT(*) FROM T");
        EXPECT_TRUE(access->GetCurrentTransaction()->IsActive());
    }
    EXPECT_EQ(nullptr, access->PeekCurrentTransaction());
}

TEST(IbaseLimits, OverLongPathsAndParameterBlockItemsAreRefused) {
    dbtest::UseOwnFirebirdLockFolder();
    ibase::ibDatabase database;
    // 5 + 1100 + 4 = 1109 characters, refused with a message containing "too long".
    const std::string longPath = "/tmp/" + std::string(1100, 'p') + ".fdb";
    try {
        database.Attach(longPath, "SYSDBA", "x");
        FAIL() << "attached";
    } catch (const ibase::ibException& e) {
        EXPECT_NE(std::string::npos, e.GetMessage().find("too long"));
    }
    try {
        // The message names the 256-character password as the cause, not the file that does not
        // exist.
        database.Attach("/tmp/none.fdb", "SYSDBA", std::string(256, 'x'));
        FAIL() << "attached";
    } catch (const ibase::ibException& e) {
        EXPECT_NE(std::string::npos, e.GetMessage().find("password is too long")) << e.GetMessage();
    }
    // Neither refusal leaves the database attached.
    EXPECT_FALSE(database.IsAttached());
}

}  // namespace

namespace {

// Statements are prepared once per attachment: again after a failure, after the attachment
// ends, and once more for a second reader of the same text while the first one is open.
TEST_F(IbaseTest, StatementsArePreparedOncePerAttachmentAndAfreshAfterAFailureOrDetach) {
    const std::wstring insert = L"INSERT INTO T (ID, I) VALUES (?, ?)";
    // The counter is process-wide, so the test compares differences, never absolute values.
    auto prepares = [] { return ibase::ibDatabase::PreparedStatementCount(); };
    auto run = [&](long id) {
        return dbtest::ThrownMessage([&] {
            TransactionScope scope;
            session_->ExecuteSql(insert, ibase::ibParams().Long(id).Long(id));
            scope.Commit();
        });
    };
    ASSERT_EQ(L"", run(1));
    // Counted after the first run, so that run's prepare is not part of the baseline.
    long before = prepares();
    ASSERT_EQ(L"", run(2));
    ASSERT_EQ(L"", run(3));
    EXPECT_EQ(before, prepares()) << "kept statements are not prepared again";

    // Id 3 again breaks the primary key; the failed statement is dropped, so run(4) prepares
    // exactly once more.
    EXPECT_NE(L"", run(3));  // a duplicate key: the statement is dropped
    before = prepares();
    EXPECT_EQ(L"", run(4));
    EXPECT_EQ(before + 1, prepares()) << "a statement that failed is prepared afresh";

    // Ends the attachment; run(5) attaches anew and prepares the insert once on it.
    session_->ReleaseDatabase();
    before = prepares();
    EXPECT_EQ(L"", run(5));
    EXPECT_EQ(before + 1, prepares()) << "a new attachment prepares its statements again";

    // Two readers of one text at once: the second gets a statement of its own; both read whole.
    DatabaseAccess access(*session_);
    // The table now holds IDs 1 to 5.
    const std::wstring query = L"SELECT ID FROM T WHERE ID >= ? ORDER BY ID";
    ibase::ibReader outer(access.Database());
    outer.Execute(query, ibase::ibParams().Long(1));
    std::vector<long> pairs;
    while (outer.Fetch()) {
        const long id = ibase::ibData(&outer).GetLong(0);
        // The inner reader runs the same text while outer is still fetching, so it must have a
        // statement of its own; it counts the rows with ID >= id, that is 6 - id.
        ibase::ibReader inner(access.Database());
        inner.Execute(query, ibase::ibParams().Long(id));
        long count = 0;
        while (inner.Fetch())
            ++count;
        pairs.push_back(id * 10 + count);
    }
    // id * 10 + count: 1 x 10 + 5 = 15, 2 x 10 + 4 = 24, down to 5 x 10 + 1 = 51; one break in
    // outer's rows would shorten the list.
    EXPECT_EQ((std::vector<long>{15, 24, 33, 42, 51}), pairs);
}

// A statement that changes a table lets go of the kept ones: a query kept from before reads the
// table's new shape afterwards.
TEST_F(IbaseTest, AKeptQueryReadsTheNewShapeOfATableAfterItChanged) {
    Exec(L"INSERT INTO T (ID, I) VALUES (1, 7)");
    ReadRow(L"*", 1, [](ibase::ibData& data) { EXPECT_EQ(7, data.GetLong(1)); });
    // After the ALTER, X is the tenth column (index 9); ReadRow sends the same text as before, so
    // X is seen only if the kept statement was let go.
    Exec(L"ALTER TABLE T ADD X VARCHAR (5) CHARACTER SET UNICODE_FSS");
    Exec(L"UPDATE T SET X = 'new' WHERE ID = 1");
    ReadRow(L"*", 1, [](ibase::ibData& data) {
        EXPECT_EQ(7, data.GetLong(1));
        EXPECT_EQ(L"new", data.GetString(9));
    });
}

}  // namespace
