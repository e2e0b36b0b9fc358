// Finding out before Qt starts whether there is a display to show windows on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop_session.h"
#include "platform/desktop/display_check.h"

namespace {

// Sets the display variables for the life of the object.
class DisplayEnvironment {
public:
    DisplayEnvironment(const char* display, const char* wayland) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        if (display)
            setenv("DISPLAY", display, 1);
        if (wayland)
            setenv("WAYLAND_DISPLAY", wayland, 1);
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
    const struct {
        const char* what;
        const char* display;
        const char* wayland;
        bool available;
        const char* why;
    } cases[] = {
        {"nothing named", nullptr, nullptr, false, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display nobody serves", ":1999", nullptr, false, "the X display :1999 does not answer"},
        {"a live X server", desktop.Display().c_str(), nullptr, true, ""},
        {"a Wayland display", nullptr, "wayland-0", true, ""},
    };
    for (const auto& c : cases) {
        DisplayEnvironment environment(c.display, c.wayland);
        std::string why;
        EXPECT_EQ(platform::DisplayAvailable(why), c.available) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

}  // namespace
