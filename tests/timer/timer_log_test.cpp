// "Log time" of a timer window against the local FreshBooks service and its faults, on the real
// local store (a database file of the test's own) and the upload journal in the test's data
// folder: the program goes on while a log waits, and a log reaches FreshBooks once whatever
// became of its answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data_cache.h"
#include "app/settings.h"
#include "during_a_wait.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "own_store_database.h"
#include "store_file_change.h"
#include "platform/oledate.h"
#include "platform/qt/held_input.h"
#include "platform/text.h"
#include "../sync/dialog/quiet_progress.h"
#include "sync/dialog/sync_run.h"
#include "sync/journal/write_back_journal.h"
#include "test_clock.h"
#include "timer/controls.h"
#include "timer/hours.h"
#include "timer/log_sender.h"
#include "timer/log_settle.h"
#include "timer/timer_window.h"
#include "window_test_support.h"

namespace {

namespace lw = quillmere::ledgerWeave;
using namespace std::chrono_literals;
using testsupport::FbFault;
using testsupport::FbKind;
using W = CSkinedTimerDlg;

const std::wstring kAccount = L"acme";
const std::wstring kToken = L"tok-acme-1234";

class TimerLogTest : public apptest::OwnStoreFixture {
protected:
    TimerLogTest() : OwnStoreFixture("timer-log") {
        website_ = service.Add("acme", FbKind::Project, {{"name", "Website"}});
        design_ = service.Add("acme", FbKind::Task, {{"name", "Design"}});
        service.SetProjectTasks("acme", website_, {design_});
        SetRunningReminderOnMinutes(0);
        SetLogHoursWarningON(false);
        SetSubmitTimeRoundingON(false);
        SetNotesFormat(L"[[NOTES]]");
    }
    ~TimerLogTest() override { cache.StopLoader(true); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnStoreFixture::SetUp());
        ASSERT_NE(database_.HoldRegisteredStream(store, kAccount, kToken), nullptr);
        // Answers later than a second are lost.
        service.DirectConnectorHere(1000ms);
        manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
    }

    // A window whose timer is saved as `savedId`, its lists loaded, Website - Design chosen and
    // `seconds` counted.
    std::unique_ptr<W> TimedWindow(long savedId, long seconds) {
        auto window = std::make_unique<W>(TimerServices{manager, cache, clock, nullptr, false});
        window->SetSavedTimerSource([savedId] { return savedId; });
        window->OnTimer(W::kConnectionTimer);
        cache.StopLoader(true);
        window->OnTimer(W::kListTimer);
        EXPECT_TRUE(timertest::Choose(timertest::Control<QComboBox>(*window, W::kProjectList), QStringLiteral("Website")));
        EXPECT_TRUE(timertest::Choose(timertest::Control<QComboBox>(*window, W::kTaskList), QStringLiteral("Design")));
        window->SetNotes(L"menu");
        timertest::Click(*window, W::kStartPause);
        clock.Advance(seconds);
        return window;
    }

    // As the next start brings a saved timer back: it was first started when `earlier` was.
    static void RestoreFirstStart(W& window, const W& earlier) {
        window.Clock().Restore(timer::ClockState::Running, *earlier.Clock().FirstStartTime(),
                               *window.Clock().StartTime(), 0);
    }

    std::size_t Entries() { return service.List("acme", FbKind::TimeEntry).size(); }
    // The date of an entry logged now.
    std::string Today() const {
        return platform::WideToUtf8(timer::FormatEntryDate(clock.ToLocal(clock.NowUtc())));
    }
    // As a download copies them: the project, its task and the service's entry `id` of today with
    // `hours` in the local store, the entry's row stamped by `run` (0: by none).
    void SaveLocalEntry(const std::string& id, const std::wstring& hours, long run) {
        const ConnectionEntry download = manager.GetConnection(PROVIDER_FRESHBOOKS_DOWNLOAD, kAccount, kToken);
        SaveObject(download, lw::kFreshbooksTask, {{1, platform::Utf8ToWide(design_)}, {2, L"Design"}});
        SaveObject(download, lw::kFreshbooksProject,
                   {{1, platform::Utf8ToWide(website_)}, {2, L"Website"}, {7, platform::Utf8ToWide(design_)},
                    {9, L"tasks_modified"}});
        SaveObject(download, lw::kFreshbooksTimeEntry,
                   {{lw::FreshbooksTimeEntry::kTimeEntryId, platform::Utf8ToWide(id)},
                    {lw::FreshbooksTimeEntry::kProjectId, platform::Utf8ToWide(website_)},
                    {lw::FreshbooksTimeEntry::kTaskId, platform::Utf8ToWide(design_)},
                    {lw::FreshbooksTimeEntry::kHours, hours},
                    {lw::FreshbooksTimeEntry::kNotes, L"menu"},
                    {lw::FreshbooksTimeEntry::kDate, platform::Utf8ToWide(Today())},
                    {lw::FreshbooksTimeEntry::kSyncId, std::to_wstring(run)}});
    }
    // The notes left open in the journal for this database.
    // The open notes of logs (not the entries kept for them while others are open).
    std::size_t OpenNotes() {
        syncrun::WriteBackJournal journal;
        const auto open = journal.Open(kAccount, store.GetDatabaseIdentity());
        return std::count_if(open.begin(), open.end(),
                             [](const syncrun::UploadNote& note) { return note.objectType == timer::kTimerLogNote; });
    }

    std::string website_, design_;
    timertest::ManualClock clock;
    std::atomic<double> oleNow{platform::OleDateFromCalendar({2024, 3, 5, 9, 4, 2})};
    FreshbooksDataCache cache{manager, [this] { return oleNow.load(); }};
};

// What became of the first send, and what the service holds and was sent once the timer's next
// log is done.
struct LogPathCase {
    const char* name;
    FbFault fault;
    bool firstUnknown;  // the first log's outcome is unknown (else refused)
    int creates;        // creates the service received in all
};

void PrintTo(const LogPathCase& c, std::ostream* out) { *out << c.name; }

class LogPathTest : public TimerLogTest, public ::testing::WithParamInterface<LogPathCase> {};

TEST_P(LogPathTest, TheNextLogFinishesOrSendsAgainAndTheServiceHoldsOneEntry) {
    const LogPathCase& c = GetParam();
    service.InjectFault(c.fault);
    auto window = TimedWindow(7, 25);
    QSignalSpy cleared(window.get(), &W::timeCounterCleared);

    EXPECT_FALSE(window->LogHours(true));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.find(L"may already have reached FreshBooks") != std::wstring::npos, c.firstUnknown)
        << platform::WideToUtf8(boxes.Boxes()[0].text);
    EXPECT_TRUE(window->IsPaused()) << "the timer keeps its time";
    EXPECT_EQ(window->Clock().ElapsedSeconds(), 25);
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_EQ(OpenNotes(), c.firstUnknown ? 1u : 0u);

    EXPECT_TRUE(window->LogHours(true));
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), c.creates);
    EXPECT_FALSE(window->IsStarted()) << "the timer is reset";
    EXPECT_EQ(cleared.count(), 1) << "its saved timer is removed";
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    const bool arrived = c.firstUnknown && c.creates == 1;
    EXPECT_EQ(window->GetInfoText(), arrived ? L"The time entry had already reached FreshBooks." : L"00:00:25 logged");
    timertest::Shoot(window.get(), (std::string("timer_log_") + c.name).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LogPathTest,
    ::testing::Values(
        LogPathCase{"AnsweredAfterTheTimeout", FbFault::StoresThenAnswersLate("time_entry.create", 3000ms), true, 1},
        LogPathCase{"StoredThenDropped", FbFault::StoresThenHangsUp("time_entry.create"), true, 1},
        LogPathCase{"DroppedBeforeStored", FbFault::HangsUp("time_entry.create"), true, 2},
        LogPathCase{"Refused", FbFault::ServiceFails("time_entry.create", "Not now."), false, 2},
        // The equal entries at FreshBooks cannot be listed before the send: nothing is sent.
        LogPathCase{"ListRefusedBeforeTheSend", FbFault::ServiceFails("time_entry.list", "Not now."), false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// What the look-up of a send whose answer never came makes of what it finds: a lost send of
// 4000 seconds (1.25 hours, rounded up to a quarter hour), then the timer's next log, or its
// restore at the next start.
enum class Before {
    Nothing,
    EqualLogged,      // another timer logged an equal entry, answered
    EqualMade,        // two equal entries were made at FreshBooks
    EqualDownloaded,  // ... and a download brought it into the local store
};
enum class Meanwhile {
    Nothing,
    WorkedOn,           // the timer counted 600 seconds more
    Downloaded,         // a download brought the entry into the local store
    LookAlikeSentHere,  // a synchronisation sent an equal offline entry from here
    EqualMade,          // an equal entry was made at FreshBooks by someone else
    EqualLogged,        // another timer logged an equal entry, answered
    StoredWithItsDigits // FreshBooks holds the entry as "1.250" hours, and one of 1 hour beside it
};
// The form of the note the lost send left, as a release wrote it.
enum class NoteOf {
    ThisRelease,
    ReleaseBefore,  // "timer <key> project <id> seconds <n>", with its run: no list of the entries before
    NoRun,          // "timer <key> project <id>", without a run
};
struct LookUpCase {
    const char* name;
    FbFault fault;
    Meanwhile meanwhile;
    bool restore;           // settled by the restore at the next start (the timer running) instead of a log
    std::size_t entries;    // at the service in the end, each once
    int creates;            // creates the service received in all
    std::int64_t kept;      // seconds left on the timer; 0: reset and its saved timer removed
    const wchar_t* info;    // none: nothing was settled, and the line tells nothing of it
    Before before = Before::Nothing;  // at FreshBooks before the send
    NoteOf note = NoteOf::ThisRelease;
    const wchar_t* notesFormat = L"[[NOTES]]";
};

void PrintTo(const LookUpCase& c, std::ostream* out) { *out << c.name; }

class LogLookUpTest : public TimerLogTest, public ::testing::WithParamInterface<LookUpCase> {
protected:
    std::string AddEqualEntry(const char* hours = "1.25") {
        return service.Add("acme", FbKind::TimeEntry,
                           {{"project_id", website_}, {"task_id", design_}, {"hours", hours}, {"notes", "menu"},
                            {"date", Today()}});
    }
    // The open note of timer 7 written anew in an earlier release's form.
    void WriteNoteAsOf(NoteOf form) {
        const auto journal = timer::ProcessUploadJournal();
        const auto open = journal->Open(kAccount, store.GetDatabaseIdentity());
        ASSERT_EQ(open.size(), 1u);
        std::wstring localId = L"timer 7 project " + platform::Utf8ToWide(website_);
        if (form == NoteOf::ReleaseBefore)
            localId += L" seconds 4000";
        journal->StrikeOut(open[0].number);
        journal->Note(timer::kTimerLogNote, syncrun::UploadKind::Create, kAccount, store.GetDatabaseIdentity(),
                      localId, open[0].fingerprint, form == NoteOf::NoRun ? 0 : open[0].runId);
    }
};

TEST_P(LogLookUpTest, FindsWhatTheLostSendCarriedAndNothingElse) {
    const LookUpCase& c = GetParam();
    SetNotesFormat(c.notesFormat);
    SetSubmitTimeRoundingON(true);
    SetSubmitTimeRoundDown(0);
    SetSubmitTimeRoundValue(15);
    switch (c.before) {
    case Before::Nothing: break;
    case Before::EqualLogged: ASSERT_TRUE(TimedWindow(8, 4000)->LogHours(true)); break;
    case Before::EqualMade:
        AddEqualEntry();
        AddEqualEntry();
        break;
    case Before::EqualDownloaded: SaveLocalEntry(AddEqualEntry(), L"1.25", store.GetNewSyncID(false)); break;
    }
    service.InjectFault(c.fault);
    auto window = TimedWindow(7, 4000);
    EXPECT_FALSE(window->LogHours(true));
    ASSERT_EQ(OpenNotes(), 1u);
    if (c.note != NoteOf::ThisRelease)
        ASSERT_NO_FATAL_FAILURE(WriteNoteAsOf(c.note));

    switch (c.meanwhile) {
    case Meanwhile::Nothing: break;
    case Meanwhile::WorkedOn:
        if (!c.restore) {
            timertest::Click(*window, W::kStartPause);
            ASSERT_TRUE(window->Clock().IsRunning());
        }
        clock.Advance(600);
        break;
    case Meanwhile::Downloaded: {
        const auto stored = service.List("acme", FbKind::TimeEntry);
        ASSERT_EQ(stored.size(), 1u);
        SaveLocalEntry(stored[0].at("time_entry_id"), L"1.25", store.GetNewSyncID(false));
        break;
    }
    case Meanwhile::LookAlikeSentHere: SaveLocalEntry(AddEqualEntry(), L"1.25", store.GetNewSyncID(true)); break;
    case Meanwhile::EqualMade: AddEqualEntry(); break;
    case Meanwhile::EqualLogged: ASSERT_TRUE(TimedWindow(8, 4000)->LogHours(true)); break;
    case Meanwhile::StoredWithItsDigits:
        AddEqualEntry("1");
        AddEqualEntry("1.250");
        break;
    }

    if (c.restore) {
        // The next start: the saved timer comes back running with all it counted.
        auto restored = TimedWindow(7, 4000 + (c.meanwhile == Meanwhile::WorkedOn ? 600 : 0));
        RestoreFirstStart(*restored, *window);
        window = std::move(restored);
    }
    QSignalSpy cleared(window.get(), &W::timeCounterCleared);
    QSignalSpy saved(window.get(), &W::timeCounterSaveDue);
    if (c.restore) {
        window->ShowRestoredClock(clock.NowUtc());
        EXPECT_TRUE(c.kept == 0 || window->Clock().IsRunning()) << "a running timer runs on";
    } else {
        EXPECT_EQ(window->LogHours(true), c.kept == 0);
        EXPECT_TRUE(c.kept == 0 || window->IsPaused()) << "the log paused it, and it stays so";
    }
    EXPECT_EQ(cleared.count(), c.kept == 0 ? 1 : 0) << "the saved timer is removed when nothing is left";
    EXPECT_EQ(window->IsStarted(), c.kept != 0);
    EXPECT_EQ(window->Clock().ElapsedSeconds(), c.kept);
    if (c.kept != 0 && c.info) {
        EXPECT_GE(saved.count(), 1) << "the timer is saved with the time since";
        if (!c.restore)
            EXPECT_EQ(timertest::Control<CEditTimeCtrl>(*window, W::kDurationEditor)->Seconds(), c.kept)
                << "the duration editor shows what is left";
    }
    if (c.info)
        EXPECT_EQ(window->GetInfoText(), c.info);
    else
        EXPECT_EQ(window->GetInfoText().find(L"FreshBooks"), std::wstring::npos) << platform::WideToUtf8(window->GetInfoText());
    EXPECT_EQ(Entries(), c.entries);
    EXPECT_EQ(service.RequestCount("time_entry.create"), c.creates);
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "only the first log's";
    timertest::Shoot(window.get(), (std::string("timer_log_lookup_") + c.name).c_str());
}

const wchar_t* const kArrived = L"The time entry had already reached FreshBooks.";
const wchar_t* const kTimeSince = L"1.25 hours had reached FreshBooks; the time since stays.";
const wchar_t* const kLogged = L"01:15:00 logged";
const wchar_t* const kUnsure = L"Taken as logged: check at FreshBooks that none is missing.";

INSTANTIATE_TEST_SUITE_P(
    Cases, LogLookUpTest,
    ::testing::Values(
        LookUpCase{"FoundWithTheSameHours", FbFault::StoresThenHangsUp("time_entry.create"), Meanwhile::Nothing,
                   false, 1, 1, 0, kArrived},
        LookUpCase{"FoundAfterAResume", FbFault::StoresThenHangsUp("time_entry.create"), Meanwhile::WorkedOn, false,
                   1, 1, 600, kTimeSince},
        LookUpCase{"FoundAtTheRestoreOfATimerThatRanOn", FbFault::StoresThenHangsUp("time_entry.create"),
                   Meanwhile::WorkedOn, true, 1, 1, 600, kTimeSince},
        LookUpCase{"FoundAsADownloadedRow", FbFault::StoresThenHangsUp("time_entry.create"), Meanwhile::Downloaded,
                   false, 1, 1, 0, kArrived},
        LookUpCase{"FoundAsADownloadedRowAtTheRestore", FbFault::StoresThenHangsUp("time_entry.create"),
                   Meanwhile::Downloaded, true, 1, 1, 0, kArrived},
        LookUpCase{"HeldByARowSentFromHere", FbFault::HangsUp("time_entry.create"), Meanwhile::LookAlikeSentHere,
                   false, 2, 2, 0, L"01:15:00 logged"},
        LookUpCase{"NotFound", FbFault::HangsUp("time_entry.create"), Meanwhile::Nothing, false, 1, 2, 0,
                   L"01:15:00 logged"},
        // Equal logs on one day are ordinary (empty notes, rounded hours): an entry that stood at
        // FreshBooks before the send is never its arrival.
        LookUpCase{"AnEqualLogBeforeIsNotTaken", FbFault::HangsUp("time_entry.create"), Meanwhile::Nothing, false,
                   2, 3, 0, kLogged, Before::EqualLogged},
        LookUpCase{"AnEqualLogBeforeIsNotTakenAtTheRestore", FbFault::HangsUp("time_entry.create"),
                   Meanwhile::Nothing, true, 1, 2, 4000, nullptr, Before::EqualLogged},
        // ... nor a rival of it: the one free entry is the send's for sure.
        LookUpCase{"FoundBesideEqualEntriesMadeBefore", FbFault::StoresThenHangsUp("time_entry.create"),
                   Meanwhile::Nothing, false, 3, 1, 0, kArrived, Before::EqualMade},
        LookUpCase{"EqualEntriesMadeBeforeAreNotTaken", FbFault::HangsUp("time_entry.create"), Meanwhile::Nothing,
                   false, 3, 2, 0, kLogged, Before::EqualMade},
        // An entry answered to another log is never the lost send's, also after the program
        // started anew.
        LookUpCase{"AnEqualLogAfterIsNotTaken", FbFault::HangsUp("time_entry.create"), Meanwhile::EqualLogged, false,
                   2, 3, 0, kLogged},
        LookUpCase{"AnEqualLogAfterIsNotTakenAtTheRestore", FbFault::HangsUp("time_entry.create"),
                   Meanwhile::EqualLogged, true, 1, 2, 4000, nullptr},
        LookUpCase{"TakenAmongAnEqualEntryMadeSince", FbFault::StoresThenHangsUp("time_entry.create"),
                   Meanwhile::EqualMade, false, 2, 1, 0, kUnsure},
        // FreshBooks gives the notes back with a line feed where the log wrote CR LF.
        LookUpCase{"FoundWithNotesOfTwoLines", FbFault::StoresThenHangsUp("time_entry.create"), Meanwhile::Nothing,
                   false, 1, 1, 0, kArrived, Before::Nothing, NoteOf::ThisRelease, L"[[NOTES]]\r\nsent"},
        LookUpCase{"FoundWithTheHoursWrittenOtherwise", FbFault::HangsUp("time_entry.create"),
                   Meanwhile::StoredWithItsDigits, false, 2, 1, 0, kArrived},
        LookUpCase{"ANoteWithoutARunTakesNoRowDownloadedBefore", FbFault::HangsUp("time_entry.create"),
                   Meanwhile::Nothing, false, 2, 2, 0, kLogged, Before::EqualDownloaded, NoteOf::NoRun},
        LookUpCase{"ANoteOfTheReleaseBeforeTakesALaterDownload", FbFault::StoresThenHangsUp("time_entry.create"),
                   Meanwhile::Downloaded, false, 1, 1, 0, kUnsure, Before::Nothing, NoteOf::ReleaseBefore}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry of the same project, task, date, hours and notes that a row of the local store holds is
// not taken for the lost send: the send never arrived and goes again.
TEST_F(TimerLogTest, ALookAlikeThatALocalRowHoldsIsNotTakenForTheLostSend) {
    auto window = TimedWindow(7, 36);
    const std::string held = service.Add(
        "acme", FbKind::TimeEntry,
        {{"project_id", website_}, {"task_id", design_}, {"hours", "0.01"}, {"notes", "menu"}, {"date", Today()}});
    SaveLocalEntry(held, L"0.01", 0);
    service.InjectFault(FbFault::HangsUp("time_entry.create"));
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_TRUE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"00:00:36 logged");
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 2);
}

// A timer reset after a send that went unanswered is gone: the window's next timer is logged with
// its own time, not settled by the earlier send (whose timer was never saved).
TEST_F(TimerLogTest, AResetTimersLostSendDoesNotSettleTheNextTimer) {
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    auto window = TimedWindow(0, 20);
    EXPECT_FALSE(window->LogHours(true));
    boxes.Answer({platform::BoxAnswer::Yes});
    timertest::Click(*window, W::kReset);
    ASSERT_FALSE(window->IsStarted());
    timertest::Click(*window, W::kStartPause);
    clock.Advance(45);
    EXPECT_TRUE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"00:00:45 logged");
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 2u);
}

// The program ended while a log waited: the timer comes back from its saved timer at the next
// start, and the restore finds the entry at FreshBooks instead of leaving it to be sent again.
TEST_F(TimerLogTest, ARestoredTimerWhoseLogArrivedIsFinishedWithoutASend) {
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    auto earlier = TimedWindow(12, 40);
    EXPECT_FALSE(earlier->LogHours(true));
    auto window = TimedWindow(12, 40);
    RestoreFirstStart(*window, *earlier);
    earlier.reset();
    QSignalSpy cleared(window.get(), &W::timeCounterCleared);
    window->ShowRestoredClock(clock.NowUtc());
    EXPECT_FALSE(window->IsStarted());
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(window->GetInfoText(), L"The time entry had already reached FreshBooks.");
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1);
    EXPECT_EQ(OpenNotes(), 0u);

    // Another timer with nothing noted is restored as it was.
    auto other = TimedWindow(13, 10);
    other->ShowRestoredClock(clock.NowUtc());
    EXPECT_TRUE(other->IsStarted());
}

// The sender on its own, without a window.
class LogSenderTest : public TimerLogTest {
protected:
    timer::LogEntry Entry(const std::wstring& hours) const {
        return {platform::Utf8ToWide(website_), platform::Utf8ToWide(design_), hours, L"menu", L"2024-03-05", false};
    }
    timer::LogResult Log(timer::LogSender& sender, const std::wstring& hours) {
        return sender.Log(manager.GetDataConnection(false), Entry(hours), Count());
    }
    timer::LogFinish Count() {
        return [this](timer::LogOutcome, const timer::Arrival&) { ++finished; };
    }
    int finished = 0;
};

// A timer not saved yet when its send went unanswered, saved since: its next log still finds the
// note and finishes instead of sending again.
TEST_F(LogSenderTest, ANoteMadeBeforeTheTimerWasSavedIsStillFound) {
    long savedId = 0;
    timer::LogSender sender(manager);
    sender.SetSavedTimerSource([&] { return savedId; });
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    EXPECT_EQ(Log(sender, L"0.50").outcome, timer::LogOutcome::Unknown);
    EXPECT_EQ(finished, 0);
    savedId = 21;
    EXPECT_EQ(Log(sender, L"0.50").outcome, timer::LogOutcome::Arrived);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1u);
    EXPECT_EQ(OpenNotes(), 0u);
    // Nothing is left to settle, and the next log is sent.
    EXPECT_EQ(sender.Settle(Count()).outcome, timer::LogOutcome::Nothing);
    EXPECT_EQ(Log(sender, L"0.25").outcome, timer::LogOutcome::Logged);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(Entries(), 2u);
}

// A note of the release before holds no seconds: the entry found settles the timer as a whole, as
// it did then.
TEST_F(LogSenderTest, ANoteOfTheReleaseBeforeSettlesTheWholeTimer) {
    timer::LogSender sender(manager);
    sender.SetSavedTimerSource([] { return 40L; });
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    EXPECT_EQ(Log(sender, L"0.50").outcome, timer::LogOutcome::Unknown);
    const auto journal = timer::ProcessUploadJournal();
    const auto open = journal->Open(kAccount, store.GetDatabaseIdentity());
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(open[0].localId.find(L" seconds "), std::wstring::npos);
    journal->StrikeOut(open[0].number);
    journal->Note(timer::kTimerLogNote, syncrun::UploadKind::Create, kAccount, store.GetDatabaseIdentity(),
                  L"timer 40 project " + platform::Utf8ToWide(website_), open[0].fingerprint);

    std::optional<timer::Arrival> arrival;
    timer::LogSender next(manager);
    next.SetSavedTimerSource([] { return 40L; });
    EXPECT_EQ(next.Settle([&](timer::LogOutcome, const timer::Arrival& a) { arrival = a; }).outcome,
              timer::LogOutcome::Arrived);
    ASSERT_TRUE(arrival.has_value());
    EXPECT_FALSE(arrival->seconds.has_value());
    EXPECT_EQ(arrival->hours, L"0.5");
    EXPECT_TRUE(arrival->unsure) << "it kept no list of the equal entries before the send";
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(Entries(), 1u);
}

// What a log that reached FreshBooks leaves of the timer goes to the store before the send's note
// is struck out: when that write fails, the info line says why, and the timer and its note stay
// for the next log to settle.
TEST_F(TimerLogTest, AFailedWriteOfTheSettledTimerKeepsTheTimerAndItsNote) {
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    auto window = TimedWindow(7, 30);
    EXPECT_FALSE(window->LogHours(true));
    std::optional<std::wstring> failure = L"ClearTimer: Database file is locked";
    std::vector<bool> writes;
    window->SetSettledWrite([&](bool reset) {
        writes.push_back(reset);
        return failure;
    });
    EXPECT_FALSE(window->LogHours(true));
    const std::wstring said = L"The entry reached FreshBooks; the next Log settles it.\r\n" + *failure;
    EXPECT_EQ(window->GetInfoText(), said);
    const QString shown = timertest::Control<COwnerLabel>(*window, W::kInfoLine)->ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The entry reached FreshBooks; the next Log settles it.")))
        << shown.toStdString();
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, said);
    timertest::Shoot(window.get(), "timer_log_settled_write_failed");
    EXPECT_TRUE(window->IsStarted());
    EXPECT_EQ(window->Clock().ElapsedSeconds(), 30);
    EXPECT_EQ(OpenNotes(), 1u);

    failure.reset();
    EXPECT_TRUE(window->LogHours(true));
    EXPECT_EQ(writes, (std::vector<bool>{true, true}));
    EXPECT_FALSE(window->IsStarted());
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1u);
}

// A log asks FreshBooks only for the project's entries of its own day, however many other days the
// project holds: one list before the send, and one for the look-up after its answer was lost. The
// equal entry that stood there before is still seen, so the find is no guess; entries of the days
// around are not equal.
TEST_F(LogSenderTest, TheEqualEntriesAreListedForTheEntrysDayInOneRequest) {
    const auto add = [&](const std::string& date) {
        service.Add("acme", FbKind::TimeEntry,
                    {{"project_id", website_}, {"task_id", design_}, {"hours", "0.5"}, {"notes", "menu"},
                     {"date", date}});
    };
    for (int day = 1; day <= 28; ++day)
        for (int month : {1, 2, 4, 5, 6, 7, 8, 9, 10})
            add((month < 10 ? "2024-0" : "2024-") + std::to_string(month) + (day < 10 ? "-0" : "-") + std::to_string(day));
    add("2024-03-04");
    add("2024-03-05");
    add("2024-03-06");
    const std::size_t stored = Entries();
    ASSERT_GT(stored, 250u) << "more than two pages of the largest size";

    timer::LogSender sender(manager);
    sender.SetSavedTimerSource([] { return 60L; });
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    EXPECT_EQ(Log(sender, L"0.50").outcome, timer::LogOutcome::Unknown);
    EXPECT_EQ(service.RequestCount("time_entry.list"), 1u);

    std::optional<timer::Arrival> arrival;
    EXPECT_EQ(sender.Log(manager.GetDataConnection(false), Entry(L"0.50"),
                         [&](timer::LogOutcome, const timer::Arrival& a) { arrival = a; })
                  .outcome,
              timer::LogOutcome::Arrived);
    EXPECT_EQ(service.RequestCount("time_entry.list"), 2u);
    ASSERT_TRUE(arrival.has_value());
    EXPECT_FALSE(arrival->unsure) << "the equal entry of the day before the send was listed";
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1u);
    EXPECT_EQ(Entries(), stored + 1);
    EXPECT_EQ(OpenNotes(), 0u);
}

// A note whose timer is gone (reset or removed while its send was unknown) is looked up once and
// struck out, whatever was found; a note that a timer still holds stays for that timer.
TEST_F(LogSenderTest, ALeftOverNoteIsLookedUpOnceAndStruckOut) {
    timer::LogSender sender(manager);
    sender.SetSavedTimerSource([] { return 50L; });
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    EXPECT_EQ(Log(sender, L"0.50").outcome, timer::LogOutcome::Unknown);
    const std::size_t lists = service.RequestCount("time_entry.list");

    timer::LogSender leftOver(manager);
    EXPECT_TRUE(leftOver.SettleLeftOver([](const std::wstring& key) { return key == L"50"; }));
    EXPECT_EQ(OpenNotes(), 1u) << "timer 50 still holds it";
    EXPECT_EQ(service.RequestCount("time_entry.list"), lists);
    EXPECT_TRUE(leftOver.SettleLeftOver([](const std::wstring&) { return false; }));
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(service.RequestCount("time_entry.list"), lists + 1) << "looked up once";
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1u);
    EXPECT_EQ(finished, 0);
}

// A timer of this process that has no saved timer keeps its note while it lives: the settling of
// left-over notes passes over it, and the timer's next log finds its send.
TEST_F(LogSenderTest, TheSettlingOfLeftOverNotesPassesOverThisProcesssTimersWithoutASavedTimer) {
    timer::LogSender sender(manager);
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    EXPECT_EQ(Log(sender, L"0.50").outcome, timer::LogOutcome::Unknown);
    const std::size_t lists = service.RequestCount("time_entry.list");

    timer::LogSender leftOver(manager);
    EXPECT_TRUE(leftOver.SettleLeftOver([](const std::wstring&) { return false; }));
    EXPECT_EQ(OpenNotes(), 1u);
    EXPECT_EQ(service.RequestCount("time_entry.list"), lists) << "not looked up";
    EXPECT_EQ(Log(sender, L"0.50").outcome, timer::LogOutcome::Arrived);
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1u);
}

// The release before keyed the notes of timers without a saved timer by the process id and a
// count ("unsaved <pid>-<n>"): after a reboot, a process may have the id of one that left such a
// note. That note is no timer's of this process: this process's first timer without a saved
// timer sends its log, and the note is settled as left over.
TEST_F(LogSenderTest, ANoteOfAnEarlierProcessWithThisProcessIdIsSettledAsLeftOver) {
    {
        timer::LogSender earlier(manager);
        earlier.SetSavedTimerSource([] { return 60L; });
        service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
        ASSERT_EQ(Log(earlier, L"0.50").outcome, timer::LogOutcome::Unknown);
    }
    // Noted again under the key the release before gave the first such timer of a process.
    const auto journal = timer::ProcessUploadJournal();
    const auto open = journal->Open(kAccount, store.GetDatabaseIdentity());
    ASSERT_EQ(open.size(), 1u);
    const std::wstring savedKey = L"timer 60 project ";
    ASSERT_TRUE(open[0].localId.starts_with(savedKey));
    journal->StrikeOut(open[0].number);
    const std::wstring oldKey = L"unsaved " + std::to_wstring(::getpid()) + L"-1";
    journal->Note(timer::kTimerLogNote, syncrun::UploadKind::Create, kAccount, store.GetDatabaseIdentity(),
                  L"timer " + oldKey + L" project " + open[0].localId.substr(savedKey.size()), open[0].fingerprint,
                  open[0].runId);

    timer::LogSender sender(manager);
    EXPECT_EQ(Log(sender, L"0.25").outcome, timer::LogOutcome::Logged);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 2u);
    EXPECT_EQ(OpenNotes(), 1u);

    timer::LogSender leftOver(manager);
    EXPECT_TRUE(leftOver.SettleLeftOver([](const std::wstring&) { return false; }));
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(finished, 1);
}

// The settling of left-over notes never runs inside a log's wait, which would wait for its
// requests in turn: it is refused while a window's log waits, and done after. While it looks a
// note up, the user's input is held: the wait cursor shows, and its caller is told what it waits
// for.
TEST_F(LogSenderTest, LeftOverNotesAreNotSettledInsideALogsWaitAndTheirOwnWaitShows) {
    {
        timer::LogSender gone(manager);
        gone.SetSavedTimerSource([] { return 70L; });
        service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
        ASSERT_EQ(Log(gone, L"0.50").outcome, timer::LogOutcome::Unknown);
    }
    timer::LogSender leftOver(manager);
    std::vector<std::wstring> told;
    const auto settle = [&] {
        return leftOver.SettleLeftOver([](const std::wstring&) { return false; },
                                       [&](const std::wstring& waitsFor) { told.push_back(waitsFor); });
    };
    const auto waitCursor = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor && cursor->shape() == Qt::WaitCursor;
    };

    auto window = TimedWindow(7, 30);
    service.InjectFault(FbFault::Slow("time_entry.create", 600ms));
    std::optional<bool> duringTheLog;
    QTimer::singleShot(200ms, [&] { duringTheLog = settle(); });
    EXPECT_TRUE(window->LogHours(true));
    ASSERT_TRUE(duringTheLog.has_value());
    EXPECT_FALSE(*duringTheLog);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(OpenNotes(), 1u) << "the gone timer's note waits";

    service.InjectFault(FbFault::Slow("time_entry.list", 400ms));
    bool cursorMeanwhile = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { cursorMeanwhile = cursorMeanwhile || waitCursor(); });
    probe.start(20);
    EXPECT_TRUE(settle());
    EXPECT_TRUE(cursorMeanwhile);
    EXPECT_FALSE(waitCursor()) << "once it is over";
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find(L"Asking FreshBooks about a log"), std::wstring::npos) << platform::WideToUtf8(told[0]);
    EXPECT_EQ(told[1], L"");
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(Entries(), 2u);
}

using apptest::During;

class LogsWaitTest : public LogSenderTest, public ::testing::WithParamInterface<During> {};

// The log's own wait holds the user's input, global hotkeys among it, for the whole wait, whatever
// a tick does from inside its event loop (apptest::ExpectHeldForTheWaitOnly). However the wait
// ends, an exception out of its event loop (a tick's that escaped its handler) included, the hold
// ends with it, the settling of left-over notes is not refused as if a log still waited, and the
// answer that comes later reaches nothing of the wait that is gone.
TEST_P(LogsWaitTest, HoldsHotkeysForTheWholeWaitAndEndsWithIt) {
    const During during = GetParam();
    timer::LogSender sender(manager);
    service.InjectFault(FbFault::Slow("time_entry.create", 600ms));
    apptest::Inside inside;
    QTimer::singleShot(200ms, [&] { apptest::Tick(during, inside); });
    const bool thrown = during == During::AnException;
    EXPECT_EQ(Log(sender, L"0.50").outcome, thrown ? timer::LogOutcome::Failed : timer::LogOutcome::Logged);

    apptest::ExpectHeldForTheWaitOnly(during, inside);
    timer::LogSender leftOver(manager);
    EXPECT_TRUE(leftOver.SettleLeftOver([](const std::wstring&) { return false; }));
    EXPECT_EQ(timer::LogSender::SendsRunningAfter(2s), 0);
    QCoreApplication::processEvents();  // where the answer, in by now, would be told to the wait
}

INSTANTIATE_TEST_SUITE_P(Ticks, LogsWaitTest,
                         ::testing::Values(During::Nothing, During::AnException, During::AQuestion),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// How a log was settled stays on the info line while the list loader reports: five seconds, or
// until the user's next command in the window.
TEST_F(TimerLogTest, TheSettlingLineIsNotReplacedByTheLoadersText) {
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    auto window = TimedWindow(7, 30);
    EXPECT_FALSE(window->LogHours(true));
    timertest::Click(*window, W::kStartPause);
    clock.Advance(20);
    EXPECT_FALSE(window->LogHours(true));
    const std::wstring settled = window->GetInfoText();
    EXPECT_NE(settled.find(L" hours had reached FreshBooks; the time since stays."), std::wstring::npos)
        << platform::WideToUtf8(settled);
    cache.SetStatusText(L"Projects loaded.");
    for (int second = 0; second < 4; ++second) {
        window->OnTimer(W::kListTimer);
        EXPECT_EQ(window->GetInfoText(), settled) << second;
        clock.Advance(1);
    }
    window->OnTimer(W::kListTimer);
    EXPECT_EQ(window->GetInfoText(), settled);
    clock.Advance(1);
    window->OnTimer(W::kListTimer);
    EXPECT_EQ(window->GetInfoText(), L"Projects loaded.") << "five seconds later";

    // The user's next command lets it through at once.
    timertest::Click(*window, W::kStartPause);
    clock.Advance(40);
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    EXPECT_FALSE(window->LogHours(true));
    timertest::Click(*window, W::kStartPause);
    clock.Advance(5);
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_NE(window->GetInfoText().find(L"the time since stays."), std::wstring::npos);
    timertest::Click(*window, W::kStartPause);
    cache.SetStatusText(L"Projects loaded.");
    window->OnTimer(W::kListTimer);
    EXPECT_EQ(window->GetInfoText(), L"Projects loaded.");
}

// Offline FreshBooks cannot be asked whether a lost send arrived: the timer is not logged into
// the local store (the next upload would send it again) until it is online again.
TEST_F(LogSenderTest, ALostSendIsNotLoggedAgainOfflineButSettledOnceOnline) {
    timer::LogSender sender(manager);
    sender.SetSavedTimerSource([] { return 30L; });
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    EXPECT_EQ(Log(sender, L"0.75").outcome, timer::LogOutcome::Unknown);

    store.SetHourGlintOfflineAccount(kAccount, kToken);
    ASSERT_TRUE(manager.HasDataConnection());
    const timer::LogResult offline = Log(sender, L"0.75");
    EXPECT_EQ(offline.outcome, timer::LogOutcome::Failed);
    EXPECT_NE(offline.message.find(L"online again"), std::wstring::npos);
    auto local = manager.GetDataConnection(false)->GetConnection()->Create<lw::FreshbooksTimeEntries>();
    lw::FreshbooksParams all;
    local->Load(&all);
    EXPECT_EQ(local->GetCount(), 0) << "nothing went into the local store";

    store.SetHourGlintOffline(false);
    EXPECT_EQ(Log(sender, L"0.75").outcome, timer::LogOutcome::Arrived);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1u);
}

// Every record of the journal left open for this database, of any type.
std::size_t OpenRecords(const std::wstring& database) {
    return timer::ProcessUploadJournal()->Open(kAccount, database).size();
}

// A send whose answer never came, then two equal logs of other timers, each answered: neither
// answered entry is taken for the lost send, which never reached FreshBooks, so its time is sent
// again; the entries kept for the two logs go once nothing needs them.
TEST_F(LogSenderTest, TwoEqualLogsAfterALostSendKeepTheirEntriesUntilItIsSettled) {
    timer::LogSender lost(manager);
    lost.SetSavedTimerSource([] { return 7L; });
    service.InjectFault(FbFault::HangsUp("time_entry.create"));
    ASSERT_EQ(Log(lost, L"0.50").outcome, timer::LogOutcome::Unknown);
    for (long saved : {8L, 9L}) {
        timer::LogSender equal(manager);
        equal.SetSavedTimerSource([saved] { return saved; });
        ASSERT_EQ(Log(equal, L"0.50").outcome, timer::LogOutcome::Logged);
    }
    ASSERT_EQ(Entries(), 2u);

    EXPECT_EQ(Log(lost, L"0.50").outcome, timer::LogOutcome::Logged) << "its time is sent again";
    EXPECT_EQ(Entries(), 3u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 4u);
    EXPECT_EQ(OpenRecords(store.GetDatabaseIdentity()), 0u);
}

// One set of taken ids for both writers: an offline entry's create is lost before FreshBooks
// stores it (Continue), a timer then logs an equal entry online. The next synchronisation (an
// upload, or both ways, whose download brings the logged entry down first) does not take the
// logged entry for the offline entry's arrival: it sends the offline entry, and FreshBooks holds
// two entries, each linked once.
class LogBesideUploadTest : public LogSenderTest, public ::testing::WithParamInterface<syncrun::SyncDirection> {
protected:
    // The run's summary.
    std::wstring Synchronise(syncrun::SyncDirection direction) {
        synctest::QuietProgress progress;
        syncrun::SyncRun run(manager, *timer::ProcessUploadJournal(), progress);
        run.Run({true, true, true, direction});
        return syncrun::SummaryText(run.Tally(), true);
    }
    // An offline entry like the timer's logs, its create sent with the fault; Continue.
    std::wstring UploadOfflineEntry(FbFault fault) {
        EXPECT_NO_THROW(Synchronise(syncrun::SyncDirection::Download));  // the project and its task come down
        const std::wstring offline =
            SaveObject(manager.GetConnection(PROVIDER_LOCAL_STORE, kAccount, kToken), lw::kFreshbooksTimeEntry,
                       {{2, platform::Utf8ToWide(website_)}, {3, platform::Utf8ToWide(design_)}, {4, L"0.50"},
                        {5, L"menu"}, {6, L"2024-03-05"}})
                ->ReadValue(1);
        service.InjectFault(fault);
        boxes.Answer({platform::BoxAnswer::Continue});
        EXPECT_NO_THROW(Synchronise(syncrun::SyncDirection::Upload));
        return offline;
    }
    // A timer logs an entry equal to the offline one.
    void LogEqualEntry() {
        timer::LogSender sender(manager);
        sender.SetSavedTimerSource([] { return 7L; });
        ASSERT_EQ(Log(sender, L"0.50").outcome, timer::LogOutcome::Logged);
    }
    // The ids of the local store's time entries.
    std::vector<std::wstring> LocalEntries() {
        auto list = manager.GetConnection(PROVIDER_LOCAL_STORE, kAccount, kToken)
                        ->GetConnection()
                        ->Create<lw::FreshbooksTimeEntries>();
        lw::FreshbooksParams all;
        list->Load(&all);
        std::vector<std::wstring> ids;
        for (int i = 0; i < list->GetCount(); ++i)
            ids.push_back(list->GetTimeEntryId(i));
        return ids;
    }
};

TEST_P(LogBesideUploadTest, AnEntryLoggedByATimerIsNotTakenForALostOfflineCreate) {
    const syncrun::SyncDirection direction = GetParam();
    const std::wstring offline = UploadOfflineEntry(FbFault::HangsUp("time_entry.create"));
    ASSERT_EQ(Entries(), 0u);
    LogEqualEntry();
    const auto logged = service.List("acme", FbKind::TimeEntry);
    ASSERT_EQ(logged.size(), 1u);
    const std::wstring loggedId = platform::Utf8ToWide(logged[0].at("time_entry_id"));

    ASSERT_NO_THROW(Synchronise(direction));
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 3u);
    std::set<std::wstring> atService;
    for (const auto& entry : service.List("acme", FbKind::TimeEntry))
        atService.insert(platform::Utf8ToWide(entry.at("time_entry_id")));
    std::set<std::wstring> expected = atService;
    if (direction == syncrun::SyncDirection::Upload)
        expected.erase(loggedId);  // nothing brought the logged entry down
    const std::vector<std::wstring> local = LocalEntries();
    EXPECT_EQ(std::set<std::wstring>(local.begin(), local.end()), expected) << "each entry linked once";
    EXPECT_EQ(local.size(), expected.size());
    EXPECT_EQ(std::count(local.begin(), local.end(), offline), 0) << "the offline row took its entry's id";
    EXPECT_EQ(OpenRecords(store.GetDatabaseIdentity()), 0u);
}

// The offline entry's create arrived, its answer lost (Continue); a timer then logs an equal
// entry, kept for the open note. The next run finds the sent entry (an upload's look-up, or a
// download that brings it down and links the offline row to it): the logged entry is no
// look-alike it might have been, and the summary asks the user to check nothing.
TEST_P(LogBesideUploadTest, AnEntryATimersLogHoldsIsNoLookAlikeOfALostCreate) {
    UploadOfflineEntry(FbFault::StoresThenHangsUp("time_entry.create"));
    LogEqualEntry();
    const std::wstring summary = Synchronise(GetParam());
    EXPECT_EQ(summary.find(L"look-alike"), std::wstring::npos) << platform::WideToUtf8(summary);
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 2u);
    // Nothing brought the logged entry down in an upload.
    EXPECT_EQ(LocalEntries().size(), GetParam() == syncrun::SyncDirection::Upload ? 1u : 2u);
    EXPECT_EQ(OpenRecords(store.GetDatabaseIdentity()), 0u);
}

// The offline entry's create is lost before FreshBooks stores it (Continue); a timer then logs an
// equal entry. The next upload's look-up gets a list that does not show the logged entry yet, so
// the create is sent again knowing no entry before it, and FreshBooks edits the new entry right
// after its create: the read-back finds other fields, and the logged entry, equal to what was
// sent, is no sign that the answer named another entry. The answer is taken, nothing is sent twice.
TEST_F(LogBesideUploadTest, AnEntryATimersLogHoldsDoesNotMakeTheReadBackRefuseAnEditedEntry) {
    UploadOfflineEntry(FbFault::HangsUp("time_entry.create"));
    LogEqualEntry();
    service.InjectFault(FbFault::AnswersWith(
        "time_entry.list", R"(<?xml version="1.0" encoding="utf-8"?><response status="ok">)"
                           R"(<time_entries page="1" per_page="25" pages="1" total="0"></time_entries></response>)"));
    service.InjectFault(FbFault::EditedFirst("time_entry.get", "hours", "0.75"));
    ASSERT_NO_THROW(Synchronise(syncrun::SyncDirection::Upload));
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "asked more than about the lost create";
    ASSERT_NO_THROW(Synchronise(syncrun::SyncDirection::Upload));
    EXPECT_EQ(service.RequestCount("time_entry.create"), 3u) << "the offline entry sent once after its loss";
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(OpenRecords(store.GetDatabaseIdentity()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Runs, LogBesideUploadTest,
                         ::testing::Values(syncrun::SyncDirection::Upload, syncrun::SyncDirection::BothWays),
                         [](const auto& info) {
                             return info.param == syncrun::SyncDirection::Upload ? "Upload" : "BothWays";
                         });

// A log that cannot be noted is not sent: neither without its journal nor without a run of its own
// in the local store (without one, a download of its entry would not be known for its arrival,
// and the next log would send it again).
struct UnnotedCase {
    const char* name;
    void (*prepare)(class UnnotedLogTest&);
    const wchar_t* says;  // in the failure's message
};

void PrintTo(const UnnotedCase& c, std::ostream* out) { *out << c.name; }

class UnnotedLogTest : public LogSenderTest, public ::testing::WithParamInterface<UnnotedCase> {
public:
    void PutAFolderWhereTheJournalGoes() {
        const std::filesystem::path journal = syncrun::WriteBackJournal::DefaultPath();
        std::filesystem::remove(journal);
        std::filesystem::create_directories(journal);
    }
    void RefuseNewRuns() {
        apptest::RunOnStoreFile(manager, database_, L"CREATE EXCEPTION HG_NO_RUN 'No run now.'");
        apptest::RunOnStoreFile(manager, database_,
                                L"CREATE TRIGGER HG_NO_RUN FOR FB_SYNCS BEFORE INSERT AS BEGIN EXCEPTION HG_NO_RUN; END");
        ASSERT_NE(database_.HoldRegisteredStream(store, kAccount, kToken), nullptr);
        manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
    }
};

TEST_P(UnnotedLogTest, SendsNothing) {
    const UnnotedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.prepare(*this));
    timer::LogSender sender(manager);
    const timer::LogResult result = Log(sender, L"1.00");
    EXPECT_EQ(result.outcome, timer::LogOutcome::Failed);
    EXPECT_NE(result.message.find(c.says), std::wstring::npos) << platform::WideToUtf8(result.message);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 0u);
    EXPECT_EQ(finished, 0);
    if (const auto journal = syncrun::WriteBackJournal::DefaultPath(); std::filesystem::is_directory(journal))
        std::filesystem::remove_all(journal);
    EXPECT_EQ(OpenNotes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnnotedLogTest,
    ::testing::Values(
        UnnotedCase{"AJournalThatCannotBeWritten", [](UnnotedLogTest& t) { t.PutAFolderWhereTheJournalGoes(); },
                    L"upload-journal"},
        UnnotedCase{"NoRunOfItsOwnInTheLocalStore", [](UnnotedLogTest& t) { t.RefuseNewRuns(); }, L"was not sent"}),
    [](const auto& info) { return std::string(info.param.name); });

// The info line says that a log is under way while it waits and while its error box is up, and
// what the log came to once it is done.
TEST_F(TimerLogTest, TheInfoLineSaysThatALogIsUnderWayUntilItIsDone) {
    struct LineAtBox : apptest::BoxRecorder {
        W* window = nullptr;
        std::vector<std::wstring> lines;
        void Show(QWidget* owner, platform::BoxIcon icon, const std::wstring& caption, const std::wstring& text) override {
            lines.push_back(window->GetInfoText());
            timertest::Shoot(window, "timer_log_under_way_at_its_box");
            BoxRecorder::Show(owner, icon, caption, text);
        }
    } boxesSeen;
    service.InjectFault(FbFault::Slow("time_entry.create", 600ms));
    auto window = TimedWindow(7, 30);
    boxesSeen.window = window.get();
    window->SetInfoText(L"Please, select a Task.", timer::kInfoDarkRed);  // of a command before
    // The line while the window is held for the log.
    std::vector<std::wstring> whileWaiting;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (window->isEnabled())
            return;
        whileWaiting.push_back(window->GetInfoText());
    });
    look.start(50);
    const std::wstring underWay = L"Website - Design (logging...)";
    EXPECT_TRUE(window->LogHours(true));
    look.stop();
    while (!whileWaiting.empty() && whileWaiting.back() == L"00:00:30 logged")
        whileWaiting.pop_back();  // the answer came while the window was still held
    ASSERT_FALSE(whileWaiting.empty());
    EXPECT_EQ(std::set<std::wstring>(whileWaiting.begin(), whileWaiting.end()), std::set<std::wstring>{underWay});
    EXPECT_EQ(window->GetInfoText(), L"00:00:30 logged");

    timertest::Click(*window, W::kStartPause);
    clock.Advance(20);
    service.InjectFault(FbFault::ServiceFails("time_entry.create", "Not now."));
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_EQ(boxesSeen.lines, std::vector<std::wstring>{underWay}) << "while the error box is up";
    EXPECT_EQ(window->GetInfoText(), L"Website - Design (paused)");
}

// What a log leaves of its timer, without a window: a clock of its own, the sender, the real
// journal and the local service. Each write of the timer to the store is seen with the notes
// open at that moment: what is left must be in the store before the send's note is struck out.
class LogSettleTest : public LogSenderTest {
protected:
    struct Write {
        bool reset;
        std::int64_t left;      // seconds on the timer
        std::size_t openNotes;  // in the journal at the write
        bool operator==(const Write&) const = default;
    };
    friend void PrintTo(const Write& w, std::ostream* out) {
        *out << "{reset " << w.reset << ", left " << w.left << ", open notes " << w.openNotes << "}";
    }

    LogSettleTest() {
        settle.SetWrite([this](bool reset) {
            writes.push_back({reset, timerClock.ElapsedSeconds(), OpenNotes()});
            return failure;
        });
    }
    // What the timer would send now.
    timer::LogEntry ClockEntry() const {
        timer::LogEntry entry = Entry(L"1.11");
        entry.seconds = timerClock.ElapsedSeconds();
        entry.started = timerClock.FirstStartTime();
        return entry;
    }
    timer::LogFinish Settles() {
        return [this](timer::LogOutcome outcome, const timer::Arrival& arrival) {
            settled = settle.Settle(outcome, arrival, L"logged");
        };
    }
    // The timer starts, counts 4000 s and its log is sent; FreshBooks stores the entry and its
    // answer is lost.
    void LoseTheAnswerOfALog(timer::LogSender& sender) {
        timerClock.Toggle();
        clock.Advance(4000);
        service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
        ASSERT_EQ(sender.Log(manager.GetDataConnection(false), ClockEntry(), Settles()).outcome,
                  timer::LogOutcome::Unknown);
        ASSERT_FALSE(settled.has_value());
        ASSERT_EQ(OpenNotes(), 1u);
    }

    timer::TimerClock timerClock{clock};
    int takenOff = 0;
    timer::LogSettle settle{timerClock, [this] { ++takenOff; }};
    std::vector<Write> writes;
    std::optional<std::wstring> failure;
    std::optional<timer::SettledLog> settled;
};

// The process's time zone (TZ) for a while.
class TimeZone {
public:
    TimeZone() {
        if (const char* zone = std::getenv("TZ"))
            old_ = zone;
    }
    ~TimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void Set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// The lost send of 4000 s is found at FreshBooks by the timer's next log, or by its restore at the
// next start (the timer running as its saved timer brings it back: its first start read back from
// the local time the saved timer keeps).
struct SettleCase {
    const char* name;
    void (*meanwhile)(class LogSettleCaseTest&);
    bool restore;
    std::int64_t left;  // on the timer in the end; 0: reset
    int takenOff;       // times seconds came off
    const wchar_t* line;
    const char* zone = nullptr;       // the time zone of the send (none: as it is)
    const char* zoneAfter = nullptr;  // the time zone of the restore (none: the send's)
    bool repeatedHour = false;        // the timer was first started in the hour that comes twice
};

void PrintTo(const SettleCase& c, std::ostream* out) { *out << c.name; }

class LogSettleCaseTest : public LogSettleTest, public ::testing::WithParamInterface<SettleCase> {
public:
    void CountOn() { clock.Advance(600); }
    // A settle before took the 4000 s off and saved the timer; the program was killed before the
    // note was struck out.
    void TakenOffBeforeAKill() {
        clock.Advance(600);
        timerClock.TakeOff(4000);
    }
    // The saved timer is written (its first start as local time), as the auto-save does.
    void SaveTimer() { saved = platform::LocalOleDateOfUtcSeconds(*timerClock.FirstStartTime()); }
    // The next start: the timer comes back running from its saved timer (written now, unless
    // it was written before).
    void Restore(const char* zoneAfter) {
        const double firstStart = saved ? *saved : platform::LocalOleDateOfUtcSeconds(*timerClock.FirstStartTime());
        const timer::UtcSeconds elapsed = timerClock.ElapsedSeconds();
        if (zoneAfter)
            zone.Set(zoneAfter);
        timerClock.Restore(timer::ClockState::Running, platform::UtcSecondsOfLocalOleDate(firstStart),
                           clock.NowUtc() - elapsed, 0);
    }
    // Of the two moments of 02:30 on the morning summer time ends, the one that its local time is
    // not read back as.
    void StartInTheRepeatedHour() {
        const timer::UtcSeconds first = 1729989000;  // 2024-10-27 00:30 UTC, 02:30 summer time
        const auto readBack = [](timer::UtcSeconds t) {
            return platform::UtcSecondsOfLocalOleDate(platform::LocalOleDateOfUtcSeconds(t));
        };
        ASSERT_EQ(readBack(first), readBack(first + 3600)) << "02:30 comes twice";
        clock.Set(readBack(first) == first ? first + 3600 : first);
    }

    TimeZone zone;
    std::optional<double> saved;
};

TEST_P(LogSettleCaseTest, TheTimerKeepsTheTimeSinceTheSendAndTheStoreHasItFirst) {
    const SettleCase& c = GetParam();
    if (c.zone)
        zone.Set(c.zone);
    if (c.repeatedHour)
        ASSERT_NO_FATAL_FAILURE(StartInTheRepeatedHour());
    long savedId = 7;
    timer::LogSender sender(manager);
    sender.SetSavedTimerSource([&] { return savedId; });
    ASSERT_NO_FATAL_FAILURE(LoseTheAnswerOfALog(sender));
    if (c.meanwhile)
        ASSERT_NO_FATAL_FAILURE(c.meanwhile(*this));

    timer::LogResult result;
    if (c.restore) {
        Restore(c.zoneAfter);
        timer::LogSender next(manager);  // of the next start
        next.SetSavedTimerSource([&] { return savedId; });
        result = next.Settle(Settles());
    } else {
        result = sender.Log(manager.GetDataConnection(false), ClockEntry(), Settles());
    }
    EXPECT_EQ(result.outcome, timer::LogOutcome::Arrived) << platform::WideToUtf8(result.message);
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(settled->reset, c.left == 0);
    EXPECT_EQ(settled->line, c.line);
    EXPECT_EQ(takenOff, c.takenOff);
    if (c.left != 0)
        EXPECT_EQ(timerClock.ElapsedSeconds(), c.left);
    EXPECT_EQ(writes, (std::vector<Write>{{c.left == 0, c.left == 0 ? 4000 : c.left, 1u}}))
        << "written once, while the send's note was open";
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1u);
}

const wchar_t* const kFoundWithTimeSince = L"1.11 hours had reached FreshBooks; the time since stays.";
const char* const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

INSTANTIATE_TEST_SUITE_P(
    Cases, LogSettleCaseTest,
    ::testing::Values(
        SettleCase{"NothingSince", nullptr, false, 0, 0, L"The time entry had already reached FreshBooks."},
        SettleCase{"NothingSinceAtTheRestore", nullptr, true, 0, 0, L"The time entry had already reached FreshBooks."},
        SettleCase{"CountedOn", [](LogSettleCaseTest& t) { t.CountOn(); }, false, 600, 1, kFoundWithTimeSince},
        SettleCase{"CountedOnAtTheRestore", [](LogSettleCaseTest& t) { t.CountOn(); }, true, 600, 1,
                   kFoundWithTimeSince},
        // Nothing comes off twice.
        SettleCase{"StartedSinceAtTheRestore", [](LogSettleCaseTest& t) { t.TakenOffBeforeAKill(); }, true, 600, 0,
                   kFoundWithTimeSince},
        SettleCase{"StartedSinceAtTheRestoreInAnotherTimeZone", [](LogSettleCaseTest& t) { t.TakenOffBeforeAKill(); },
                   true, 600, 0, kFoundWithTimeSince, "XST-3", "YST+5"},
        // The first start comes back as another moment of the same local time: the seconds sent
        // still come off, once.
        SettleCase{"CountedOnAtTheRestoreInAnotherTimeZone", [](LogSettleCaseTest& t) { t.CountOn(); }, true, 600, 1,
                   kFoundWithTimeSince, "XST-3", "YST+5"},
        // The time zone changes after the timer was saved: the next start reads its first start
        // back as another moment, which only the local times tell to be the send's.
        SettleCase{"CountedOnAfterAChangeOfTimeZone",
                   [](LogSettleCaseTest& t) {
                       t.CountOn();
                       t.SaveTimer();
                       t.zone.Set("YST+5");
                   },
                   true, 600, 1, kFoundWithTimeSince, "XST-3"},
        // Within one run the first start stays the same moment, whatever the time zone says.
        SettleCase{"CountedOnAcrossAChangeOfTimeZoneInOneRun",
                   [](LogSettleCaseTest& t) {
                       t.CountOn();
                       t.zone.Set("YST+5");
                   },
                   false, 600, 1, kFoundWithTimeSince, "XST-3"},
        SettleCase{"CountedOnFromTheRepeatedHourAtTheRestore", [](LogSettleCaseTest& t) { t.CountOn(); }, true, 600,
                   1, kFoundWithTimeSince, kCentralEurope, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An answered log leaves nothing of its timer, and the store has that before the note goes.
TEST_F(LogSettleTest, AnAnsweredLogIsWrittenWhileItsNoteIsOpen) {
    timer::LogSender sender(manager);
    sender.SetSavedTimerSource([] { return 7L; });
    timerClock.Toggle();
    clock.Advance(100);
    EXPECT_EQ(sender.Log(manager.GetDataConnection(false), ClockEntry(), Settles()).outcome,
              timer::LogOutcome::Logged);
    ASSERT_TRUE(settled.has_value());
    EXPECT_TRUE(settled->reset);
    EXPECT_EQ(settled->line, L"logged");
    EXPECT_EQ(writes, (std::vector<Write>{{true, 100, 1u}}));
    EXPECT_EQ(OpenNotes(), 0u);
}

// A failed write of what is left keeps the timer and the send's note: the next log settles it.
TEST_F(LogSettleTest, AFailedWriteLeavesTheNoteForTheNextLog) {
    timer::LogSender sender(manager);
    sender.SetSavedTimerSource([] { return 7L; });
    ASSERT_NO_FATAL_FAILURE(LoseTheAnswerOfALog(sender));
    failure = L"ClearTimer: Database file is locked";
    const timer::LogResult result = sender.Log(manager.GetDataConnection(false), ClockEntry(), Settles());
    EXPECT_EQ(result.outcome, timer::LogOutcome::Failed);
    EXPECT_EQ(result.message, L"The entry reached FreshBooks; the next Log settles it.\r\n" + *failure);
    EXPECT_FALSE(settled.has_value());
    EXPECT_TRUE(timerClock.IsStarted());
    EXPECT_EQ(OpenNotes(), 1u);

    failure.reset();
    EXPECT_EQ(sender.Log(manager.GetDataConnection(false), ClockEntry(), Settles()).outcome,
              timer::LogOutcome::Arrived);
    ASSERT_TRUE(settled.has_value());
    EXPECT_TRUE(settled->reset);
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1u);
}

struct PaintCounter : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// While a log waits on FreshBooks, the program goes on: timers fire, and the logging window takes
// no input until the answer is there.
TEST_F(TimerLogTest, ASlowLogDoesNotHoldTheProgramUp) {
    service.InjectFault(FbFault::Slow("time_entry.create", 600ms));
    auto window = TimedWindow(7, 30);
    PaintCounter another;
    another.resize(80, 40);
    another.show();
    int ticks = 0;
    bool disabledMeanwhile = false;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        ++ticks;
        disabledMeanwhile = disabledMeanwhile || !window->isEnabled();
        another.update();
    });
    other.start(50);
    QCoreApplication::processEvents();
    const int paintsBefore = another.paints;
    EXPECT_TRUE(window->LogHours(true));
    EXPECT_GE(ticks, 3) << "other timers kept ticking";
    EXPECT_GE(another.paints, paintsBefore + 2) << "other windows kept redrawing";
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(timer::LogSender::SendsRunningAfter(2s), 0);
}

}  // namespace
