#pragma once
// A clock the test sets by hand, for the timer window and its logic.

#include "timer/clock.h"

namespace timertest {

class ManualClock : public timer::Clock {
public:
    explicit ManualClock(timer::UtcSeconds now = 1709629442) : now_(now) {}  // 2024-03-05 09:04:02 UTC
    timer::UtcSeconds NowUtc() const override { return now_; }
    void Set(timer::UtcSeconds now) { now_ = now; }
    void Advance(timer::UtcSeconds seconds) { now_ += seconds; }

private:
    timer::UtcSeconds now_;
};

}  // namespace timertest
