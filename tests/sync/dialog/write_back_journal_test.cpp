// The upload journal file: what a later process reads back from it, whatever state the last one
// left it in.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/text.h"

#include "ledgerweave/connection.h"
#include "ledgerweave/work_objects.h"
#include "sync/journal/service_match.h"
#include "sync/journal/write_back_journal.h"
#include "testsupport/fakes.h"
#include "testsupport/temp_dir.h"

namespace {

using syncrun::UploadKind;
using syncrun::WriteBackJournal;

constexpr int kEntry = 7;

class WriteBackJournalTest : public ::testing::Test {
protected:
    std::uintmax_t Size() const { return std::filesystem::file_size(file); }
    std::string Text() const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TempDir folder{"upload-journal"};
    std::filesystem::path file = folder.path() / "private" / "upload-journal";
};

TEST_F(WriteBackJournalTest, AReopenedJournalHoldsTheOpenNotesWithTheirAnswers) {
    {
        WriteBackJournal journal(file);
        const auto sent =
            journal.Note(kEntry, UploadKind::Create, L"Acme", L"db1", L"TimeEntry 1", "a.b", 3, L"12", L"2024-03-01");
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
    EXPECT_EQ(sent->runId, 3);
    // Where the time entry went, whatever its row holds by now.
    EXPECT_EQ(sent->projectId, L"12");
    EXPECT_EQ(sent->date, L"2024-03-01");
    EXPECT_FALSE(again.Find(kEntry, L"acme", L"db2", L"TimeEntry 1"));
    EXPECT_FALSE(again.Find(kEntry + 1, L"acme", L"db1", L"TimeEntry 1"));
    EXPECT_FALSE(again.Find(kEntry, L"acme", L"db1", L"TimeEntry 2"));
    EXPECT_EQ(again.FindAnswered(kEntry, L"acme", L"db1", L"41")->localId, L"TimeEntry 1");
    const auto update = again.Find(kEntry, L"acme", L"db1", L"17");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->kind, UploadKind::Update);
    EXPECT_TRUE(update->serviceId.empty());
    EXPECT_TRUE(update->projectId.empty() && update->date.empty());
    EXPECT_TRUE(again.Open(L"acme", L"db2").empty());
    // New notes go on after the old numbers.
    EXPECT_GT(again.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 3", "g.h"), update->number);
}

// A time entry's create keeps the equal entries that stood at FreshBooks before it (none is a
// list too), also when a damaged line makes the file be written anew; a note that did not list
// them, as the release before wrote every note, has no list.
TEST_F(WriteBackJournalTest, ANoteKeepsTheEqualEntriesThatStoodBeforeItsSendAcrossARewrite) {
    using Before = std::optional<std::vector<std::wstring>>;
    {
        WriteBackJournal journal(file);
        journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 1", "a.b", 3, L"12", L"2024-03-01",
                     std::vector<std::wstring>{L"5", L"61"});
        journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 2", "a.b", 3, L"12", L"2024-03-01",
                     std::vector<std::wstring>{});
        journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 3", "a.b", 3, L"12", L"2024-03-01");
    }
    const auto expectNotes = [&](WriteBackJournal& journal) {
        EXPECT_EQ(journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 1")->before, Before({L"5", L"61"}));
        EXPECT_EQ(journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 2")->before, Before(std::vector<std::wstring>{}));
        // Written as the release before wrote every note: its project and date, nothing after.
        const auto older = journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 3");
        ASSERT_TRUE(older);
        EXPECT_EQ(older->date, L"2024-03-01");
        EXPECT_EQ(older->before, std::nullopt);
    };
    {
        WriteBackJournal journal(file);
        ASSERT_EQ(journal.OpenCount(), 3u);
        expectNotes(journal);
        std::ofstream(file, std::ios::app) << "stray words\n";
    }
    {
        WriteBackJournal journal(file);
        expectNotes(journal);
    }
    WriteBackJournal journal(file);
    expectNotes(journal);
}

TEST_F(WriteBackJournalTest, ARecordCutShortByACrashIsCutAwayNeverCompleted) {
    std::uintmax_t whole = 0;
    {
        WriteBackJournal journal(file);
        journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 1", "a.b");
        const auto cut = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 2", "c.d");
        whole = Size();
        journal.NoteAnswer(cut, L"12");
    }
    // The answer "12" (hex "3132") cut after "31", as a crash in the middle of the write leaves it.
    std::string text = Text();
    const std::size_t id = text.rfind("3132");
    ASSERT_NE(id, std::string::npos);
    std::filesystem::resize_file(file, id + 2);
    {
        WriteBackJournal second(file);  // a process that only reads
        EXPECT_EQ(Size(), whole);
        EXPECT_EQ(second.Find(kEntry, L"acme", L"db1", L"TimeEntry 2")->serviceId, L"");
    }
    WriteBackJournal third(file);  // and the process after it
    EXPECT_EQ(third.OpenCount(), 2u);
    EXPECT_EQ(third.Find(kEntry, L"acme", L"db1", L"TimeEntry 2")->serviceId, L"");
    EXPECT_EQ(third.DamagedRecords(), 0u);
    const auto next = third.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 3", "e.f");
    third.NoteAnswer(next, L"5");
    EXPECT_EQ(WriteBackJournal(file).Find(kEntry, L"acme", L"db1", L"TimeEntry 3")->serviceId, L"5");
}

TEST_F(WriteBackJournalTest, ADamagedRecordIsPassedOverAndLeavesItsNoteUnanswered) {
    const struct {
        const char* name;
        const char* find;  // the record damaged: the first line holding this
        std::size_t open;
        const wchar_t* answerOfTheFirst;
    } cases[] = {
        {"answer", "A 1 ", 2, L""},
        {"intent", "I 2 ", 1, L"41"},  // its note is gone; the rest still reads
        {"strike-out", "S 3 ", 3, L"41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        {
            WriteBackJournal journal(file);
            journal.NoteAnswer(journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 1", "a.b"), L"41");
            journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 2", "c.d");
            journal.StrikeOut(journal.Note(kEntry, UploadKind::Update, L"acme", L"db1", L"17", "e.f"));
        }
        std::string text = Text();
        const std::size_t at = text.find(std::string("\n") + c.find);
        ASSERT_NE(at, std::string::npos) << text;
        text[text.find(' ', at + 4) + 1] ^= 1;  // a flipped bit in the record's third word
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

        WriteBackJournal journal(file);
        EXPECT_EQ(journal.DamagedRecords(), 1u);
        EXPECT_EQ(journal.OpenCount(), c.open);
        EXPECT_EQ(journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 1")->serviceId, c.answerOfTheFirst);
        // Written anew without it: the next process finds nothing damaged and the same notes.
        WriteBackJournal again(file);
        EXPECT_EQ(again.DamagedRecords(), 0u);
        EXPECT_EQ(again.OpenCount(), c.open);
    }
}

TEST_F(WriteBackJournalTest, AJournalOfTheReleaseBeforeStillLoadsItsAnswersAsGuesses) {
    std::filesystem::create_directories(file.parent_path());
    // "acme", "db1", "TimeEntry 1" answered "41"; "TimeEntry 2" struck out; a cut last line.
    std::ofstream(file) << "I 1 7 1 61636d65 646231 54696d65456e7472792031 a.b\n"
                           "A 1 3431\n"
                           "I 2 7 1 61636d65 646231 54696d65456e7472792032 c.d\n"
                           "S 2\n"
                           "A 1 3";
    {
        WriteBackJournal journal(file);
        EXPECT_EQ(journal.OpenCount(), 1u);
        const auto note = journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 1");
        ASSERT_TRUE(note);
        EXPECT_EQ(note->serviceId, L"41");
        EXPECT_FALSE(note->answeredBySend);  // that release wrote a look-up's find the same way
        EXPECT_EQ(note->fingerprint, "a.b");
        EXPECT_TRUE(note->projectId.empty() && note->date.empty());  // looked for where its row is
        EXPECT_GT(journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 3", "e.f"), 2u);
    }
    EXPECT_EQ(Text().rfind("hourglint upload journal 2\n", 0), 0u);
    WriteBackJournal journal(file);
    EXPECT_EQ(journal.OpenCount(), 2u);
    EXPECT_EQ(journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 1")->serviceId, L"41");
}

TEST_F(WriteBackJournalTest, AnAnswerTellsTheSendsOwnFromALookUpsFind) {
    std::uint64_t sent = 0, found = 0, withdrawn = 0;
    {
        WriteBackJournal journal(file);
        sent = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 1", "a.b", 7);
        found = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 2", "c.d", 7);
        withdrawn = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 3", "e.f");
        journal.NoteAnswer(sent, L"41");
        journal.NoteFound(found, L"42");
        journal.NoteFound(withdrawn, L"43");
        journal.NoteFound(withdrawn, L"");
    }
    WriteBackJournal journal(file);
    const auto a = journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 1");
    const auto b = journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 2");
    const auto c = journal.Find(kEntry, L"acme", L"db1", L"TimeEntry 3");
    EXPECT_TRUE(a->answeredBySend);
    EXPECT_EQ(a->runId, 7);
    EXPECT_FALSE(b->answeredBySend);
    EXPECT_EQ(b->serviceId, L"42");
    EXPECT_EQ(c->serviceId, L"");
    EXPECT_EQ(c->runId, 0);
    EXPECT_FALSE(journal.FindAnswered(kEntry, L"acme", L"db1", L"43"));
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

// A note that stays open for good (a timer's log whose answer never came, reset afterwards) keeps
// the file from ever being emptied: the next process that opens it leaves only the open notes,
// so that every settled send of the runs since does not stay in it for ever.
// A note whose row took another id is read back under that id only, with its answer, also once
// the file was written anew.
TEST_F(WriteBackJournalTest, AMovedNoteIsReadBackUnderItsNewIdOnly) {
    {
        WriteBackJournal journal(file);
        const auto sent = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"timer unsaved 1 project 5", "a.b");
        journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"other", "c.d");
        journal.NoteFound(sent, L"41");
        journal.MoveNote(sent, L"timer 14 project 5");
    }
    for (int reading = 0; reading < 2; ++reading) {
        SCOPED_TRACE(reading == 0 ? "as written" : "written anew");
        WriteBackJournal again(file);
        EXPECT_FALSE(again.Find(kEntry, L"acme", L"db1", L"timer unsaved 1 project 5"));
        const auto moved = again.Find(kEntry, L"acme", L"db1", L"timer 14 project 5");
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->serviceId, L"41");
        EXPECT_EQ(again.OpenCount(), 2u);
        // A damaged line behind the notes makes the next load write the file anew.
        std::ofstream(file, std::ios::app) << "S 2 ~9.00000000\n";
    }
}

TEST_F(WriteBackJournalTest, SettledNotesDoNotPileUpBehindANoteThatStaysOpen) {
    std::uintmax_t full = 0;
    {
        WriteBackJournal journal(file);
        const auto open = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 0", "a.b");
        journal.NoteAnswer(open, L"40");
        for (int i = 1; i <= 1000; ++i) {
            const auto sent = journal.Note(kEntry, UploadKind::Create, L"acme", L"db1",
                                           L"TimeEntry " + std::to_wstring(i), "c.d");
            journal.NoteAnswer(sent, L"4" + std::to_wstring(i));
            journal.StrikeOut(sent);
        }
        full = Size();
    }
    WriteBackJournal again(file);
    EXPECT_LT(Size(), full / 100) << "only the open note is left in the file";
    ASSERT_EQ(again.OpenCount(), 1u);
    EXPECT_EQ(again.Find(kEntry, L"acme", L"db1", L"TimeEntry 0")->serviceId, L"40");
    again.Note(kEntry, UploadKind::Create, L"acme", L"db1", L"TimeEntry 1001", "e.f");
    EXPECT_EQ(WriteBackJournal(file).OpenCount(), 2u);
}

TEST_F(WriteBackJournalTest, AJournalThatCannotBeKeptSaysSoNamingTheFileAndTheReason) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const wchar_t* reason;
    } cases[] = {
        {"a folder in the file's place", [&] { std::filesystem::create_directories(file); }, L"Cannot open the file"},
        {"a file in the folder's place",
         [&] {
             std::filesystem::create_directories(file.parent_path().parent_path());
             std::ofstream(file.parent_path()) << "not a folder";
         },
         L"is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path());
        c.arrange();
        try {
            WriteBackJournal journal(file);
            ADD_FAILURE() << "it opened";
        } catch (const std::wstring& message) {
            const std::string text = platform::WideToUtf8(message);
            EXPECT_EQ(text.rfind("The synchronization cannot keep its upload journal \"" + file.string() + "\"", 0), 0u)
                << text;
            EXPECT_NE(message.find(c.reason), std::wstring::npos) << text;
        }
    }
}

TEST(Fingerprint, EqualFieldsGiveEqualFingerprintsAndFieldBoundariesCount) {
    EXPECT_EQ(syncrun::Fingerprint({L"1", L"2.5", L"notes"}), syncrun::Fingerprint({L"1", L"2.5", L"notes"}));
    EXPECT_NE(syncrun::Fingerprint({L"1", L"2.5", L"notes"}), syncrun::Fingerprint({L"1", L"2.5", L"Notes"}));
    // The boundary between fields counts.
    EXPECT_NE(syncrun::Fingerprint({L"ab", L"c"}), syncrun::Fingerprint({L"a", L"bc"}));
    EXPECT_EQ(syncrun::Fingerprint({}).size(), 16u);
}

// A time entry's fingerprint reads its fields as FreshBooks may give them back: line ends
// alike, hours as a number, and a character XML cannot carry as the blank the connector sends
// in its place.
TEST(FingerprintOf, ReadsATimeEntryAsFreshBooksGivesItBack) {
    namespace lw = quillmere::ledgerWeave;
    testsupport::FakeDataStream stream;
    lw::Connection connection(&stream, &stream, 5, L"acct", L"user");
    const auto fingerprint = [&](const std::wstring& hours, const std::wstring& notes) {
        auto entry = connection.Create<lw::FreshbooksTimeEntry>();
        entry->SetProjectId(L"1");
        entry->SetTaskId(L"2");
        entry->SetDate(L"2024-03-01");
        entry->SetHours(hours);
        entry->SetNotes(notes);
        return syncrun::FingerprintOf(lw::kFreshbooksTimeEntry, syncrun::MatchFields(lw::kFreshbooksTimeEntry), *entry);
    };
    const std::wstring ffff(1, wchar_t(0xFFFF));
    const struct {
        const char* name;
        std::wstring hours, notes;        // as written here
        std::wstring heldHours, heldNotes;  // as FreshBooks holds them
        bool alike;
    } cases[] = {
        {"CR LF and LF", L"1", L"a\r\nb", L"1", L"a\nb", true},
        {"a lone CR and LF", L"1", L"a\rb", L"1", L"a\nb", true},
        {"CR LF and a lone CR", L"1", L"a\r\nb", L"1", L"a\rb", true},
        {"two line ends and one", L"1", L"a\r\n\nb", L"1", L"a\nb", false},
        {"2.5 and 2.50", L"2.5", L"n", L"2.50", L"n", true},
        {"2.5 and 2.6", L"2.5", L"n", L"2.6", L"n", false},
        {"a form feed as the connector sends it", L"1", L"a\fb", L"1", L"a b", true},
        {"ESC as the connector sends it", L"1", L"a\x1b" L"b", L"1", L"a b", true},
        {"U+FFFF as the connector sends it", L"1", L"a" + ffff + L"b", L"1", L"a b", true},
        {"a tab, which XML carries", L"1", L"a\tb", L"1", L"a b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fingerprint(c.hours, c.notes) == fingerprint(c.heldHours, c.heldNotes), c.alike) << c.name;
}

}  // namespace
