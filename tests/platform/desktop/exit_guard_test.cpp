// An exit() that does not come from the program's own end ends the process at once, with its
// code, without the exit handlers registered before the guard (the local store's and the
// database engine's clean-up among them); once the program's own end is reached, every handler
// runs again. Checked on a real process.
#include <gtest/gtest.h>

#include <string>

#include "desktop_session.h"

namespace {

const std::string kExitGuardProbe = std::string(HG_TEST_BIN_DIR) + "/hg_exit_guard_probe";

// Every line the probe printed before it ended, one after the other.
std::string Output(desktoptest::Child& probe) {
    std::string lines;
    while (auto line = probe.ReadLine(std::chrono::seconds(5)))
        lines += *line + "\n";
    return lines;
}

TEST(ExitGuardTest, AForeignExitSkipsTheHandlersBeforeTheGuardAndKeepsItsCode) {
    const struct {
        const char* scene;
        int code;
        const char* ran;  // the handlers that ran
    } cases[] = {
        {"guarded", 3, ""},
        {"armed-again", 4, ""},
        {"own-end", 5, "before\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        desktoptest::Child probe({kExitGuardProbe, c.scene});
        EXPECT_EQ(Output(probe), c.ran);
        EXPECT_EQ(probe.Wait(), c.code);
    }
}

}  // namespace
