// The end of the desktop session: a refusal cancels it only while the session manager lets the
// program ask.
#include <gtest/gtest.h>

#include "platform/desktop/session_end.h"

namespace {

TEST(SessionEndTest, ARefusalCancelsOnlyWhileThePromptIsAllowed) {
    struct Case {
        bool mayInteract, refuse;
        int asked, cancelled;
    };
    const Case cases[] = {
        {true, true, 1, 1},
        {true, false, 1, 0},
        {false, true, 0, 0},  // no questions may be asked: the session ends
    };
    for (const Case& c : cases) {
        int asked = 0, cancelled = 0;
        platform::SessionEnd end([&] {
            ++asked;
            return c.refuse;
        });
        EXPECT_EQ(end.OnEndRequested(c.mayInteract, [&] { ++cancelled; }), c.cancelled == 1);
        EXPECT_EQ(asked, c.asked) << c.mayInteract << c.refuse;
        EXPECT_EQ(cancelled, c.cancelled) << c.mayInteract << c.refuse;
    }
}

}  // namespace
