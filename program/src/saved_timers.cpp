#include "program/saved_timers.h"

#include <cstdlib>

#include "app/catch_and_log.h"
#include "app/library_binding.h"
#include "platform/oledate.h"

namespace program {
namespace {

const std::wstring kProvider = L"freshbooks";

// The store keeps local times: spans between them go through the time zone rules.
double MinusSeconds(double ole, long seconds) {
    return platform::LocalOleDateOfUtcSeconds(platform::UtcSecondsOfLocalOleDate(ole) - seconds);
}

}  // namespace

long SecondsBetween(double from, double to) {
    return static_cast<long>(platform::UtcSecondsOfLocalOleDate(to) - platform::UtcSecondsOfLocalOleDate(from));
}

// ---- the store through the library

StowkeeperTimeCounters::StowkeeperTimeCounters(StowkeeperDLL& library, std::function<std::wstring()> accountName)
    : library_(library), accountName_(std::move(accountName)) {}

long StowkeeperTimeCounters::AccountId() {
    const std::wstring name = accountName_ ? accountName_() : std::wstring();
    return name.empty() ? 0 : library_.GetAccountId(kProvider, name);
}

long StowkeeperTimeCounters::Add(long accountId, const TimeCounterRecord& r) {
    return library_.AddTimeCounter(accountId, r.projectId, r.taskId, r.clientId, r.notes, r.firstStart, r.start,
                                   r.lastActive, r.state);
}

void StowkeeperTimeCounters::Update(const TimeCounterRecord& r) {
    library_.UpdateTimeCounter(r.id, r.projectId, r.taskId, r.clientId, r.notes, r.firstStart, r.start,
                               r.lastActive, r.state);
}

void StowkeeperTimeCounters::Remove(long id) { library_.RemoveTimeCounter(id); }

TimeCounterRecord StowkeeperTimeCounters::Get(long id) {
    TimeCounterRecord r;
    library_.GetTimeCounter(id, r.projectId, r.taskId, r.clientId, r.notes, r.firstStart, r.start, r.lastActive,
                            r.state);
    r.id = id;
    return r;
}

std::vector<long> StowkeeperTimeCounters::Active(long accountId) {
    StowkeeperList ids(library_);
    library_.GetActiveTimeCounters(accountId, &ids);
    return std::vector<long>(ids.Get().begin(), ids.Get().end());
}

// ---- one window's saved timer

SavedTimer::SavedTimer(TimeCounterStore& store, std::function<double()> now) : store_(store), now_(std::move(now)) {}

std::optional<std::wstring> SavedTimer::Guarded(const wchar_t* tag, const std::function<void()>& body) {
    try {
        body();
        return std::nullopt;
    } catch (...) {
        const std::wstring message = CurrentExceptionMessage();
        LogFailure(tag, 0, message);
        return std::wstring(tag) + L": " + message;
    }
}

std::optional<std::wstring> SavedTimer::Save(const ClockSnapshot& clock, bool closing, bool autoSave, bool pending) {
    if (!autoSave || !clock.started || pending)
        return std::nullopt;
    const bool sameChoice = record_.clientId == clock.clientId && record_.projectId == clock.projectId &&
                            record_.taskId == clock.taskId;
    record_.projectId = clock.projectId;
    record_.taskId = clock.taskId;
    record_.clientId = clock.clientId;
    record_.notes = clock.notes;
    record_.firstStart = clock.firstStart;
    const double now = now_();
    // A running timer that counts on as saved is written once a minute; one whose time changed
    // otherwise (seconds taken off by a settled log), or whose client, project or task was
    // chosen anew, at once.
    const bool runsOn = !clock.paused && !closing && record_.state == kTimerRunning && sameChoice &&
                        std::abs(SecondsBetween(record_.start, MinusSeconds(now, clock.elapsedSeconds))) <= 1;
    if (record_.id > 0 && runsOn && SecondsBetween(lastWrite_, now) < kRunningSaveSeconds)
        return std::nullopt;
    if (!clock.paused) {
        record_.lastActive = now;
        record_.start = MinusSeconds(now, clock.elapsedSeconds);
    } else {
        // The saved timer holds the paused duration as shown, an edit of it included; it ends
        // when the timer was last active, which a later save while paused leaves as it is.
        if (closing || record_.state == kTimerRunning || record_.id < 1)
            record_.lastActive = now;
        record_.start = MinusSeconds(record_.lastActive, clock.elapsedSeconds);
    }
    record_.state = clock.paused ? kTimerPaused : (closing ? kTimerKept : kTimerRunning);
    auto failure = Guarded(L"SaveTimer", [&] {
        if (record_.id < 1) {
            if (const long account = store_.AccountId())
                Add(account);
        } else {
            store_.Update(record_);
        }
        lastWrite_ = now;
    });
    record_.elapsed = SecondsBetween(record_.start, record_.lastActive);
    return failure;
}

void SavedTimer::Add(long accountId) {
    if (!notesHeld_ || !notesHeld_()) {
        record_.id = store_.Add(accountId, record_);
        return;
    }
    TimeCounterRecord hidden = record_;
    hidden.state = kTimerHidden;
    const long id = store_.Add(accountId, hidden);
    try {
        moveNotes_(id);
    } catch (...) {
        // The notes stay with the timer as it was; the next save tries again.
        try {
            store_.Remove(id);
        } catch (...) {
        }
        throw;
    }
    // From here the row is the timer's, whether or not it is listed yet: the next save lists it.
    record_.id = id;
    store_.Update(record_);
}

std::optional<std::wstring> SavedTimer::SaveNow(const ClockSnapshot& clock, bool autoSave, bool pending) {
    lastWrite_ = 0;  // as if the record had never been written: no wait
    return Save(clock, false, autoSave, pending);
}

std::optional<std::wstring> SavedTimer::SaveSettled(const ClockSnapshot& clock, bool autoSave) {
    return SaveNow(clock, autoSave || record_.id > 0, false);
}

std::optional<std::wstring> SavedTimer::Keep(const ClockSnapshot& clock, bool autoSave, bool release) {
    auto failure = Save(clock, true, autoSave, false);
    if (!failure && release)
        record_ = TimeCounterRecord{};
    return failure;
}

std::optional<std::wstring> SavedTimer::Clear() {
    if (record_.id < 1)
        return std::nullopt;
    auto failure = Guarded(L"ClearTimer", [&] { store_.Remove(record_.id); });
    if (!failure)
        record_ = TimeCounterRecord{};
    return failure;
}

RestoredTimer SavedTimer::Restore(long id, const std::function<bool()>& pauseIt) {
    RestoredTimer restored;
    record_ = store_.Get(id);
    record_.id = id;
    if (record_.state == kTimerRunning) {
        restored.asked = true;
        record_.state = pauseIt && pauseIt() ? kTimerPaused : kTimerKept;
    }
    const double now = now_();
    long duration = 0;
    if (record_.state == kTimerKept) {
        duration = SecondsBetween(record_.start, now);
        record_.state = kTimerRunning;
    } else if (record_.state == kTimerPaused) {
        duration = SecondsBetween(record_.start, record_.lastActive);
    }
    restored.running = record_.state == kTimerRunning;
    restored.durationSeconds = duration < 0 ? 0 : duration;
    record_.elapsed = restored.durationSeconds;
    restored.record = record_;
    return restored;
}

std::vector<long> SavedTimersToReopen(TimeCounterStore& store) {
    const long account = store.AccountId();
    return account ? store.Active(account) : std::vector<long>{};
}

}  // namespace program
