#pragma once
// Holds the requests that pass it (a service hook calls Pass, on the service's threads) until the
// test opens it: "while the request is under way" is then a state of the test's own, whatever the
// machine's speed.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

class RequestGate {
public:
    void Pass() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int Arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    // Waits until `n` requests have come to the gate (at most 10 s).
    bool Reached(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrived_ = 0;
};

}  // namespace testsupport
