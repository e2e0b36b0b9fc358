/*
 * Turns UTC seconds into local calendar fields and local wall-clock seconds, and runs a stopwatch
 * that is not started, running or paused. TimerClock reads the time only through clock_, keeping a
 * start time while running and a frozen count while paused. Toggle, EditClick, TakeOff, Restore
 * and Reset all move it between these states. A nonzero pendingId_ blocks Toggle and EditClick
 * until TakePending clears it. Reminder announces each whole period of elapsed minutes once.
 */
#include "timer/clock.h"

#include <algorithm>
#include <ctime>

namespace timer {

platform::CalendarTime Clock::ToLocal(UtcSeconds utc) const {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Local wall-clock time counted as if it were UTC. In a zone two hours ahead of UTC, utc 0 gives
// 7200.
std::int64_t LocalSeconds(UtcSeconds utc) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_isdst = 0;
    return static_cast<std::int64_t>(timegm(&tm));
}

UtcSeconds SystemClock::NowUtc() const { return static_cast<UtcSeconds>(std::time(nullptr)); }

// Paused at 600 elapsed and resumed at now 10000, start_ becomes 9400, so ElapsedSeconds goes on
// from 600.
ClockStep TimerClock::Toggle() {
    if (pendingId_ > 0)
        return ClockStep::Blocked;
    const UtcSeconds now = clock_.NowUtc();
    autoPaused_ = false;
    switch (state_) {
    case ClockState::NotStarted:
        start_ = now;
        firstStart_ = now;
        lastPause_.reset();
        editorSeconds_ = 0;
        state_ = ClockState::Running;
        return ClockStep::Started;
    case ClockState::Running:
        editorSeconds_ = ElapsedSeconds();  // never below 0, also when the system clock went back
        lastPause_ = now;
        state_ = ClockState::Paused;
        return ClockStep::Paused;
    case ClockState::Paused:
        start_ = now - editorSeconds_;
        state_ = ClockState::Running;
        return ClockStep::Resumed;
    }
    return ClockStep::Blocked;
}

// Always ends paused at the current elapsed time: from NotStarted it starts and pauses at once,
// from Paused it resumes and pauses, and from Running one toggle pauses.
void TimerClock::EditClick() {
    if (pendingId_ > 0)
        return;
    if (state_ != ClockState::Running)
        Toggle();
    Toggle();
}

void TimerClock::Reset() {
    state_ = ClockState::NotStarted;
    start_.reset();
    firstStart_.reset();
    lastPause_.reset();
    editorSeconds_ = 0;
    autoPaused_ = false;
}

UtcSeconds TimerClock::ElapsedSeconds() const {
    switch (state_) {
    case ClockState::Running: {
        const UtcSeconds elapsed = clock_.NowUtc() - *start_;
        return elapsed < 0 ? 0 : elapsed;
    }
    case ClockState::Paused:
        return editorSeconds_;
    case ClockState::NotStarted:
        break;
    }
    return 0;
}

// With 900 elapsed and 300 taken off, 600 remain. A running clock gets start_ = now - 600.
// firstStart_ moves 300 later.
void TimerClock::TakeOff(UtcSeconds seconds) {
    const UtcSeconds left = std::max<UtcSeconds>(ElapsedSeconds() - seconds, 0);
    if (state_ == ClockState::Running)
        start_ = clock_.NowUtc() - left;
    else if (state_ == ClockState::Paused)
        editorSeconds_ = left;
    if (firstStart_ && state_ != ClockState::NotStarted)
        *firstStart_ += std::max<UtcSeconds>(seconds, 0);
}

// Reset first, so fields the saved state does not set are cleared. A paused clock counts its pause
// from now.
void TimerClock::Restore(ClockState state, UtcSeconds firstStart, UtcSeconds start, UtcSeconds pausedSeconds) {
    Reset();
    if (state == ClockState::NotStarted)
        return;
    state_ = state;
    firstStart_ = firstStart;
    start_ = start;
    if (state == ClockState::Paused) {
        lastPause_ = clock_.NowUtc();
        SetEditorSeconds(pausedSeconds);
    }
}

// Hands the pending id to the caller once and clears it, which lets Toggle and EditClick work
// again.
long TimerClock::TakePending() {
    const long id = pendingId_;
    pendingId_ = 0;
    return id;
}

std::optional<unsigned> Reminder::Tick(unsigned elapsedMinutes, unsigned periodMinutes) {
    if (periodMinutes == 0 || elapsedMinutes < periodMinutes)
        return std::nullopt;
    // Unsigned on purpose: a duration edited below the mark announces again.
    if (elapsedMinutes - mark_ < periodMinutes)
        return std::nullopt;
    // Period 15 and 31 minutes gives mark 30. At 40 nothing happens (40-30 < 15). Edited down to
    // 20, 20-30 wraps to a large number, so 15 is announced.
    mark_ = elapsedMinutes / periodMinutes * periodMinutes;
    return mark_;
}

}  // namespace timer
