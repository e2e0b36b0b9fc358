// Finding out before Qt starts whether there is a display to show windows on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop_session.h"
#include "platform/desktop/display_check.h"
#include "testsupport/temp_dir.h"
#include "wayland_stand_in.h"

namespace {

// Sets the display variables for the life of the object.
class DisplayEnvironment {
public:
    DisplayEnvironment(const char* display, const char* wayland, const char* runtime = nullptr) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        if (display)
            setenv("DISPLAY", display, 1);
        if (wayland)
            setenv("WAYLAND_DISPLAY", wayland, 1);
        if (runtime)
            setenv("XDG_RUNTIME_DIR", runtime, 1);
    }
    ~DisplayEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DisplayCheckTest, ADisplayMustBeNamedAndAnswer) {
    desktoptest::DesktopSession desktop;
    ASSERT_EQ(desktop.Failure(), "");
    // A runtime folder with a socket that answers as a compositor does and one that takes the
    // connection and never answers.
    testsupport::TempDir runtime("hg-wl");
    const std::string folder = runtime.path().string();
    desktoptest::WaylandStandIn answering(folder + "/wayland-1", desktoptest::WaylandStandIn::Kind::Answers);
    desktoptest::WaylandStandIn silent(folder + "/wayland-silent", desktoptest::WaylandStandIn::Kind::Silent);
    ASSERT_EQ(answering.Failure(), "");
    ASSERT_EQ(silent.Failure(), "");
    const std::string answeringPath = folder + "/wayland-1";
    const std::string missingPath = folder + "/wayland-9";
    const struct {
        const char* what;
        const char* display;
        const char* wayland;
        const char* runtime;
        bool available;
        std::string why;
    } cases[] = {
        {"nothing named", nullptr, nullptr, nullptr, false, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display nobody serves", ":1999", nullptr, nullptr, false, "the X display :1999 does not answer"},
        {"a live X server", desktop.Display().c_str(), nullptr, nullptr, true, ""},
        {"a Wayland display that answers", nullptr, "wayland-1", folder.c_str(), true, ""},
        {"a Wayland display named by its path", nullptr, answeringPath.c_str(), nullptr, true, ""},
        {"a Wayland socket that is not there", nullptr, "wayland-9", folder.c_str(), false,
         "the Wayland display wayland-9 cannot be reached at " + missingPath},
        {"a Wayland socket that never answers", nullptr, "wayland-silent", folder.c_str(), false,
         "the Wayland display wayland-silent does not answer"},
        {"a Wayland name without a runtime folder", nullptr, "wayland-1", nullptr, false,
         "the Wayland display wayland-1 cannot be found: XDG_RUNTIME_DIR is not set"},
        {"a missing Wayland socket beside a live X server", desktop.Display().c_str(), "wayland-9", folder.c_str(),
         true, ""},
        {"neither display answers", ":1999", "wayland-9", folder.c_str(), false,
         "the Wayland display wayland-9 cannot be reached at " + missingPath +
             "; the X display :1999 does not answer"},
    };
    for (const auto& c : cases) {
        DisplayEnvironment environment(c.display, c.wayland, c.runtime);
        std::string why;
        EXPECT_EQ(platform::DisplayAvailable(why), c.available) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    EXPECT_EQ(answering.Connections(), 2);
    EXPECT_EQ(silent.Connections(), 1);
}

}  // namespace
