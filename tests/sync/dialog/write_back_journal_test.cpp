// The upload journal file: what a later process reads back from it, whatever state the last one
// left it in.
#include <gtest/gtest.h>

#include <fstream>

#include "sync/journal/write_back_journal.h"
#include "testsupport/temp_dir.h"

namespace {

using syncrun::UploadKind;
using syncrun::WriteBackJournal;

constexpr int kEntry = 7;

class WriteBackJournalTest : public ::testing::Test {
protected:
    std::uintmax_t Size() const { return std::filesystem::file_size(file); }

    testsupport::TempDir folder{"upload-journal"};
    std::filesystem::path file = folder.path() / "private" / "upload-journal";
};

TEST_F(WriteBackJournalTest, AReopenedJournalHoldsTheOpenNotesWithTheirAnswers) {
    {
        WriteBackJournal journal(file);
        const auto sent = journal.Note(kEntry, UploadKind::Create, L"Acme", L"db1", L"TimeEntry 1", "a.b");
        journal.NoteAnswer(sent, L"41");
        const auto unanswered = journal.Note(kEntry, UploadKind::Update, L"acme", L"db1", L"17", "c.d");
        const auto done = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 2", "e.f");
        journal.StrikeOut(done);
        (void)unanswered;
    }
    EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    WriteBackJournal again(file);
    EXPECT_EQ(again.OpenCount(), 2u);
    // Accounts in any letter case; the database file's identity must match.
    const auto sent = again.Find(kEntry, L"ACME", L"db1", L"TimeEntry 1");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->serviceId, L"41");
    EXPECT_EQ(sent->fingerprint, "a.b");
    EXPECT_EQ(sent->kind, UploadKind::Create);
    EXPECT_FALSE(again.Find(kEntry, L"acme", L"db2", L"TimeEntry 1"));
    EXPECT_FALSE(again.Find(kEntry + 1, L"acme", L"db1", L"TimeEntry 1"));
    EXPECT_FALSE(again.Find(kEntry, L"acme", L"db1", L"TimeEntry 2"));
    EXPECT_EQ(again.FindAnswered(kEntry, L"acme", L"db1", L"41")->localId, L"TimeEntry 1");
    const auto update = again.Find(kEntry, L"acme", L"db1", L"17");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->kind, UploadKind::Update);
    EXPECT_TRUE(update->serviceId.empty());
    EXPECT_TRUE(again.Open(L"acme", L"db2").empty());
    // New notes go on after the old numbers.
    EXPECT_GT(again.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 3", "g.h"), update->number);
}

TEST_F(WriteBackJournalTest, ALineCutShortByACrashIsPassedOverAndTheNextRecordsStillRead) {
    {
        WriteBackJournal journal(file);
        journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 1", "a.b");
    }
    std::ofstream(file, std::ios::app) << "I 9 7 1 61636d65 646231 5469";  // no end of line
    {
        WriteBackJournal journal(file);
        EXPECT_EQ(journal.OpenCount(), 1u);
        const auto next = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 2", "c.d");
        journal.NoteAnswer(next, L"5");
    }
    WriteBackJournal journal(file);
    EXPECT_EQ(journal.OpenCount(), 2u);
    EXPECT_EQ(journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 2")->serviceId, L"5");
}

TEST_F(WriteBackJournalTest, TheFileIsEmptiedOnceNoNoteIsOpen) {
    WriteBackJournal journal(file);
    const auto a = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 1", "a.b");
    const auto b = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 2", "c.d");
    journal.StrikeOut(a);
    EXPECT_GT(Size(), 0u);
    journal.StrikeOut(b);
    EXPECT_EQ(Size(), 0u);
    journal.StrikeOut(b);  // twice is harmless
    EXPECT_EQ(journal.OpenCount(), 0u);
    journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 3", "e.f");
    EXPECT_EQ(WriteBackJournal(file).OpenCount(), 1u);
}

TEST_F(WriteBackJournalTest, AJournalThatCannotBeOpenedSaysWhy) {
    std::filesystem::create_directories(file);  // a folder where the file should be
    try {
        WriteBackJournal journal(file);
        ADD_FAILURE() << "it opened";
    } catch (const std::wstring& message) {
        EXPECT_NE(message.find(L"upload-journal"), std::wstring::npos);
    }
}

TEST(Fingerprint, EqualFieldsGiveEqualFingerprintsAndFieldBoundariesCount) {
    EXPECT_EQ(syncrun::Fingerprint({L"1", L"2.5", L"notes"}), syncrun::Fingerprint({L"1", L"2.5", L"notes"}));
    EXPECT_NE(syncrun::Fingerprint({L"1", L"2.5", L"notes"}), syncrun::Fingerprint({L"1", L"2.5", L"Notes"}));
    // The boundary between fields counts.
    EXPECT_NE(syncrun::Fingerprint({L"ab", L"c"}), syncrun::Fingerprint({L"a", L"bc"}));
    EXPECT_EQ(syncrun::Fingerprint({}).size(), 16u);
}

}  // namespace
