/*
 * Checks NamedSignal's named states within one process. Wait returns 0 at once for a name with no
 * entry. After Reset it reports 2 once its timeout in seconds runs out (0 at once, -1 without
 * limit); after Set it returns the stored value, with 2 read as 1. The scoped form waits until its
 * name is free and holds it, and its end leaves the name reading 1. Acquire takes the name as the
 * scoped form does but leaves it held.
 */
#include "platform/named_signal.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(NamedSignalTest, ANameWithoutEntryIsFreeAndCannotBeSet) {
    const auto start = Clock::now();
    // Even with no limit, a name without an entry returns at once; the one-second bound covers
    // both calls.
    EXPECT_EQ(NamedSignal::Wait(L"never used", 5), 0);
    EXPECT_EQ(NamedSignal::Wait(L"never used", -1), 0);
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_FALSE(NamedSignal::Set(L"never used", 1));
    EXPECT_EQ(NamedSignal::Wait(L"never used", 0), 0);  // Set made no entry
}

TEST(NamedSignalTest, WaitReportsTimeoutOnABusyNameAndTheStateOnAFreeOne) {
    const std::wstring name = L"state";
    EXPECT_TRUE(NamedSignal::Reset(name));
    const auto start = Clock::now();
    EXPECT_EQ(NamedSignal::Wait(name, 0), 2);
    EXPECT_LT(SecondsSince(start), 0.5);
    // A one-second timeout returns after about that long, which is checked as at least 0.9 s.
    EXPECT_EQ(NamedSignal::Wait(name, 1), 2);
    EXPECT_GE(SecondsSince(start), 0.9);

    EXPECT_TRUE(NamedSignal::Set(name, 7));
    EXPECT_EQ(NamedSignal::Wait(name, 0), 7);
    EXPECT_EQ(NamedSignal::Wait(name, 0), 7);  // waiting does not take the signal
    EXPECT_TRUE(NamedSignal::Set(name, 2));
    EXPECT_EQ(NamedSignal::Wait(name, 0), 1);  // state 2 reads as 1
    EXPECT_TRUE(NamedSignal::Set(name, 0));
    EXPECT_EQ(NamedSignal::Wait(name, 0), 0);
    EXPECT_TRUE(NamedSignal::Reset(name));
    EXPECT_EQ(NamedSignal::Wait(name, 0), 2);
    // "STATE" has no entry of its own, so it reads 0.
    EXPECT_EQ(NamedSignal::Wait(L"STATE", 0), 0);  // names compare by character code
}

TEST(NamedSignalTest, AWaiterWakesWhenTheNameIsSet) {
    const std::wstring name = L"wake";
    // Reset makes the name busy, so the waiter with no limit blocks.
    NamedSignal::Reset(name);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = NamedSignal::Wait(name, -1); });
    // After 50 ms the result is still -1 only if the waiter is blocked in Wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result, -1);
    NamedSignal::Set(name, 5);
    waiter.join();
    EXPECT_EQ(result, 5);
}

// Threads that enter the scoped form with the same name run their sections one at a time;
// another name is not held up.
TEST(NamedSignalTest, ScopedHoldersOfOneNameRunOneAfterTheOther) {
    const std::wstring name = L"registry";
    // inside counts the threads in a section right now; mostInside is the highest count ever seen.
    std::atomic<int> inside{0}, mostInside{0}, sections{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                NamedSignal guard(name);
                const int now = ++inside;
                int most = mostInside;
                // Raises mostInside to now unless another thread has already stored more; a failed
                // exchange reloads most and tries again.
                while (now > most && !mostInside.compare_exchange_weak(most, now)) {
                }
                // The sleep widens each section, so two holders at once would show up in inside.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --inside;
                ++sections;
            }
        });
    }
    {
        // Taken while the "registry" threads run; Wait with 0 then reports it busy (2) at once.
        NamedSignal other(L"another name");  // free, although "registry" is busy most of the time
        EXPECT_EQ(NamedSignal::Wait(L"another name", 0), 2);
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(sections, 4 * 50);
    // A peak of 1 means no two sections ever overlapped.
    EXPECT_EQ(mostInside, 1);
    EXPECT_EQ(NamedSignal::Wait(name, 0), 1);  // the last holder left it free
}

TEST(NamedSignalTest, AcquireWaitsForTheHolderToSetTheName) {
    const std::wstring name = L"hand-over";
    std::atomic<bool> acquired{false};
    std::thread second;
    {
        NamedSignal first(name);
        second = std::thread([&] {
            // Blocks until first's scope ends and its destructor frees the name.
            NamedSignal::Acquire(name);
            acquired = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(acquired);
    }
    second.join();
    EXPECT_TRUE(acquired);
    // Acquire keeps the name busy, since nothing frees it afterwards.
    EXPECT_EQ(NamedSignal::Wait(name, 0), 2);  // the second thread holds it now
}

}  // namespace
