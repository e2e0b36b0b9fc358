#pragma once
// The timer window's stopwatch, without widgets.
//
// Elapsed time is counted in UTC seconds, so a change of daylight-saving time neither adds nor
// removes an hour; local time (Clock::ToLocal) is used only for what the user reads and for the
// date of a time entry. The source of "now" is injected: SystemClock in the program, a clock the
// test sets in tests.
//
// TimerClock states and what moves between them:
//     not started --Toggle--> running --Toggle--> paused --Toggle--> running ...
//     any --Reset--> not started
// While paused the elapsed time is the editor's value (EditorSeconds), which the user may change;
// resuming restarts the count from it. A pending saved timer blocks Toggle until it is taken.

#include <cstdint>
#include <optional>

#include "platform/oledate.h"

namespace timer {

// Seconds since 1970-01-01 00:00:00 UTC.
using UtcSeconds = std::int64_t;

class Clock {
public:
    virtual ~Clock() = default;
    virtual UtcSeconds NowUtc() const = 0;
    // The local calendar time of a UTC moment (the process's time zone).
    virtual platform::CalendarTime ToLocal(UtcSeconds utc) const;
};

// The local time of a UTC moment in the process's time zone, counted in seconds as if it were
// UTC: the form in which a saved timer keeps its times (local), comparable across a change of
// time zone and in the hour that comes twice in autumn.
std::int64_t LocalSeconds(UtcSeconds utc);

// The system's clock, whole seconds.
class SystemClock : public Clock {
public:
    UtcSeconds NowUtc() const override;
};

enum class ClockState { NotStarted, Running, Paused };

// What Toggle did.
enum class ClockStep { Started, Paused, Resumed, Blocked };

class TimerClock {
public:
    explicit TimerClock(const Clock& clock) : clock_(clock) {}

    ClockState State() const { return state_; }
    bool IsStarted() const { return state_ != ClockState::NotStarted; }
    bool IsPaused() const { return state_ == ClockState::Paused; }
    bool IsRunning() const { return state_ == ClockState::Running; }

    // Start, pause or resume; Blocked (and nothing changes) while a saved timer is pending.
    // Every step clears the auto-paused mark.
    ClockStep Toggle();
    // A click on the time display: the clock ends paused with the elapsed time in the editor
    // (start and pause when not started, pause when running, resume and pause when paused).
    // Nothing happens while a saved timer is pending.
    void EditClick();
    // Back to not started: times forgotten, editor 0, auto-paused mark cleared.
    void Reset();

    // Running: now - start; paused: the editor's value; not started: 0.
    UtcSeconds ElapsedSeconds() const;
    // The duration the editor shows while paused.
    UtcSeconds EditorSeconds() const { return editorSeconds_; }
    // The user changed the editor (negative values count as 0).
    void SetEditorSeconds(UtcSeconds seconds) { editorSeconds_ = seconds < 0 ? 0 : seconds; }

    // Takes `seconds` off the elapsed time (never below 0), in whatever state the clock is: a
    // running clock runs on from the lower value, a paused one holds it in the editor. The first
    // start moves on by the seconds taken: the time left began that much later, and a timer that
    // had them taken off is told from the one it was before.
    void TakeOff(UtcSeconds seconds);

    // Puts the clock into a state with given times, e.g. when a saved timer is brought back.
    void Restore(ClockState state, UtcSeconds firstStart, UtcSeconds start, UtcSeconds pausedSeconds);

    // Times of the current run; none when not started (last pause: none before the first pause).
    std::optional<UtcSeconds> StartTime() const { return start_; }
    std::optional<UtcSeconds> FirstStartTime() const { return firstStart_; }
    std::optional<UtcSeconds> LastPauseTime() const { return lastPause_; }
    // The local day a time entry of this run is dated: the first start's when `onStartDay` and
    // started, else today's.
    platform::CalendarTime LogDay(bool onStartDay) const {
        return clock_.ToLocal(onStartDay && firstStart_ ? *firstStart_ : clock_.NowUtc());
    }

    // Set by a pause that the screen saver or a session lock made.
    bool IsAutoPaused() const { return autoPaused_; }
    void SetAutoPaused(bool on) { autoPaused_ = on; }

    // A saved timer that is to be restored into this window (ids above 0 only).
    void SetPending(long id) { pendingId_ = id > 0 ? id : 0; }
    long PendingId() const { return pendingId_; }
    // Hands the pending id over (0 when none) and clears it.
    long TakePending();

    const Clock& GetClock() const { return clock_; }

private:
    const Clock& clock_;
    ClockState state_ = ClockState::NotStarted;
    std::optional<UtcSeconds> start_;
    std::optional<UtcSeconds> firstStart_;
    std::optional<UtcSeconds> lastPause_;
    UtcSeconds editorSeconds_ = 0;
    bool autoPaused_ = false;
    long pendingId_ = 0;
};

// The running reminder: a balloon at every multiple of the reminder period of running time.
class Reminder {
public:
    // With the whole elapsed minutes and the period (0: off): the minutes to announce now, or
    // none. Announces when at least one period has passed since the last mark; the mark becomes
    // the largest multiple of the period not above the elapsed minutes.
    std::optional<unsigned> Tick(unsigned elapsedMinutes, unsigned periodMinutes);
    void Reset() { mark_ = 0; }
    unsigned Mark() const { return mark_; }

private:
    unsigned mark_ = 0;
};

}  // namespace timer
