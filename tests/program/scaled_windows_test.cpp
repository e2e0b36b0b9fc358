// The settings dialog's Logging page and a timer window with long names, on a 1280 x 800 screen
// at scale 1 and on the same screen at scale 2: the "..." button beside the log file has room for
// its whole text, and the timer's info line keeps its state whole at any length of the names,
// giving up the middles of the names instead. Pictures of both go to the build folder's
// screenshots/.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "desktop_session.h"

namespace {

using desktoptest::Child;

const std::string kProbe = std::string(HG_TEST_BIN_DIR) + "/hg_scaled_windows_probe";

struct Line {
    int whole = -1, ends = -1;
    std::string text;
};

TEST(ScaledWindowsTest, TheLogFileButtonShowsItsTextAndTheInfoLineKeepsTheTimersState) {
    const std::string folder = std::string(HG_TEST_BIN_DIR) + "/../screenshots";
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        Child probe({kProbe, scale, folder});
        int textWidth = -1, room = -1;
        std::map<std::string, Line> lines;  // "<names> <state>"
        while (const auto line = probe.ReadLine(std::chrono::seconds(60))) {
            std::istringstream fields(*line);
            std::string kind;
            fields >> kind;
            if (kind == "BUTTON") {
                fields >> textWidth >> room;
                continue;
            }
            std::string names, state;
            fields >> names >> state;
            Line& l = lines[names + " " + state];
            if (kind == "CASE")
                fields >> l.whole >> l.ends;
            else if (kind == "TEXT")
                std::getline(fields >> std::ws, l.text);
        }
        EXPECT_EQ(probe.Wait(), 0) << "no message box";
        EXPECT_GT(textWidth, 0) << "the Logging page shows its \"...\" button";
        EXPECT_LE(textWidth, room) << "the button's text fits inside the button";
        for (const char* names : {"short", "60", "130"})
            for (const char* state : {"not-started", "running", "paused"}) {
                const std::string key = std::string(names) + " " + state;
                SCOPED_TRACE(key);
                ASSERT_TRUE(lines.count(key));
                const Line& l = lines[key];
                EXPECT_EQ(l.whole, 1) << "the line draws its whole text: " << l.text;
                EXPECT_EQ(l.ends, 1) << "project, task and the state whole: " << l.text;
                // Short names show whole; long ones give up their middles, never their ends.
                const bool shortened = l.text.find("\xE2\x80\xA6") != std::string::npos;
                EXPECT_EQ(shortened, std::string(names) != "short") << l.text;
                if (shortened)
                    EXPECT_NE(l.text.find("END - "), std::string::npos) << "the project's end stays: " << l.text;
            }
        EXPECT_EQ(lines["short running"].text, "Website - Design (running)");
    }
}

}  // namespace
