#include "timer/log_settle.h"

namespace timer {

namespace {

// Short enough for the info line: the time since is what the timer shows.
std::wstring ArrivedWithTimeSince(const std::wstring& hours) {
    return (hours.empty() ? std::wstring(L"The entry") : hours + L" hours") + L" had reached FreshBooks; the time since stays.";
}

// Which of equal entries at FreshBooks was the send's is a guess (or the note kept no list of the
// entries before it).
const wchar_t* const kTakenUnsure = L"Taken as logged: check at FreshBooks that none is missing.";

// The timer is the one whose send was found: its first start is the send's. A saved timer keeps
// the first start as local time, and the next start reads it back through the time zone rules
// of that day: after a change of time zone, or in the hour that comes twice in autumn, it comes
// back as another moment of the same local time.
bool SameStart(const TimerClock& clock, const Arrival& arrival) {
    const auto first = clock.FirstStartTime();
    if (!arrival.started || !clock.IsStarted() || !first || *first == *arrival.started)
        return true;
    return arrival.startedLocal && LocalSeconds(*first) == *arrival.startedLocal;
}

}  // namespace

void LogSettle::WriteOrThrow(bool reset) {
    if (!write_)
        return;
    // First what the user must know, for a line too short for the store's text.
    if (const auto failure = write_(reset))
        throw L"The entry reached FreshBooks; the next Log settles it.\r\n" + *failure;
}

SettledLog LogSettle::Settle(LogOutcome outcome, const Arrival& arrival, const std::wstring& loggedLine) {
    SettledLog settled;
    if (outcome == LogOutcome::Arrived) {
        const bool startedSince = !SameStart(clock_, arrival);
        const bool countedOn = !startedSince && arrival.seconds && clock_.IsStarted() &&
                               clock_.ElapsedSeconds() > *arrival.seconds;
        if (startedSince || countedOn) {
            if (countedOn) {
                clock_.TakeOff(*arrival.seconds);
                if (timeTakenOff_)
                    timeTakenOff_();
            }
            settled.line = arrival.unsure ? kTakenUnsure : ArrivedWithTimeSince(arrival.hours);
            settled.colour = arrival.unsure ? kInfoDarkRed : kInfoBlue;
            settled.held = true;
            WriteOrThrow(false);
            return settled;
        }
    }
    // The saved timer goes first: when it cannot, the timer stays as it is, with the note.
    WriteOrThrow(true);
    settled.reset = true;
    if (outcome == LogOutcome::Arrived) {
        settled.line = arrival.unsure ? kTakenUnsure : L"The time entry had already reached FreshBooks.";
        settled.colour = arrival.unsure ? kInfoDarkRed : kInfoBlue;
        settled.held = true;
    } else {
        settled.line = loggedLine;
    }
    return settled;
}

}  // namespace timer
