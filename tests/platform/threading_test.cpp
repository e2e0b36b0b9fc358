#include "platform/threading.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Threading::CriticalSection;
using Threading::ScopedLock;

// Several threads add to one counter, each addition under two nested locks of the same section;
// without mutual exclusion or with a non-recursive lock the count is wrong or the test hangs.
TEST(CriticalSectionTest, SerialisesThreadsAndMayBeTakenAgainByItsHolder) {
    CriticalSection section;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ScopedLock outer(&section);
                ScopedLock inner(section);
                const long seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 4 * 20000);
}

TEST(CriticalSectionTest, ScopedLockReleasesWhenAnExceptionPasses) {
    CriticalSection section;
    try {
        ScopedLock lock(&section);
        throw std::wstring(L"failure");
    } catch (const std::wstring&) {
    }
    bool taken = false;
    std::thread other([&] {
        ScopedLock lock(&section);  // would block for ever if the lock were still held
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken);
}

}  // namespace
