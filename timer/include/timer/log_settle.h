#pragma once
// What a log that FreshBooks took leaves of its timer, without widgets (the window shows it).
//
// A log that was answered leaves nothing: the timer is reset and its saved timer removed. So
// does an earlier send whose answer never came and that a later log or restore found at
// FreshBooks, unless the timer went on since that send:
//  - it counted on since: the seconds the send carried come off, and the time since stays;
//  - it started since (its first start is not the send's: the seconds came off already, before
//    a crash kept the send's note open, or it is a new timer under the same saved timer): it
//    keeps what it holds. The first start is the send's when it is the same moment, or the same
//    local time: a saved timer keeps it as local time, which the next start reads back as another
//    moment after a change of time zone or in the hour that comes twice in autumn.
// When other equal entries came to FreshBooks after the send, which of them was the send's is a
// guess, and the line says so.
//
// What is left goes to the store (the write given) before the caller resets the timer, and before
// the send's note is struck out: a saved timer that still held the seconds sent would send them
// again. When the write fails, Settle throws (a std::wstring) a message that says that the entry
// reached FreshBooks and that the next log settles it, then the store's; the send's note then
// stays open.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "timer/clock.h"
#include "timer/info_line.h"
#include "timer/log_sender.h"

namespace timer {

// How a log was settled, for the info line.
struct SettledLog {
    bool reset = false;  // the timer is done: the caller resets it (its saved timer is removed)
    std::wstring line;
    unsigned colour = kInfoBlue;
    bool held = false;  // tells how an earlier send was settled: the loader's texts wait (InfoLine)
};

class LogSettle {
public:
    // Writes the timer as it stands to the store at once, or (reset) removes its saved timer;
    // gives the failure.
    using Write = std::function<std::optional<std::wstring>(bool reset)>;

    // `timeTakenOff` runs when seconds came off `clock`, before anything is written.
    LogSettle(TimerClock& clock, std::function<void()> timeTakenOff)
        : clock_(clock), timeTakenOff_(std::move(timeTakenOff)) {}

    // Without a write, nothing goes to the store here.
    void SetWrite(Write write) { write_ = std::move(write); }

    // The outcome (Logged or Arrived) of a log, and with Arrived what the earlier send carried;
    // `loggedLine` tells an answered log. Throws as above.
    SettledLog Settle(LogOutcome outcome, const Arrival& arrival, const std::wstring& loggedLine);

private:
    void WriteOrThrow(bool reset);

    TimerClock& clock_;
    std::function<void()> timeTakenOff_;
    Write write_;
};

}  // namespace timer
