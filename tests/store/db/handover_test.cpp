// The hand-over of the database file between two real processes.

#include "child_process.h"
#include "db_fixture.h"

#include "platform/paths.h"
#include "store/db/object.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class HandOverTest : public dbtest::DbTest {
protected:
    static std::string Child() { return std::string(HG_TEST_BIN_DIR) + "/store_db_handover_child"; }

    void SetUp() override {
        DbTest::SetUp();
        session_->SetName(L"handover-test");
        session_->SetHandOverTimeout(10000);
    }

    std::unique_ptr<dbtest::ChildProcess> StartChild(const std::string& name, int timeoutMs = 10000) {
        auto child = std::make_unique<dbtest::ChildProcess>(
            Child(),
            std::vector<std::string>{dbPath_.string(), dir_.path().string(), name, std::to_string(timeoutMs)},
            std::vector<std::string>{"FIREBIRD_LOCK=" + childLock_.path().string()});
        EXPECT_EQ("ready", child->ReadLine(20000));
        return child;
    }

    // A statement of this process in a transaction of its own; the message of a failure.
    std::wstring Statement() {
        return dbtest::ThrownMessage([&] {
            TransactionScope scope;
            session_->ExecuteSql(L"UPDATE SETTINGS SET SETT_VALUE = SETT_VALUE WHERE SETT_FIELD = ?",
                                 ibase::ibParams().Text(L"version"));
            scope.Commit();
        });
    }

    // The number of OBJECTS rows, read once this process has the database.
    long QueryLongAfterHandOver() { return QueryLong(L"SELECT COUNT(*) FROM OBJECTS"); }

    testsupport::TempDir childLock_{"hg-fblock-child"};
};

TEST_F(HandOverTest, TakeOverAndTakeBack) {
    // Both engines are started first, so that only the hand-overs are timed.
    auto child = StartChild("handover-test");
    ASSERT_EQ("ok", child->Ask("exec"));
    ASSERT_EQ(L"", Statement());
    ASSERT_TRUE(session_->IsAttached());

    // The other process asks; this one's watcher gives the database up.
    const auto asked = Clock::now();
    EXPECT_EQ("ok", child->Ask("exec"));
    EXPECT_LT(ElapsedMs(asked), 1500) << "take-over took too long";
    EXPECT_FALSE(session_->IsAttached());
    EXPECT_EQ("yes", child->Ask("attached"));

    // And this process takes it back the same way.
    const auto back = Clock::now();
    EXPECT_EQ(L"", Statement());
    EXPECT_LT(ElapsedMs(back), 1500) << "taking back took too long";
    EXPECT_TRUE(session_->IsAttached());
    EXPECT_EQ("no", child->Ask("attached"));
    EXPECT_EQ("bye", child->Ask("quit"));
}

TEST_F(HandOverTest, AHolderInATightSaveLoopHandsOverWithinASecond) {
    ASSERT_EQ(L"", Statement());  // this process's engine is up: only the hand-over is timed
    auto child = StartChild("handover-test");
    ASSERT_EQ("looping", child->Ask("saveloop"));
    // The child holds the database now and never pauses between its transactions.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = QueryLongAfterHandOver();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the child takes it back meanwhile
        const auto asked = Clock::now();
        EXPECT_EQ(L"", Statement());
        EXPECT_LT(ElapsedMs(asked), 1000) << "the busy holder kept the database";
    }
    EXPECT_GT(QueryLongAfterHandOver(), before) << "the child went on saving between the hand-overs";
    child->Kill(SIGKILL);
    child->Wait();
}

TEST_F(HandOverTest, KilledHolderDoesNotBlockTheNext) {
    ASSERT_EQ(L"", Statement());  // the engine of this process is up, so only the hand-over is timed
    auto child = StartChild("handover-test");
    ASSERT_EQ("ok", child->Ask("begin"));  // takes the database and will not give it up
    child->Kill(SIGKILL);
    const int status = child->Wait();
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto start = Clock::now();
    EXPECT_EQ(L"", Statement());
    EXPECT_LT(ElapsedMs(start), 1500);
}

TEST_F(HandOverTest, HolderThatDoesNotGiveUpYieldsTheMessageAfterTheTimeOut) {
    auto child = StartChild("handover-test");
    ASSERT_EQ("ok", child->Ask("begin"));  // inside a transaction: the watcher must not detach
    session_->SetHandOverTimeout(400);

    const auto start = Clock::now();
    EXPECT_EQ(L"The database is currently in use, try later.", Statement());
    const long waited = ElapsedMs(start);
    EXPECT_GE(waited, 400);
    EXPECT_LT(waited, 3000);
    EXPECT_FALSE(session_->IsAttached());

    // Once the holder's transaction ends, the next request gets through.
    EXPECT_EQ("ok", child->Ask("commit"));
    session_->SetHandOverTimeout(10000);
    EXPECT_EQ(L"", Statement());
}

TEST_F(HandOverTest, WithoutHandOverALockedFileGivesAMessageNamingTheFile) {
    session_->SetName(L"");
    auto child = StartChild("-");
    ASSERT_EQ("ok", child->Ask("exec"));  // attached, and stays so: no hand-over

    const std::wstring message = Statement();
    EXPECT_NE(std::wstring::npos, message.find(platform::Utf8ToWide(dbPath_.string()))) << platform::WideToUtf8(message);
    EXPECT_FALSE(session_->IsAttached());

    EXPECT_EQ("bye", child->Ask("quit"));
    EXPECT_EQ(L"", Statement());  // the process kept running and now gets the file
}

TEST_F(HandOverTest, AFailedAttachGivesTheRightBack) {
    const auto garbage = dir_ / "garbage.fdb";
    { std::ofstream(garbage) << std::string(20000, 'g'); }
    settings_->SetDatabaseFile(platform::PathText(garbage));
    EXPECT_NE(std::wstring::npos, Statement().find(platform::PathText(garbage)));

    // Nobody holds the right to attach now: another process could take it at once.
    const int fd = ::open((dir_ / "handover-test_dbfree.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, ::flock(fd, LOCK_EX | LOCK_NB));
    ::close(fd);

    settings_->SetDatabaseFile(platform::PathText(dbPath_));
    EXPECT_EQ(L"", Statement());
}

}  // namespace
