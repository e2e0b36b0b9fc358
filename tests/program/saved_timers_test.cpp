// Saved running timers on the real local store library with a database file of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/file_log.h"
#include "app/settings.h"
#include "app/store_prompt.h"
#include "app_test_support.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "program/saved_timers.h"
#include "own_store_fixture.h"

namespace program {
namespace {

// OLE dates count days, so one second is 1/86400 of a day; 3600 * kSecond is 1/24 day.
constexpr double kSecond = 1.0 / 86400.0;
// The fraction .375 of a day is 9 hours, so this is 09:00 on that day.
const double kMonday9am = 46000.375;  // a weekday morning as an OLE date

// The real store, and failures on demand.
class FlakyStore : public TimeCounterStore {
public:
    // Holds the real store by reference, so the real store must outlive this wrapper; the fixture
    // declares them in that order.
    explicit FlakyStore(TimeCounterStore& real) : real_(real) {}
    // With noAccount set it answers 0, and Save then writes nothing (see
    // NothingIsSavedWhileSavingIsOffStoppedOrPendingOrWithoutAnAccount).
    long AccountId() override { return noAccount ? 0 : real_.AccountId(); }
    // Fail runs before the real call, so a failing Add or Update throws without touching the
    // database.
    long Add(long account, const TimeCounterRecord& record) override {
        Fail();
        return real_.Add(account, record);
    }
    void Update(const TimeCounterRecord& record) override {
        Fail();
        real_.Update(record);
    }
    // Remove, Get and Active pass straight through and never fail, so checks and cleanup always
    // reach the real store.
    void Remove(long id) override { real_.Remove(id); }
    TimeCounterRecord Get(long id) override { return real_.Get(id); }
    std::vector<long> Active(long account) override { return real_.Active(account); }
    // How many of the next Add or Update calls throw; each throw takes one off, so 1 fails exactly
    // the next write.
    int failures = 0;
    bool noAccount = false;

private:
    // Throws a bare std::wstring, not a std::exception; the failure test expects Save to turn it
    // into "SaveTimer: Database file is locked" and to log it.
    void Fail() {
        if (failures > 0) {
            --failures;
            throw std::wstring(L"Database file is locked");
        }
    }
    TimeCounterStore& real_;
};

class SavedTimersTest : public programtest::OwnStoreFixture {
protected:
    // Every test starts with the resident store running, the store prompt installed, database
    // version 1 and the acme account remembered (a nonzero id).
    void SetUp() override {
        ASSERT_EQ(resident.Failure(), "");
        InstallStorePrompt(store);
        ASSERT_EQ(store.CheckDbVersion_HG(), 1);
        ASSERT_NE(RememberAcme(), 0);
    }
    // Removes the prompt that SetUp installed, also when a test fails partway.
    ~SavedTimersTest() override { RemoveStorePrompt(store); }

    // Each SavedTimer reads the fixture's `now` through the lambda, so Later moves the clock for
    // every window, including those made earlier.
    SavedTimer Window() { return SavedTimer(flaky, [this] { return now; }); }
    // A started clock with task 3, client 2 and notes with a non-ASCII letter, so that wide text
    // must survive the round trip; project defaults to 7.
    static ClockSnapshot Clock(bool paused, long elapsed, long project = 7) {
        return {.started = true, .paused = paused, .elapsedSeconds = elapsed, .firstStart = kMonday9am,
                .projectId = project, .taskId = 3, .clientId = 2, .notes = L"Entwurf \u00fcberarbeiten"};
    }
    // Later(1800) adds 1800/86400 ≈ 0.0208 day to now.
    void Later(long seconds) { now += seconds * kSecond; }
    // Goes through flaky, so noAccount also affects this list; the tests reset it first.
    std::vector<long> Saved() { return SavedTimersToReopen(flaky); }

    // The store's account name always comes from this lambda as "acme".
    StowkeeperTimeCounters real{store, [] { return std::wstring(L"acme"); }};
    // Declared after real because it holds a reference to it; swapping the two would bind to an
    // unconstructed member.
    FlakyStore flaky{real};
    // Starts an hour after kMonday9am, at 10:00.
    double now = kMonday9am + 3600 * kSecond;
};

TEST_F(SavedTimersTest, KeptTimersComeBackAsTheyWereLeftAndTheWindowsNextTimerGetsARowOfItsOwn) {
    SavedTimer running = Window(), paused = Window();
    ASSERT_EQ(running.Save(Clock(false, 3600), false, true, false), std::nullopt);
    ASSERT_EQ(paused.Save(Clock(true, 42 * 60, 8), false, true, false), std::nullopt);
    // Row ids grow with the order of the saves, so the paused timer's id is the larger one.
    const long runningId = running.Record().id, pausedId = paused.Record().id;
    ASSERT_GT(runningId, 0);
    ASSERT_GT(pausedId, runningId);

    // Exit: both kept.
    ASSERT_EQ(running.Keep(Clock(false, 3600), true, true), std::nullopt);
    ASSERT_EQ(paused.Keep(Clock(true, 42 * 60, 8), true, true), std::nullopt);
    EXPECT_EQ(running.Record().id, 0) << "the window let go of the kept row";
    // The same window times something else: that must not overwrite the kept timer.
    ASSERT_EQ(running.Save(Clock(false, 5, 99), false, true, false), std::nullopt);
    // After Keep the window holds id 0, so this Save adds a new row instead of updating the kept
    // one.
    const long nextId = running.Record().id;
    EXPECT_NE(nextId, runningId);
    // Clear removes only the window's current row (nextId); the two kept rows remain, in ascending
    // id order.
    ASSERT_EQ(running.Clear(), std::nullopt);
    EXPECT_EQ(Saved(), (std::vector<long>{runningId, pausedId}));

    // The next start, 30 minutes later.
    Later(30 * 60);
    // Records whether Restore called the question; kept timers must not call it.
    bool asked = false;
    const auto ask = [&] { return asked = true; };
    SavedTimer first = Window(), second = Window();
    // Kept running at 3600 s and restored 1800 s later, so 3600 + 1800 = 5400 s, still running.
    const RestoredTimer one = first.Restore(runningId, ask);
    EXPECT_TRUE(one.running);
    EXPECT_EQ(one.durationSeconds, 5400) << "01:00:00 kept, back 30 minutes later: 01:30:00";
    EXPECT_EQ(one.record.projectId, 7);
    EXPECT_EQ(one.record.notes, L"Entwurf \u00fcberarbeiten");
    const RestoredTimer two = second.Restore(pausedId, ask);
    EXPECT_FALSE(two.running);
    // The 30 minutes do not count for a paused timer: 2520 s stays 2520 s.
    EXPECT_EQ(two.durationSeconds, 42 * 60);
    EXPECT_EQ(two.record.projectId, 8);
    EXPECT_FALSE(asked) << "kept timers come back without a question";
}

TEST_F(SavedTimersTest, ATimerLeftRunningByAKilledProgramAsksHowToComeBack) {
    struct Case {
        const char* what;
        bool pauseIt;
        bool running;
        long duration;
    };
    // Last saved at 00:10:00 while running, then killed; the next start is an hour later.
    const Case cases[] = {
        {"Yes: paused where it was last saved", true, false, 600},
        {"No: runs on with the time in between", false, true, 600 + 3600},
    };
    // Each case saves a running timer at 600 s, then restores it an hour later; answering true
    // pauses it at 600, answering false runs on at 600 + 3600 = 4200.
    for (const Case& c : cases) {
        SavedTimer window = Window();
        ASSERT_EQ(window.Save(Clock(false, 600), false, true, false), std::nullopt);
        const long id = window.Record().id;
        Later(3600);
        bool asked = false;
        SavedTimer restored = Window();
        const RestoredTimer back = restored.Restore(id, [&] {
            asked = true;
            return c.pauseIt;
        });
        EXPECT_TRUE(asked) << c.what;
        EXPECT_EQ(back.running, c.running) << c.what;
        EXPECT_EQ(back.durationSeconds, c.duration) << c.what;
        // Removes the restored row so that the next case and the final empty check start without
        // it.
        ASSERT_EQ(restored.Clear(), std::nullopt);
    }
    EXPECT_TRUE(Saved().empty());
}

// The time zone of the process for one test, set back afterwards.
class ScopedTimeZone {
public:
    // Remembers any earlier TZ and calls tzset so that local-time conversions use the new zone at
    // once.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* was = std::getenv("TZ"))
            previous_ = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts TZ back, or unsets it if it had been unset, and calls tzset again so later tests see
    // the old zone.
    ~ScopedTimeZone() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was unset, which keeps "unset" apart from "set to an empty string".
    std::optional<std::string> previous_;
};

// Wall-clock local time as an OLE date, with seconds always zero.
double Local(int year, int month, int day, int hour, int minute) {
    return platform::OleDateFromCalendar({year, month, day, hour, minute, 0});
}

// The store keeps local times. A timer kept over a change to or from summer time comes back with
// the hours that really passed: in Berlin the night to 2026-03-29 is an hour shorter (02:00 CET
// becomes 03:00 CEST) and the night to 2026-10-25 an hour longer (03:00 CEST becomes 02:00 CET).
TEST_F(SavedTimersTest, ATimerKeptOverAChangeOfSummerTimeComesBackWithTheHoursThatPassed) {
    ScopedTimeZone berlin("Europe/Berlin");
    const struct {
        const char* what;
        double keptAt;
        bool paused;
        long elapsed;  // when kept
        double restoredAt;
        long duration;  // when restored
    } cases[] = {
        {"spring, 01:30 to 03:30 is one hour", Local(2026, 3, 29, 1, 30), false, 1800, Local(2026, 3, 29, 3, 30), 5400},
        {"autumn, 01:30 to 03:30 is three hours", Local(2026, 10, 25, 1, 30), false, 1800, Local(2026, 10, 25, 3, 30),
         1800 + 3 * 3600},
        {"spring, overnight 23:00 to 09:00 is nine hours", Local(2026, 3, 28, 23, 0), false, 7200,
         Local(2026, 3, 29, 9, 0), 7200 + 9 * 3600},
        {"autumn, overnight 22:00 to 08:00 is eleven hours", Local(2026, 10, 24, 22, 0), false, 60,
         Local(2026, 10, 25, 8, 0), 60 + 11 * 3600},
        {"paused over the spring change keeps its duration", Local(2026, 3, 29, 3, 30), true, 3 * 3600,
         Local(2026, 3, 29, 12, 0), 3 * 3600},
        {"a summer day without a change", Local(2026, 6, 10, 10, 0), false, 600, Local(2026, 6, 10, 11, 0), 4200},
    };
    // Kept at keptAt and restored at restoredAt; a running timer gains the real seconds in
    // between, e.g. autumn 01:30 CEST to 03:30 CET is 3 h, so 1800 + 10800 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now = c.keptAt;
        SavedTimer window = Window();
        ASSERT_EQ(window.Keep(Clock(c.paused, c.elapsed), true, false), std::nullopt);
        // The stored elapsed is the shown count itself, not shifted by any zone change.
        EXPECT_EQ(window.Record().elapsed, c.elapsed) << "the kept duration as the window showed it";
        now = c.restoredAt;
        SavedTimer restored = Window();
        // A null question is passed because kept timers come back without asking.
        const RestoredTimer back = restored.Restore(window.Record().id, nullptr);
        EXPECT_EQ(back.running, !c.paused);
        EXPECT_EQ(back.durationSeconds, c.duration);
        ASSERT_EQ(restored.Clear(), std::nullopt);
    }
    // A timer that runs over the spring change is saved with its start where it really was.
    now = Local(2026, 3, 29, 3, 30);
    SavedTimer window = Window();
    // The saved start is now minus 3600 real seconds, converted back to local time across the
    // change.
    ASSERT_EQ(window.Save(Clock(false, 3600), false, true, false), std::nullopt);
    EXPECT_EQ(window.Record().start, Local(2026, 3, 29, 1, 30)) << "an hour before 03:30 CEST is 01:30 CET";
    ASSERT_EQ(window.Clear(), std::nullopt);
}

TEST_F(SavedTimersTest, ARunningTimerReachesTheStoreOnceAMinuteSoAKillLosesAtMostAMinute) {
    SavedTimer window = Window();
    // The window asks every second while the clock runs.
    for (long second = 0; second <= 90; ++second) {
        ASSERT_EQ(window.Save(Clock(false, second), false, true, false), std::nullopt);
        Later(1);
    }
    const long id = window.Record().id;
    SavedTimer afterKill = Window();
    // Answering true restores the row as last written, paused; the rows were written at 0 s and 60
    // s, not at 90 s, so the answer is 60.
    EXPECT_EQ(afterKill.Restore(id, [] { return true; }).durationSeconds, 60)
        << "killed at 00:01:30: the save of 00:01:00 is there";

    // A pause is written at once.
    ASSERT_EQ(window.Save(Clock(true, 91), false, true, false), std::nullopt);
    SavedTimer afterPause = Window();
    const RestoredTimer paused = afterPause.Restore(id, [] { return true; });
    EXPECT_FALSE(paused.running);
    EXPECT_EQ(paused.durationSeconds, 91);

    // So is a running timer whose count changed otherwise (seconds that reached FreshBooks taken
    // off): a kill right after must not bring those seconds back.
    SavedTimer settled = Window();
    ASSERT_EQ(settled.Save(Clock(false, 4600), false, true, false), std::nullopt);
    Later(2);
    // The count drops from 4600 to 602 in two seconds, so it does not follow the clock and is
    // written at once; no time passes before the restore, so 602 comes back.
    ASSERT_EQ(settled.Save(Clock(false, 602), false, true, false), std::nullopt);
    SavedTimer afterSettle = Window();
    EXPECT_EQ(afterSettle.Restore(settled.Record().id, [] { return false; }).durationSeconds, 602);

    // And one whose client, project or task the user picked anew: a kill right after brings it
    // back on what its window shows.
    SavedTimer picked = Window();
    ASSERT_EQ(picked.Save(Clock(false, 10), false, true, false), std::nullopt);
    struct Pick {
        const char* what;  // what changed since the row before
        long clientId, projectId, taskId;
    };
    const Pick picks[] = {
        {"the project", 2, 8, 3},
        {"the task", 2, 8, 4},
        {"the client and the task", 5, 8, 3},
        {"only the client (the project stays chosen)", 6, 8, 3},
    };
    // Elapsed climbs by 2 with each Later(2), so only the picked ids differ from a plain tick.
    long elapsed = 10;
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.what);
        ClockSnapshot other = Clock(false, elapsed += 2, pick.projectId);
        other.taskId = pick.taskId;
        other.clientId = pick.clientId;
        Later(2);
        ASSERT_EQ(picked.Save(other, false, true, false), std::nullopt);
        SavedTimer afterPick = Window();
        // The answer false keeps it running, and no time passes, so only the ids are compared.
        const TimeCounterRecord back = afterPick.Restore(picked.Record().id, [] { return false; }).record;
        EXPECT_EQ(std::vector<long>({back.clientId, back.projectId, back.taskId}),
                  std::vector<long>({other.clientId, other.projectId, other.taskId}));
    }
}

// A paused timer's saved duration follows the duration shown, also when it is edited while paused.
TEST_F(SavedTimersTest, APausedTimersSavedDurationStaysCurrent) {
    SavedTimer window = Window();
    ASSERT_EQ(window.Save(Clock(false, 600), false, true, false), std::nullopt);
    // Pausing writes at once, at 600 s.
    ASSERT_EQ(window.Save(Clock(true, 600), false, true, false), std::nullopt);  // paused at 00:10:00
    const long id = window.Record().id;
    struct Step {
        long later;
        long shown;  // the duration editor's value
    };
    // Each step is a paused save after a gap of 30 s to an hour, with the editor's value as the
    // count; the last step repeats 5, so an unchanged paused value must still restore as 5.
    for (const Step& step : {Step{30, 45 * 60}, Step{3600, 5}, Step{60, 5}}) {
        Later(step.later);
        ASSERT_EQ(window.Save(Clock(true, step.shown), false, true, false), std::nullopt);
        EXPECT_EQ(window.Record().elapsed, step.shown);
        SavedTimer afterKill = Window();
        const RestoredTimer back = afterKill.Restore(id, [] { return true; });
        EXPECT_FALSE(back.running);
        EXPECT_EQ(back.durationSeconds, step.shown) << "edited to " << step.shown << " s while paused";
    }

    // A timer whose first save finds it paused already.
    SavedTimer quick = Window();
    // The first save of a paused clock adds the row; the second, 600 s later with the same count,
    // must not add the gap.
    ASSERT_EQ(quick.Save(Clock(true, 42), false, true, false), std::nullopt);
    Later(600);
    ASSERT_EQ(quick.Save(Clock(true, 42), false, true, false), std::nullopt);
    SavedTimer afterKill = Window();
    EXPECT_EQ(afterKill.Restore(quick.Record().id, [] { return true; }).durationSeconds, 42);
}

TEST_F(SavedTimersTest, NothingIsSavedWhileSavingIsOffStoppedOrPendingOrWithoutAnAccount) {
    const struct {
        const char* what;
        bool started, autoSave, pending, noAccount;
    } cases[] = {
        {"saving off", true, false, false, false},
        {"clock not started", false, true, false, false},
        {"a saved timer waits to be restored", true, true, true, false},
        {"no account to save it for", true, true, false, true},
    };
    for (const auto& c : cases) {
        // Reset to false after each case, before Saved(), so that the list is read for the real
        // account.
        flaky.noAccount = c.noAccount;
        SavedTimer window = Window();
        ClockSnapshot clock = Clock(false, 60);
        clock.started = c.started;
        EXPECT_EQ(window.Save(clock, false, c.autoSave, c.pending), std::nullopt) << c.what;
        // An id of 0 shows that no row was added.
        EXPECT_EQ(window.Record().id, 0) << c.what;
        flaky.noAccount = false;
        EXPECT_TRUE(Saved().empty()) << c.what;
    }
}

TEST_F(SavedTimersTest, AStoreFailureWhileSavingIsLoggedAndShownAndTheNextTickTriesAgain) {
    SavedTimer window = Window();
    flaky.failures = 1;
    // The first Add throws; Save returns the message, logs it under record id 0 and keeps no row.
    const auto failure = window.Save(Clock(false, 60), false, true, false);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, L"SaveTimer: Database file is locked");
    EXPECT_NE(apptest::ReadFile(GetFailureLogPath()).find("[SaveTimer(0)]Database file is locked"), std::string::npos);
    EXPECT_TRUE(Saved().empty());

    Later(1);
    // The next tick adds the row, since the failure did not stop later saves.
    ASSERT_EQ(window.Save(Clock(false, 61), false, true, false), std::nullopt);
    ASSERT_GT(window.Record().id, 0);
    flaky.failures = 1;
    Later(60);
    // A minute later the paused update throws and Save returns the message again.
    EXPECT_TRUE(window.Save(Clock(true, 121), false, true, false)) << "a failed update is reported too";
    Later(1);
    // The same paused snapshot a second later is still written, so a failed write is tried again
    // and not skipped as unchanged.
    ASSERT_EQ(window.Save(Clock(true, 121), false, true, false), std::nullopt);
    SavedTimer check = Window();
    const RestoredTimer back = check.Restore(window.Record().id, [] { return true; });
    EXPECT_FALSE(back.running);
    EXPECT_EQ(back.durationSeconds, 121) << "the retried update reached the store";
}

// With a 30 s limit, Due is true once the list arrived, once ended is set, or once the wait
// reaches 30 s; at 29 s it is still false.
TEST(PendingRestoreTest, ARestoreWaitsForTheProjectListButNotForEver) {
    const PendingRestore pending{std::chrono::seconds(30)};
    const struct {
        bool arrived, ended;
        int waited;
        bool due;
    } cases[] = {
        {false, false, 0, false}, {true, false, 0, true}, {false, true, 1, true},
        {false, false, 29, false}, {false, false, 30, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pending.Due(c.arrived, c.ended, std::chrono::seconds(c.waited)), c.due)
            << c.arrived << c.ended << c.waited;
}

}  // namespace
}  // namespace program
