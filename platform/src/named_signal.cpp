#include "platform/named_signal.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct Entry {
    std::condition_variable changed;
    bool free = false;            // set: free; reset: busy
    int state = 2;
    unsigned long long sets = 0;  // how often the entry was set, so a waiter sees a set it slept through
};

struct Registry {
    std::mutex lock;  // guards the map and every entry
    std::map<std::wstring, Entry> entries;

    Entry* Find(const std::wstring& name) {
        const auto it = entries.find(name);
        return it == entries.end() ? nullptr : &it->second;
    }
};

// Made on first use and kept for the life of the process (entries are never removed), so that
// static destructors of other units may still use named signals.
Registry& TheRegistry() {
    static Registry* registry = [] {
        auto* made = new Registry;
#if defined(__SANITIZE_ADDRESS__)
        // Kept on purpose, also after the library that made it is unloaded and no pointer to it
        // is left: the leak checker is told so.
        __lsan_ignore_object(made);
#endif
        return made;
    }();
    return *registry;
}

}  // namespace

bool NamedSignal::Reset(const std::wstring& name) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.entries[name].free = false;
    return true;
}

bool NamedSignal::Set(const std::wstring& name, int state) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    Entry* entry = r.Find(name);
    if (!entry)
        return false;
    entry->state = state;
    entry->free = true;
    ++entry->sets;
    entry->changed.notify_all();
    return true;
}

int NamedSignal::Wait(const std::wstring& name, int seconds) {
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> guard(r.lock);
    Entry* entry = r.Find(name);
    if (!entry)
        return 0;
    const unsigned long long setsBefore = entry->sets;
    const auto done = [&] { return entry->free || entry->sets != setsBefore; };
    if (seconds < 0)
        entry->changed.wait(guard, done);
    else if (!entry->changed.wait_for(guard, std::chrono::seconds(seconds), done))
        return 2;
    return entry->state == 2 ? 1 : entry->state;
}

void NamedSignal::Acquire(const std::wstring& name) {
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> guard(r.lock);
    const auto found = r.entries.find(name);
    if (found == r.entries.end()) {
        r.entries[name].free = false;  // a name without an entry is free: take it at once
        return;
    }
    Entry& entry = found->second;
    entry.changed.wait(guard, [&] { return entry.free; });
    entry.free = false;
}

NamedSignal::NamedSignal(const std::wstring& name) : name_(name) {
    Acquire(name_);
}

NamedSignal::~NamedSignal() {
    Set(name_, 1);
}
