// Finding out before Qt starts whether there is a display to show windows on.
#include <gtest/gtest.h>

#include <algorithm>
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
    // Saves all four variables and unsets them, then sets only those given as non-null, so a null
    // argument means the variable is absent for the case rather than inherited.
    DisplayEnvironment(const char* display, const char* wayland, const char* runtime = nullptr, const char* qpa = nullptr) {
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
        if (qpa)
            setenv("QT_QPA_PLATFORM", qpa, 1);
    }
    // Puts each saved value back and unsets those that were absent, so later cases and tests see
    // the environment as it was.
    ~DisplayEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // nullopt marks a variable that was not set, unlike one set to an empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DisplayCheckTest, ADisplayMustBeNamedAndAnswerAndQtMustHaveItsPlatform) {
    // The private X server gives the live-display cases a display that answers.
    desktoptest::DesktopSession desktop;
    ASSERT_EQ(desktop.Failure(), "");
    // A runtime folder with a socket that answers as a compositor does and one that takes the
    // connection and never answers.
    testsupport::TempDir runtime("hg-wl");
    const std::string folder = runtime.path().string();
    // A bare name such as wayland-1 is looked up in XDG_RUNTIME_DIR, so both sockets go in the
    // runtime folder.
    desktoptest::WaylandStandIn answering(folder + "/wayland-1", desktoptest::WaylandStandIn::Kind::Answers);
    desktoptest::WaylandStandIn silent(folder + "/wayland-silent", desktoptest::WaylandStandIn::Kind::Silent);
    ASSERT_EQ(answering.Failure(), "");
    ASSERT_EQ(silent.Failure(), "");
    // The full paths serve the case that names the socket by its path and the expected reasons
    // where a socket is missing.
    const std::string answeringPath = folder + "/wayland-1";
    const std::string missingPath = folder + "/wayland-9";
    const std::vector<std::string> withWayland{"xcb", "offscreen", "wayland"}, withoutWayland{"xcb", "offscreen"};
    // The pointer stays valid because `desktop` lives for the whole test and is never restarted.
    const char* const x = desktop.Display().c_str();
    // When both displays fail, the reasons are joined by "; " with Wayland's first; a
    // QT_QPA_PLATFORM value may carry options after ':' and several names split by ';', one
    // installed name being enough.
    const struct {
        const char* what;
        const char* display;
        const char* wayland;
        const char* runtime;
        const char* qpa;
        // The platform list is given per case, so the answer does not depend on which Qt plugins
        // this machine has.
        const std::vector<std::string>& platforms;
        bool available;
        std::string why;
    } cases[] = {
        {"nothing named", nullptr, nullptr, nullptr, nullptr, withWayland, false,
         "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display nobody serves", ":1999", nullptr, nullptr, nullptr, withWayland, false,
         "the X display :1999 does not answer"},
        {"a live X server", x, nullptr, nullptr, nullptr, withWayland, true, ""},
        {"a Wayland display that answers", nullptr, "wayland-1", folder.c_str(), nullptr, withWayland, true, ""},
        {"a Wayland display named by its path", nullptr, answeringPath.c_str(), nullptr, nullptr, withWayland, true, ""},
        {"a Wayland display that answers, without Qt's Wayland platform", nullptr, "wayland-1", folder.c_str(), nullptr,
         withoutWayland, false, "the Wayland display wayland-1 answers, but Qt's Wayland platform is not installed"},
        {"the same beside a live X server", x, "wayland-1", folder.c_str(), nullptr, withoutWayland, true, ""},
        {"a Wayland socket that is not there", nullptr, "wayland-9", folder.c_str(), nullptr, withWayland, false,
         "the Wayland display wayland-9 cannot be reached at " + missingPath},
        {"a Wayland socket that never answers", nullptr, "wayland-silent", folder.c_str(), nullptr, withWayland, false,
         "the Wayland display wayland-silent does not answer"},
        {"a Wayland name without a runtime folder", nullptr, "wayland-1", nullptr, nullptr, withWayland, false,
         "the Wayland display wayland-1 cannot be found: XDG_RUNTIME_DIR is not set"},
        {"a missing Wayland socket beside a live X server", x, "wayland-9", folder.c_str(), nullptr, withWayland, true,
         ""},
        {"neither display answers", ":1999", "wayland-9", folder.c_str(), nullptr, withWayland, false,
         "the Wayland display wayland-9 cannot be reached at " + missingPath + "; the X display :1999 does not answer"},
        {"QT_QPA_PLATFORM naming an installed platform, with its options", nullptr, nullptr, nullptr,
         "offscreen:configfile=screen.json", withoutWayland, true, ""},
        {"QT_QPA_PLATFORM naming a platform that is not installed", x, nullptr, nullptr, "wayland", withoutWayland, false,
         "no platform named in QT_QPA_PLATFORM (wayland) is installed"},
        {"QT_QPA_PLATFORM naming one installed platform among others", nullptr, nullptr, nullptr, "nosuch;xcb",
         withoutWayland, true, ""},
    };
    for (const auto& c : cases) {
        // Each case gets its own environment, restored at the end of the iteration.
        DisplayEnvironment environment(c.display, c.wayland, c.runtime, c.qpa);
        std::string why;
        EXPECT_EQ(platform::DisplayAvailable(why, c.platforms), c.available) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    // Four cases reach wayland-1: by name, by path, without Qt's Wayland platform, and beside the
    // live X server, each connecting once; the silent socket is reached by its one case.
    EXPECT_EQ(answering.Connections(), 4);
    EXPECT_EQ(silent.Connections(), 1);
}

// The platforms are found as Qt finds them, in its own plugin folders.
TEST(DisplayCheckTest, TheInstalledPlatformsAreThoseOfQtsPluginFolders) {
    // Only xcb and offscreen must be among them; other platforms may also be listed.
    const std::vector<std::string> platforms = platform::InstalledPlatforms();
    for (const char* name : {"xcb", "offscreen"})
        EXPECT_NE(std::find(platforms.begin(), platforms.end(), name), platforms.end()) << name;
}

}  // namespace
