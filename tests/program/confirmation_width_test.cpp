// The questions that carry a timer's names, and the tray's "Running Timers" rows, keep a sensible
// width at any length of the names, on a 1280 x 800 screen and on the same screen at scale 2:
// the windows and their buttons stay on the screen, and the hours, the elapsed time and the state
// stay whole. Pictures of every case go to the build folder's screenshots/.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "desktop_session.h"

namespace {

using desktoptest::Child;

const std::string kProbe = std::string(HG_TEST_BIN_DIR) + "/hg_confirmation_probe";

struct Shown {
    int width = 0, height = 0, screenWidth = 0, screenHeight = 0;
    bool inside = false, ends = false;
    std::string text;
};

TEST(ConfirmationWidthTest, QuestionsAndTimerRowsFitTheScreenAndKeepTheTimeAtAnyNameLength) {
    const std::string folder = std::string(HG_TEST_BIN_DIR) + "/../screenshots";
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        Child probe({kProbe, scale, folder});
        std::map<std::string, Shown> shown;  // "<what> <names>"
        while (const auto line = probe.ReadLine(std::chrono::seconds(60))) {
            std::istringstream fields(*line);
            std::string kind, what, names;
            fields >> kind >> what >> names;
            Shown& s = shown[what + " " + names];
            if (kind == "CASE")
                fields >> s.width >> s.height >> s.screenWidth >> s.screenHeight >> s.inside >> s.ends;
            else if (kind == "TEXT")
                std::getline(fields >> std::ws, s.text);
        }
        EXPECT_EQ(probe.Wait(), 0);
        const int screenWidth = scale == std::string("1") ? 1280 : 640;
        const struct {
            const char* what;
            int widest;  // at scale 1
        } windows[] = {{"close", 640}, {"log", 640}, {"rows", 640}};
        for (const auto& w : windows)
            for (const char* names : {"short", "60", "130", "130-unbroken"}) {
                const std::string key = std::string(w.what) + " " + names;
                SCOPED_TRACE(key);
                ASSERT_TRUE(shown.count(key));
                const Shown& s = shown[key];
                EXPECT_EQ(s.screenWidth, screenWidth);
                EXPECT_GT(s.width, 0);
                EXPECT_LE(s.width, std::min(w.widest, s.screenWidth));
                EXPECT_LE(s.height, s.screenHeight);
                EXPECT_TRUE(s.inside) << "the window and its buttons lie on the screen";
                EXPECT_TRUE(s.ends) << "the hours, elapsed time and state show whole: " << s.text;
            }
    }
}

}  // namespace
