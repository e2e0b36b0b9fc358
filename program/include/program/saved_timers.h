#pragma once
// Running timers saved in the local store, so that they survive the end of the program, a crash
// or the end of the session. Each timer window keeps one record: it is added while the timer
// runs, updated on pause and resume and every minute, removed when the timer is reset or logged,
// and kept by the closing paths when the user keeps the timer. At the next start one window is
// reopened for each saved timer of the connected account.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class StowkeeperDLL;

namespace program {

// The saved timer's state code in the store.
// A row not yet listed (kTimerHidden) is one being made for a timer that holds notes of its
// log (SavedTimer::TakeNotesAlong).
enum TimeCounterStatus : int { kTimerHidden = 0, kTimerRunning = 1, kTimerPaused = 2, kTimerKept = 4 };

struct TimeCounterRecord {
    long id = 0;  // below 1: not saved yet
    long projectId = 0;
    long taskId = 0;
    long clientId = 0;
    std::wstring notes;
    double firstStart = 0;  // local time as OLE dates
    double start = 0;
    double lastActive = 0;
    int state = kTimerPaused;
    long elapsed = 0;  // lastActive - start in whole seconds; not stored
};

// The time-counter entries of the local store for the connected account.
class TimeCounterStore {
public:
    virtual ~TimeCounterStore() = default;
    // The connected account's id in the store; 0 when there is no connection or no such account.
    virtual long AccountId() = 0;
    // Each of these throws the store's message on failure.
    virtual long Add(long accountId, const TimeCounterRecord& record) = 0;
    virtual void Update(const TimeCounterRecord& record) = 0;
    virtual void Remove(long id) = 0;
    virtual TimeCounterRecord Get(long id) = 0;
    virtual std::vector<long> Active(long accountId) = 0;
};

// The store through the local store library; `accountName` gives the current data connection's
// account name without asking the user (empty when there is none).
class StowkeeperTimeCounters : public TimeCounterStore {
public:
    StowkeeperTimeCounters(StowkeeperDLL& library, std::function<std::wstring()> accountName);
    long AccountId() override;
    long Add(long accountId, const TimeCounterRecord& record) override;
    void Update(const TimeCounterRecord& record) override;
    void Remove(long id) override;
    TimeCounterRecord Get(long id) override;
    std::vector<long> Active(long accountId) override;

private:
    StowkeeperDLL& library_;
    std::function<std::wstring()> accountName_;
};

// What a timer window's clock shows at the moment of a save.
struct ClockSnapshot {
    bool started = false;
    bool paused = false;
    long elapsedSeconds = 0;  // the shown duration (the duration editor's value while paused)
    double firstStart = 0;    // OLE date
    long projectId = 0, taskId = 0, clientId = 0;
    std::wstring notes;
};

// What a restored timer's window shows.
struct RestoredTimer {
    TimeCounterRecord record;
    bool running = false;
    long durationSeconds = 0;
    bool asked = false;  // the "didn't exit properly" question was asked
};

// The saving side of one timer window.
class SavedTimer {
public:
    // `now`: the local time as an OLE date with whole seconds.
    SavedTimer(TimeCounterStore& store, std::function<double()> now);

    // Writes the window's timer (add or update). Nothing happens unless saving is on, the clock
    // is started and no saved timer waits to be restored into the window. `closing` marks the
    // save of a closing path for a timer the user keeps. A timer that runs on as it ran is
    // written at most once a minute (the window asks every second); a pause, a resume and a
    // closing save are written at once. A store failure is logged and returned for the window's
    // info line; the record stays, so the next save tries again.
    std::optional<std::wstring> Save(const ClockSnapshot& clock, bool closing, bool autoSave, bool pending);
    // Writes the timer as it stands now, without the once-a-minute wait of a timer that runs on:
    // the program is about to end.
    std::optional<std::wstring> SaveNow(const ClockSnapshot& clock, bool autoSave, bool pending);
    // Writes what a log that reached FreshBooks left of the timer, at once: its reduced time,
    // also while saving is off when the timer has a saved row (which would otherwise bring the
    // seconds sent back at the next start).
    std::optional<std::wstring> SaveSettled(const ClockSnapshot& clock, bool autoSave);
    // Saves the timer as kept; with `release` the window then lets go of the row, so that its
    // next timer gets a row of its own.
    std::optional<std::wstring> Keep(const ClockSnapshot& clock, bool autoSave, bool release);
    // Lets go of the saved timer without touching the store: the window's next timer is saved
    // as a new row.
    void Release() { record_ = TimeCounterRecord{}; }
    // Removes the saved timer, if any, and resets the record.
    std::optional<std::wstring> Clear();
    // Loads saved timer `id` into the record. A timer saved as running (the program ended
    // without a closing path) asks `pauseIt` whether to restore it paused; otherwise it runs on
    // with the time in between counted. Throws the store's message.
    RestoredTimer Restore(long id, const std::function<bool()>& pauseIt);

    const TimeCounterRecord& Record() const { return record_; }

    // The window's timer may hold notes of its log's sends whose answer never came, under a key
    // of its own while it has no saved timer (`held` tells): its first save takes them along
    // (`move` gives them the new row's id), so that the next start restores the timer with them.
    // The row is added unlisted, the notes take its id, then it is listed: a kill at any moment
    // leaves the notes with the listed timer or, as for a timer never saved, with none.
    void TakeNotesAlong(std::function<bool()> held, std::function<void(long id)> move) {
        notesHeld_ = std::move(held);
        moveNotes_ = std::move(move);
    }

private:
    std::optional<std::wstring> Guarded(const wchar_t* tag, const std::function<void()>& body);
    // Adds the record as a new row (its notes along) and takes its id.
    void Add(long accountId);

    TimeCounterStore& store_;
    std::function<double()> now_;
    TimeCounterRecord record_;
    double lastWrite_ = 0;  // when the record last reached the store
    std::function<bool()> notesHeld_;
    std::function<void(long)> moveNotes_;
};

// How often a running timer is written while it runs on.
inline constexpr long kRunningSaveSeconds = 60;

// The saved timers to reopen at start-up, in the store's order; none without an account.
std::vector<long> SavedTimersToReopen(TimeCounterStore& store);

// When a window restores its pending saved timer: once the project list has arrived, once its
// load has ended without it (failed or empty), or after `limit` at the latest, so that a list
// that never comes does not leave the timer waiting for ever.
struct PendingRestore {
    std::chrono::seconds limit{30};
    bool Due(bool projectsArrived, bool loadEnded, std::chrono::seconds waited) const {
        return projectsArrived || loadEnded || waited >= limit;
    }
};

// Seconds between two local OLE dates (whole seconds), a change to or from summer time between
// them counted.
long SecondsBetween(double from, double to);

}  // namespace program
