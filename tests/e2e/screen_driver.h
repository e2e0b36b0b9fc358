#pragma once
// Drives a private desktop the way a person does: finds windows by their title, clicks at places
// inside them, types and presses keys, all through xdotool on the desktop's X server. Every wait
// is bounded; a wait that runs out answers "nothing" and the caller says what it waited for.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop_session.h"

namespace e2etest {

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class ScreenDriver {
public:
    // `shotPrefix` goes before the name of every screenshot ("e2e_" and the prefix).
    explicit ScreenDriver(desktoptest::DesktopSession& desktop, std::string shotPrefix = {})
        : desktop_(desktop), shotPrefix_(std::move(shotPrefix)) {}

    // The visible windows whose title matches `pattern` (a regular expression, as xdotool takes it).
    std::vector<std::string> WindowsNamed(const std::string& pattern);
    // The visible windows of the program (its X class name).
    std::vector<std::string> ProgramWindows();
    // Waits for a visible window with a matching title; its id, or none.
    std::optional<std::string> WaitForWindow(const std::string& pattern,
                                             std::chrono::seconds limit = std::chrono::seconds(30));
    // Waits until no visible window has a matching title.
    bool WaitForNoWindow(const std::string& pattern, std::chrono::seconds limit = std::chrono::seconds(30));
    std::optional<Geometry> GeometryOf(const std::string& window);

    // Moves the window to the given place on the screen (without a window manager nothing else
    // places it).
    void Move(const std::string& window, int x, int y);
    // Gives the window the keyboard focus.
    void Focus(const std::string& window);
    // A click with the left button (or `button`) at a place inside the window.
    void Click(const std::string& window, int x, int y, int button = 1);
    // A click at a place on the screen.
    void ClickAt(int x, int y, int button = 1);
    void Key(const std::vector<std::string>& keys);
    void Type(const std::string& text);

    // Saves the whole screen as <build>/screenshots/e2e_<prefix><name>.png.
    void Shot(const std::string& name);

    // Waits until `condition` holds, checking every 200 ms; whether it came to hold in time.
    template <typename Condition>
    static bool WaitUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            Pause(std::chrono::milliseconds(200));
        }
        return true;
    }
    static void Pause(std::chrono::milliseconds time);

private:
    std::vector<std::string> Lines(const std::vector<std::string>& argv);
    void Run(const std::vector<std::string>& argv);

    desktoptest::DesktopSession& desktop_;
    std::string shotPrefix_;
};

}  // namespace e2etest
