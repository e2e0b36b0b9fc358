#pragma once
// Named busy/free signals shared by the threads of one process.
//
// Each name has an entry in one process-wide map: a signal that is either set (free) or reset
// (busy) and a state value. A name that was never reset has no entry and counts as free.
// One process-wide lock guards the map and every entry; waiting releases it.
//
// The scoped form guards a section: constructing a NamedSignal acquires the name (waits until
// it is free, then marks it busy), destroying it sets the name free again with state 1, which
// wakes every waiter; one of the waiting acquirers then gets through.

#include <string>

class NamedSignal {
public:
    explicit NamedSignal(const std::wstring& name);
    ~NamedSignal();
    NamedSignal(const NamedSignal&) = delete;
    NamedSignal& operator=(const NamedSignal&) = delete;

    // Makes the entry when it is missing (busy, state 2) and marks the name busy. True.
    static bool Reset(const std::wstring& name);

    // Stores the state and marks the name free, waking every waiter. False when the name has no entry.
    static bool Set(const std::wstring& name, int state);

    // Waits until the name is free or was set while waiting, for at most `seconds` (negative: no
    // limit). 0 at once when the name has no entry; 2 when the time runs out; otherwise the
    // entry's state, where a state of 2 is reported as 1.
    static int Wait(const std::wstring& name, int seconds);

    // Waits without limit until the name is free, then marks it busy, in one step.
    static void Acquire(const std::wstring& name);

private:
    std::wstring name_;
};
