// The database session: transactions, where the database file is, bad files, small helpers.

#include "child_process.h"
#include "db_fixture.h"

#include "store/db/object.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

using dbtest::DbTest;

namespace {

// Tests a database session against a live Firebird database: nested transactions, a scope undone
// by a failing statement, small SQL text and date helpers, and how an attaching session finds,
// asks for, creates or refuses its database file. SessionTest works through the fixture's session
// on a table N of integers. DatabaseFileTest gives each test its own data folder, in-memory
// settings and a counting chooser, and makes its session the current one before any attach.
// NewDatabaseTest swaps in a session whose completion step the test supplies. One test kills a
// child process while it creates a file, to check what the child leaves behind.
std::string Narrow(const std::wstring& text) { return platform::WideToUtf8(text); }

class SessionTest : public DbTest {
protected:
    // The base fixture is set up first because the table N is created through it; each test starts
    // with N empty.
    void SetUp() override {
        DbTest::SetUp();
        Exec(L"CREATE TABLE N (ID INTEGER)");
    }
    // Insert goes through session_->ExecuteSql, so it lands in whatever transaction is open, while
    // Rows counts through the fixture's query helper.
    long Rows(long id) { return QueryLong(L"SELECT COUNT(*) FROM N WHERE ID = ?", ibase::ibParams().Long(id)); }
    void Insert(long id) { session_->ExecuteSql(L"INSERT INTO N (ID) VALUES (?)", ibase::ibParams().Long(id)); }
};

TEST_F(SessionTest, NestedTransactionsAreIndependent) {
    // The outer transaction inserts 1 and the inner one inserts 2, so the two levels can be told
    // apart after the outer one is rolled back.
    session_->BeginTransaction();
    Insert(1);
    session_->BeginTransaction();
    EXPECT_EQ(0, Rows(1)) << "the inner transaction does not see what the outer one has not committed";
    Insert(2);
    session_->CommitTransaction();
    // Committing the inner level ends only that level, and the outer transaction is still open.
    EXPECT_TRUE(session_->IsInTransaction());
    session_->RollbackTransaction();

    EXPECT_FALSE(session_->IsInTransaction());
    // Once the last level has ended, the database holds no current transaction at all.
    EXPECT_EQ(nullptr, DatabaseSession::GetDatabase()->PeekCurrentTransaction());
    EXPECT_EQ(0, Rows(1)) << "the outer transaction was rolled back";
    EXPECT_EQ(1, Rows(2)) << "the inner transaction's commit stays";
}

TEST_F(SessionTest, AFailingStatementLeavesNothingHalfWritten) {
    // The scope is left by the exception before Commit runs, so the insert of 5 made earlier in
    // the scope must be rolled back with it.
    const std::wstring message = dbtest::ThrownMessage([&] {
        TransactionScope scope;
        Insert(5);
        // Text put into an INTEGER column makes the server refuse the statement, and ExecuteSql
        // throws the message that ThrownMessage catches.
        session_->ExecuteSql(L"INSERT INTO N (ID) VALUES ('not a number')");
        scope.Commit();
    });
    EXPECT_NE(L"", message);
    EXPECT_EQ(0, Rows(5));
    EXPECT_FALSE(session_->IsInTransaction());
}

// Statements run through Exec with no transaction open. Afterwards the session must still be
// attached, and no path in the test folder may contain .lock.
TEST_F(SessionTest, WithoutANameNoHandOverFileIsMadeAndTheDatabaseStaysAttached) {
    Exec(L"INSERT INTO N (ID) VALUES (1)");
    Exec(L"INSERT INTO N (ID) VALUES (2)");
    EXPECT_TRUE(session_->IsAttached());
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(std::string::npos, entry.path().string().find(".lock")) << entry.path();
}

TEST(SessionHelpers, TextIdsAndDates) {
    // EscapeSqlText doubles each apostrophe, so one becomes two and two become four, and text
    // without any is returned unchanged.
    EXPECT_EQ(L"O''Brien", EscapeSqlText(L"O'Brien"));
    EXPECT_EQ(L"''''", EscapeSqlText(L"''"));
    EXPECT_EQ(L"plain", EscapeSqlText(L"plain"));

    // NonNegativeId maps every negative id to 0 and keeps 0 and positive ids as they are.
    EXPECT_EQ(0, NonNegativeId(-5));
    EXPECT_EQ(0, NonNegativeId(0));
    EXPECT_EQ(17, NonNegativeId(17));

    // Tm takes a calendar year and month, and the result is a CAST of zero-padded date text to
    // TIMESTAMP.
    struct tm t = dbtest::Tm(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(L"CAST ('2024-03-05 07:08:09' AS TIMESTAMP)", SqlTimestampFromTm(t));
    // Year 999 is stored as tm_year 999 - 1900 = -901. The year field is four wide and padded with
    // a space, not a zero.
    t.tm_year = 999 - 1900;
    EXPECT_EQ(L"CAST (' 999-03-05 07:08:09' AS TIMESTAMP)", SqlTimestampFromTm(t));

    // OLE date 0.0 is midnight of 1899-12-30, so tm_year is 1899 - 1900 = -1 and tm_mon 11 is
    // December.
    const struct tm epoch = OleDateToTm(0.0);
    EXPECT_EQ(std::make_tuple(-1, 11, 30, 0, 0, 0),
              std::make_tuple(epoch.tm_year, epoch.tm_mon, epoch.tm_mday, epoch.tm_hour, epoch.tm_min, epoch.tm_sec));
    const double ole = 45356.296631944444;  // 2024-03-05 07:07:09
    EXPECT_EQ(L"CAST ('2024-03-05 07:07:09' AS TIMESTAMP)", SqlTimestampFromOleDate(ole));
    // Converting to tm and back must land within 1e-9 days of the starting value.
    EXPECT_NEAR(ole, TmToOleDate(OleDateToTm(ole)), 1e-9);
    // A value far outside the date range gives a tm whose year and day sum to 0, and its SQL text
    // form is empty.
    const struct tm bad = OleDateToTm(1e12);
    EXPECT_EQ(0, bad.tm_year + bad.tm_mday);
    EXPECT_EQ(L"", SqlTimestampFromOleDate(1e12));
    // Month index 13 is outside 0..11, and TmToOleDate answers -1.0 in place of a date.
    t.tm_mon = 13;
    EXPECT_EQ(-1.0, TmToOleDate(t));
}

// Where the database file comes from when the session attaches.
class DatabaseFileTest : public ::testing::Test {
protected:
    // Returns whatever answer holds, where nullopt stands for a cancelled choice, and counts the
    // calls so a test can tell whether the session asked at all.
    struct Chooser : DatabaseFileChooser {
        std::optional<std::wstring> answer;
        int asked = 0;
        std::optional<std::wstring> ChooseDatabaseFile() override {
            ++asked;
            return answer;
        }
    };

    // XDG_DATA_HOME points into the temp folder, so the default database path is created under
    // dir_/data. The settings start empty and the session becomes current.
    void SetUp() override {
        dbtest::UseOwnFirebirdLockFolder();
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        settings_ = std::make_shared<MemoryDatabaseSettings>();
        session_.SetSettings(settings_);
        DatabaseSession::SetCurrent(&session_);
    }
    // The path override is static state shared by the whole process, so clearing it keeps one
    // test's override out of the next test.
    void TearDown() override { DatabaseSession::GetDatabasePathOverride().clear(); }

    // Returns the message thrown while a DatabaseAccess attaches, or empty text when attaching
    // succeeded.
    std::wstring Attach() {
        return dbtest::ThrownMessage([&] { DatabaseAccess access(session_); });
    }
    // Reads the version setting row; "(none)" stands for a database that has no such row.
    std::wstring Version() {
        DatabaseAccess access(session_);
        ibase::ibReader reader(access.Database());
        reader.Execute(L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = 'version'");
        return reader.Fetch() ? ibase::ibData(&reader).GetString(0) : L"(none)";
    }
    // Copies the built base database at version 1.00 into the temp folder and returns its path as
    // wide text.
    std::wstring Copy(const std::string& name) {
        const auto path = dir_ / name;
        std::filesystem::copy_file(std::string(HG_TEST_BIN_DIR) + "/store_db_base-1.00.fdb", path);
        return platform::Utf8ToWide(path.string());
    }

    testsupport::TempDir dir_{"hg-dbfile"};
    std::shared_ptr<MemoryDatabaseSettings> settings_;
    // Made for every test, but the session only sees it where a test calls SetFileChooser.
    std::shared_ptr<Chooser> chooser_ = std::make_shared<Chooser>();
    // Declared last, so it is destroyed first, before the settings and the temporary folder.
    DatabaseSession session_;
};

// An empty setting counts as no file: the session reports it missing and never falls back to the
// chooser.
TEST_F(DatabaseFileTest, AnEmptySettingIsAMissingFileWithoutAsking) {
    settings_->SetDatabaseFile(L"");
    session_.SetFileChooser(chooser_);
    EXPECT_EQ(L"Missing Database file", Attach());
    EXPECT_EQ(0, chooser_->asked);
}

TEST_F(DatabaseFileTest, TheOverrideWinsOverTheSetting) {
    settings_->SetDatabaseFile(L"/nonexistent/setting.fdb");
    // The override is used even though the setting names a file that does not exist. The override
    // is narrow UTF-8 text.
    DatabaseSession::GetDatabasePathOverride() = Narrow(Copy("override.fdb"));
    EXPECT_EQ(L"", Attach());
    EXPECT_EQ(L"1.00", Version());
}

// With nothing in the settings, the chooser is asked once and its pick is written back to the
// settings.
TEST_F(DatabaseFileTest, WithoutSettingTheChooserPicksAndThePickIsKept) {
    session_.SetFileChooser(chooser_);
    chooser_->answer = Copy("picked.fdb");
    EXPECT_EQ(L"", Attach());
    EXPECT_EQ(1, chooser_->asked);
    EXPECT_EQ(chooser_->answer, settings_->GetDatabaseFile());
}

// A chooser answering nullopt stops the attach, and no default database is created in its place.
TEST_F(DatabaseFileTest, WithoutSettingACancelledChooserIsAMissingFile) {
    session_.SetFileChooser(chooser_);
    EXPECT_EQ(L"Missing Database file", Attach());
    EXPECT_EQ(1, chooser_->asked);
    EXPECT_FALSE(std::filesystem::exists(DatabaseSession::DefaultDatabasePath()));
}

// With no setting and no chooser, the session creates the default database under XDG_DATA_HOME, at
// version 1.00, with all five foreign keys and forced writes on.
TEST_F(DatabaseFileTest, WithoutSettingAndChooserTheDefaultFileIsMadeFromTheScriptAndUsedLater) {
    EXPECT_EQ(L"", Attach());
    const auto made = DatabaseSession::DefaultDatabasePath();
    EXPECT_EQ(dir_ / "data" / "LedgerWeave" / "LedgerWeave.fdb", made);
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_EQ(L"1.00", Version());
    {
        DatabaseAccess access(session_);
        ibase::ibReader reader(access.Database());
        // RDB$RELATION_CONSTRAINTS is the Firebird catalogue of constraints; the count must be 5,
        // so every named key exists.
        reader.Execute(L"SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME IN "
                       L"('FK_ACCOUNTS_OBJ', 'FK_SETTINGS_OBJ', 'FK_BIN_SETTINGS_OBJ', "
                       L"'FK_ACCOUNT_LOGINS_ACCOUNTS', 'FK_ACCOUNT_LOGINS_BIN_SETT')");
        ASSERT_TRUE(reader.Fetch());
        EXPECT_EQ(5, ibase::ibData(&reader).GetLong(0));
        EXPECT_TRUE(access->HasForcedWrites()) << "the database in use writes its pages through";
    }
    // Only the database itself may remain, so no temporary file from its creation is left in its
    // folder.
    for (const auto& entry : std::filesystem::directory_iterator(made.parent_path()))
        EXPECT_EQ(made, entry.path()) << "nothing but the database is left in its folder";

    // Found again at the default place: not made anew, the chooser is not asked.
    session_.ReleaseDatabase();
    // The chooser is set only now, to show that a file found at the default place leaves it
    // unasked.
    session_.SetFileChooser(chooser_);
    EXPECT_EQ(L"", Attach());
    EXPECT_EQ(0, chooser_->asked);
}

// A session that brings the databases it makes to a version of its own, as the store's does.
class CompletingSession : public DatabaseSession {
public:
    // Called from CompleteNewDatabase. Each test sets it before attaching, because calling an
    // empty std::function throws bad_function_call.
    std::function<void()> complete;

protected:
    // The session calls this on a database it has just created; the tests below check that the
    // file does not yet have its final name when this runs.
    void CompleteNewDatabase() override { complete(); }
};

class NewDatabaseTest : public DatabaseFileTest {
protected:
    // The completing session shares the fixture's settings and replaces session_ as the current
    // session for the whole test.
    void SetUp() override {
        DatabaseFileTest::SetUp();
        completing_.SetSettings(settings_);
        DatabaseSession::SetCurrent(&completing_);
    }
    // Release first, then make session_ current again, so the current pointer never names
    // completing_ once that member is destroyed.
    void TearDown() override {
        completing_.ReleaseDatabase();
        DatabaseSession::SetCurrent(&session_);
        DatabaseFileTest::TearDown();
    }
    // The error_code overload gives an empty list when the folder does not exist, which the
    // failed-completion test relies on.
    std::vector<std::filesystem::path> FilesOfTheFolder() {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(made_.parent_path(), ec))
            files.push_back(entry.path());
        return files;
    }

    CompletingSession completing_;
    // The same default path that DatabaseFileTest checks, derived from XDG_DATA_HOME.
    const std::filesystem::path made_ = dir_ / "data" / "LedgerWeave" / "LedgerWeave.fdb";
};

TEST_F(NewDatabaseTest, IsCompletedUnderATemporaryNameAndAppearsWithForcedWritesOn) {
    bool foundEarly = true, forcedWhileMade = true;
    // Runs during creation. It records whether the final name exists yet and whether forced writes
    // are on, then moves the version to 1.01 in its own transaction.
    completing_.complete = [&] {
        foundEarly = std::filesystem::exists(made_);
        DatabaseAccess access(completing_);
        forcedWhileMade = access->HasForcedWrites();
        TransactionScope scope;
        completing_.ExecuteSql(L"UPDATE SETTINGS SET SETT_VALUE = '1.01' WHERE SETT_FIELD = 'version'");
        scope.Commit();
    };
    // This attach creates the database and runs the hook. Afterwards only the final file is in the
    // folder, forced writes are on and the hook's change is kept.
    EXPECT_EQ(L"", dbtest::ThrownMessage([&] { DatabaseAccess access(completing_); }));
    EXPECT_FALSE(foundEarly) << "the file appeared under its own name before it was complete";
    EXPECT_FALSE(forcedWhileMade) << "the file nobody else knows yet is made without forced writes";
    EXPECT_EQ(std::vector<std::filesystem::path>{made_}, FilesOfTheFolder());
    DatabaseAccess access(completing_);
    EXPECT_TRUE(access->HasForcedWrites());
    ibase::ibReader reader(access.Database());
    reader.Execute(L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = 'version'");
    ASSERT_TRUE(reader.Fetch());
    EXPECT_EQ(L"1.01", ibase::ibData(&reader).GetString(0));
}

TEST_F(NewDatabaseTest, AFailedCompletionLeavesNoFileAndTheNextAttachMakesItAgain) {
    // A hook that throws a wstring makes the attach fail with that very message. No file,
    // temporary or final, remains, and the session stays detached.
    completing_.complete = [] { throw std::wstring(L"the step failed"); };
    EXPECT_EQ(L"the step failed", dbtest::ThrownMessage([&] { DatabaseAccess access(completing_); }));
    EXPECT_TRUE(FilesOfTheFolder().empty());
    EXPECT_FALSE(completing_.IsAttached());

    // With a hook that does nothing, the next attach creates the database again from the start.
    completing_.complete = [] {};
    EXPECT_EQ(L"", dbtest::ThrownMessage([&] { DatabaseAccess access(completing_); }));
    EXPECT_EQ(std::vector<std::filesystem::path>{made_}, FilesOfTheFolder());
}

// A process killed while it makes the database leaves nothing under the database's name.
TEST(NewDatabaseFile, AProcessKilledWhileMakingItLeavesNoFileUnderItsName) {
    testsupport::TempDir dir("hg-dbkill");
    // A lock folder for the child alone, passed to it as FIREBIRD_LOCK.
    testsupport::TempDir lock("hg-dbkill-lock");
    const auto path = dir.path() / "made.fdb";
    bool killedMidWay = false;
    // At most five tries, because the child may finish before the kill lands; only a try in which
    // the child died by the signal counts.
    for (int attempt = 0; attempt < 5 && !killedMidWay; ++attempt) {
        std::filesystem::remove(path);
        dbtest::ChildProcess child(std::string(HG_TEST_BIN_DIR) + "/store_db_handover_child", {"--create", path.string()},
                                   {"FIREBIRD_LOCK=" + lock.path().string()});
        // Killed as soon as the file under construction shows.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool building = false;
        // Polls every 200 microseconds, for at most 20 seconds, for a name beginning with
        // made.fdb.new-, the name the file is built under.
        while (!building && std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ec))
                building = building || entry.path().filename().string().rfind("made.fdb.new-", 0) == 0;
            if (!building)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(building) << "the child never began the file";
        child.Kill(SIGKILL);
        const int status = child.Wait();
        // WIFSIGNALED is false when the child exited on its own first. That try shows nothing, and
        // the loop goes round again.
        killedMidWay = WIFSIGNALED(status);
        if (killedMidWay) {
            EXPECT_FALSE(std::filesystem::exists(path)) << "a half made file is left under the database's name";
        }
    }
    EXPECT_TRUE(killedMidWay) << "the child always finished before it was killed";

    // The next process to make it clears what the killed one left and makes it whole.
    DatabaseSession::CreateDatabaseFile(path, MemoryDatabaseSettings::DefaultPassword());
    // After CreateDatabaseFile the folder must hold exactly the finished file, so whatever the
    // killed child left has been removed.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files.push_back(entry.path());
    EXPECT_EQ(std::vector<std::filesystem::path>{path}, files);
}

// Each bad path must fail with a message that quotes the path and must leave the session detached.
// A good file must still attach afterwards in the same process.
TEST_F(DatabaseFileTest, BadFilesGiveAMessageNamingTheFileAndTheProcessGoesOn) {
    struct Case {
        const char* what;
        std::string name;
        std::string content;  // empty: no file
    };
    const std::vector<Case> cases = {
        {"missing file", "missing.fdb", ""},
        {"not a database", "text.fdb", std::string(40000, 'x')},
        {"a folder", "folder.fdb", ""},
    };
    // The folder case needs a real directory at its path; its content is empty, so the loop writes
    // nothing there.
    std::filesystem::create_directory(dir_ / "folder.fdb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir_ / c.name;
        // Empty content means no file is written, so the missing case stays missing and the folder
        // case stays a directory.
        if (!c.content.empty())
            std::ofstream(path) << c.content;
        settings_->SetDatabaseFile(platform::Utf8ToWide(path.string()));
        const std::wstring message = Attach();
        EXPECT_NE(std::wstring::npos, message.find(L"\"" + platform::Utf8ToWide(path.string()) + L"\""))
            << Narrow(message);
        EXPECT_FALSE(session_.IsAttached());
    }
    if (::geteuid() != 0) {  // the superuser reads every file
        const std::wstring locked = Copy("unreadable.fdb");
        // perms::none takes away every permission, so the file cannot be opened. The message only
        // has to contain the path, quoted or not.
        std::filesystem::permissions(Narrow(locked), std::filesystem::perms::none);
        settings_->SetDatabaseFile(locked);
        EXPECT_NE(std::wstring::npos, Attach().find(locked));
    }
    // A good copy still attaches after all these failures, showing that the session recovers.
    settings_->SetDatabaseFile(Copy("good.fdb"));
    EXPECT_EQ(L"", Attach());
    EXPECT_EQ(L"1.00", Version());
}

TEST_F(DatabaseFileTest, AnOverLongPathIsRefusedNotCut) {
    // The path is 5 + 1100 + 4 = 1109 characters long. It must be refused with a message about its
    // length, rather than attached under a shortened path.
    settings_->SetDatabaseFile(L"/tmp/" + std::wstring(1100, L'p') + L".fdb");
    EXPECT_NE(std::wstring::npos, Attach().find(L"too long"));
}

}  // namespace
