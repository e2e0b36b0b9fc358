// One copy per user, with real processes: a second start brings the first one forward and ends
// with 0; the lock of a copy that was killed is taken over by the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "desktop_session.h"
#include "testsupport/temp_dir.h"

namespace {

using desktoptest::Child;

const std::string kInstanceProbe = std::string(HG_TEST_BIN_DIR) + "/hg_single_instance_probe";

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() { ::chmod(runtime_.path().c_str(), 0700); }
    // Starts the probe with the user's runtime folder pointing at `runtime`.
    std::unique_ptr<Child> Start(const testsupport::TempDir& runtime) {
        return std::make_unique<Child>(std::vector<std::string>{kInstanceProbe},
                                       std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime.path().string()}});
    }
    testsupport::TempDir runtime_{"hg-runtime"};
};

TEST_F(SingleInstanceTest, LaterStartsBringTheFirstForwardAndEndWithZero) {
    auto first = Start(runtime_);
    ASSERT_EQ(first->ReadLine(), "FIRST");
    for (int start = 0; start < 2; ++start) {
        auto second = Start(runtime_);
        EXPECT_EQ(second->ReadLine(), "SECOND");
        EXPECT_EQ(second->Wait(), 0);
        EXPECT_EQ(first->ReadLine(), "FRONT") << "start " << start;
    }
    EXPECT_FALSE(first->Wait(std::chrono::milliseconds(100))) << "the first copy keeps running";

    // Another user (another runtime folder) runs a copy of its own.
    testsupport::TempDir otherUser("hg-runtime");
    ::chmod(otherUser.path().c_str(), 0700);
    auto other = Start(otherUser);
    EXPECT_EQ(other->ReadLine(), "FIRST");
}

TEST_F(SingleInstanceTest, TheLockOfAKilledCopyIsTakenOver) {
    auto first = Start(runtime_);
    ASSERT_EQ(first->ReadLine(), "FIRST");
    first->Signal(SIGKILL);
    ASSERT_TRUE(first->Wait());

    auto next = Start(runtime_);
    EXPECT_EQ(next->ReadLine(), "FIRST");
    auto later = Start(runtime_);
    EXPECT_EQ(later->ReadLine(), "SECOND");
    EXPECT_EQ(later->Wait(), 0);
    EXPECT_EQ(next->ReadLine(), "FRONT");
}

}  // namespace
