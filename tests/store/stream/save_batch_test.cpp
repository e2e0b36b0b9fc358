// A save batch holds only the synchronisation's saves through the offline stream: what other
// callers write while it is open (a timer window's saved timer, on the same thread or another)
// is committed on its own and survives a batch whose commit fails, and it first commits the
// batch's saves before it, so that a second connection to the file sees them.
//
// The commit is made to fail by the engine itself: a database trigger on transaction commit
// refuses every commit that would leave a time entry with the notes "refuse the commit".

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "ledgerweave/object.h"
#include "platform/text.h"
#include "store/api/stowkeeper_exports.h"
#include "stream_fixture.h"

namespace stream_test {
namespace {

const wchar_t* const kRefused = L"refuse the commit";

class SaveBatchTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        File().Execute(L"CREATE EXCEPTION HG_COMMIT_REFUSED 'The commit is refused.'");
        File().Execute(L"CREATE TRIGGER HG_REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                       L"IF (EXISTS (SELECT 1 FROM FB_TIME_ENTRIES WHERE NOTES = '" + std::wstring(kRefused) +
                       L"')) THEN EXCEPTION HG_COMMIT_REFUSED; END");
        // The library attaches again, to a database with the trigger.
        connection_.reset();
        ReleaseDatabases();
        lw::DataStream* stream = OpenStream(L"acme", L"me");
        connection_ = std::make_unique<lw::Connection>(stream, stream, 5, L"acme", L"me");
        SaveWorkBasics();
        account_ = Entry<stowkeeper::GetAccountIdFn>(stowkeeper::kGetAccountId)(L"Freshbooks", L"acme");
        ASSERT_GT(account_, 0);
        addTimer_ = Entry<stowkeeper::AddTimeCounterFn>(stowkeeper::kAddTimeCounter);
        updateTimer_ = Entry<stowkeeper::UpdateTimeCounterFn>(stowkeeper::kUpdateTimeCounter);
        begin_ = Entry<stowkeeper::BeginSaveBatchFn>(stowkeeper::kBeginSaveBatch);
        end_ = Entry<stowkeeper::EndSaveBatchFn>(stowkeeper::kEndSaveBatch);
        timer_ = addTimer_(account_, 1, 2, 3, L"before", 45000.25, 45000.5, 45000.75, 1);
    }

    // A time entry saved through the stream, as the synchronisation saves it.
    void SaveEntry(const wchar_t* notes) {
        auto entry = Make(lw::kFreshbooksTimeEntry);
        Set(*entry, {{2, L"p1"}, {3, L"t1"}, {4, L"1.5"}, {5, notes}, {6, L"2009-03-05"}});
        entry->Save();
    }

    // The batch's end; the failure it reports, or "<committed>".
    std::wstring EndBatch() {
        try {
            end_(1);
        } catch (const std::wstring& message) {
            return message;
        }
        return L"<committed>";
    }

    long Entries(const std::wstring& notes) {
        return QueryLong(L"SELECT COUNT(*) FROM FB_TIME_ENTRIES WHERE NOTES = '" + notes + L"'");
    }
    long Timers(const std::wstring& notes) {
        return QueryLong(L"SELECT COUNT(*) FROM TIME_COUNTERS WHERE NOTES = '" + notes + L"'");
    }

    long account_ = 0, timer_ = 0;
    stowkeeper::AddTimeCounterFn addTimer_ = nullptr;
    stowkeeper::UpdateTimeCounterFn updateTimer_ = nullptr;
    stowkeeper::BeginSaveBatchFn begin_ = nullptr;
    stowkeeper::EndSaveBatchFn end_ = nullptr;
};

TEST_F(SaveBatchTest, SavedTimersWrittenDuringABatchOutliveItsFailedCommit) {
    begin_();
    SaveEntry(L"kept before");
    SaveEntry(kRefused);
    // A timer window saves while the synchronisation's batch is open.
    updateTimer_(timer_, 1, 2, 3, L"saved during the batch", 45000.25, 45000.5, 45001.0, 2);
    const long added = addTimer_(account_, 4, 5, 6, L"added during the batch", 45001.0, 45001.0, 45001.0, 1);
    SaveEntry(L"kept after");

    EXPECT_NE(EndBatch().find(L"The commit is refused."), std::wstring::npos);
    EXPECT_EQ(Timers(L"saved during the batch"), 1);
    EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM TIME_COUNTERS WHERE OBJECT_ID = " + std::to_wstring(added)), 1);
    EXPECT_EQ(Entries(kRefused), 0);  // the batch's failed work is gone, not half kept

    // The store goes on: a new batch commits, and so does the next saved timer.
    begin_();
    SaveEntry(L"next batch");
    EXPECT_EQ(EndBatch(), L"<committed>");
    EXPECT_EQ(Entries(L"next batch"), 1);
    updateTimer_(timer_, 1, 2, 3, L"after the batches", 45000.25, 45000.5, 45002.0, 2);
    EXPECT_EQ(Timers(L"after the batches"), 1);
}

TEST_F(SaveBatchTest, AnotherThreadWritesBetweenTheSavesOfABatch) {
    begin_();
    SaveEntry(L"first of the batch");
    // The program's other threads reach the store between the batch's saves and are not kept
    // waiting for its end.
    auto other = std::async(std::launch::async, [&] {
        return addTimer_(account_, 7, 8, 9, L"from another thread", 45001.0, 45001.0, 45001.0, 1);
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_GT(other.get(), 0);
    SaveEntry(L"second of the batch");
    SaveEntry(L"third of the batch");
    EXPECT_EQ(EndBatch(), L"<committed>");
    EXPECT_EQ(Timers(L"from another thread"), 1);
    EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM FB_TIME_ENTRIES WHERE NOTES LIKE '% of the batch'"), 3);
}

TEST_F(SaveBatchTest, AnotherCallersSaveFirstCommitsTheBatchsSavesSoFar) {
    // The test's own connection to the file is a second attachment, apart from the library's: it
    // sees only what has been committed. Once another caller's save has returned, the batch's
    // saves before it are committed, whether that caller came through an export on the batch's
    // own thread or from another thread.
    const struct {
        const char* name;
        bool otherThread;
    } cases[] = {{"an export on the thread of the batch", false}, {"another thread", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // (The notes go into the queries as they stand: no quotes in them.)
        const std::wstring first = L"first before " + platform::Utf8ToWide(c.name);
        const std::wstring second = L"second after " + platform::Utf8ToWide(c.name);
        begin_();
        SaveEntry(first.c_str());
        EXPECT_EQ(Entries(first), 0) << "the batch's save is not committed yet";

        const auto save = [&] {
            return addTimer_(account_, 7, 8, 9, L"another caller", 45001.0, 45001.0, 45001.0, 1);
        };
        if (c.otherThread) {
            auto other = std::async(std::launch::async, save);
            ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            EXPECT_GT(other.get(), 0);
        } else {
            EXPECT_GT(save(), 0);
        }
        EXPECT_EQ(Entries(first), 1) << "the other caller's save committed the batch's save before it";

        SaveEntry(second.c_str());
        EXPECT_EQ(Entries(second), 0) << "the batch goes on in a transaction of its own";
        EXPECT_EQ(EndBatch(), L"<committed>");
        EXPECT_EQ(Entries(first), 1);
        EXPECT_EQ(Entries(second), 1);
    }
}

}  // namespace
}  // namespace stream_test
