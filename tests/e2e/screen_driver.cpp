/*
 * Implements ScreenDriver by running xdotool as a child process inside the desktop session's
 * environment, so every command reaches that session's X server. Queries such as window searches
 * and geometry go through Lines, which gathers the command's output. Actions such as moves, clicks
 * and keys go through Run, which records a test failure on a nonzero exit, and most actions then
 * pause so the program can react. The window waits poll searches through WaitUntil until the
 * deadline.
 */
#include "screen_driver.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>

namespace e2etest {

using desktoptest::Child;

void ScreenDriver::Pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

std::vector<std::string> ScreenDriver::Lines(const std::vector<std::string>& argv) {
    // The desktop's environment points xdotool at the private X server, not the user's own
    // display.
    Child child(argv, desktop_.Environment());
    std::vector<std::string> lines;
    // The loop stops at the first 10 s read that yields no line; blank lines are skipped so each
    // element is one window id or one output line.
    while (auto line = child.ReadLine(std::chrono::seconds(10)))
        if (!line->empty())
            lines.push_back(*line);
    // The exit status is not checked here, so a search that matches nothing just returns an empty
    // list.
    child.Wait(std::chrono::seconds(10));
    return lines;
}

void ScreenDriver::Run(const std::vector<std::string>& argv) {
    const int code = desktop_.Run(argv);
    // EXPECT rather than ASSERT: the test goes on, and the message names the tool and subcommand,
    // e.g. "xdotool windowmove".
    EXPECT_EQ(code, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "");
}

std::vector<std::string> ScreenDriver::WindowsNamed(const std::string& pattern) {
    return Lines({"xdotool", "search", "--onlyvisible", "--name", pattern});
}

std::vector<std::string> ScreenDriver::ProgramWindows() {
    return Lines({"xdotool", "search", "--onlyvisible", "--classname", "hourGlint"});
}

std::optional<std::string> ScreenDriver::WaitForWindow(const std::string& pattern, std::chrono::seconds limit) {
    std::optional<std::string> found;
    WaitUntil(
        [&] {
            const auto windows = WindowsNamed(pattern);
            // When several windows match, the last id xdotool listed is kept.
            if (!windows.empty())
                found = windows.back();
            return found.has_value();
        },
        limit);
    return found;
}

bool ScreenDriver::WaitForNoWindow(const std::string& pattern, std::chrono::seconds limit) {
    return WaitUntil([&] { return WindowsNamed(pattern).empty(); }, limit);
}

std::optional<Geometry> ScreenDriver::GeometryOf(const std::string& window) {
    Geometry g;
    int seen = 0;
    // --shell prints lines such as "WIDTH=440"; atoi of the text after '=' gives width 440.
    for (const std::string& line : Lines({"xdotool", "getwindowgeometry", "--shell", window})) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X")
            g.x = value, ++seen;
        else if (name == "Y")
            g.y = value, ++seen;
        else if (name == "WIDTH")
            g.width = value, ++seen;
        else if (name == "HEIGHT")
            g.height = value, ++seen;
    }
    // Fewer than four recognised lines, for example when the window has vanished, yields no
    // geometry rather than zeros.
    if (seen != 4)
        return std::nullopt;
    return g;
}

void ScreenDriver::Move(const std::string& window, int x, int y) {
    Run({"xdotool", "windowmove", "--sync", window, std::to_string(x), std::to_string(y)});
}

void ScreenDriver::Focus(const std::string& window) {
    // The --sync makes xdotool wait until the focus has actually moved, so keys typed next go to
    // this window.
    Run({"xdotool", "windowraise", window, "windowfocus", "--sync", window});
}

void ScreenDriver::Click(const std::string& window, int x, int y, int button) {
    Run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
         std::to_string(button)});
    Pause(std::chrono::milliseconds(300));
}

void ScreenDriver::ClickAt(int x, int y, int button) {
    Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
    Pause(std::chrono::milliseconds(300));
}

void ScreenDriver::Key(const std::vector<std::string>& keys) {
    // The 120 ms gap between keys lets each key press be handled before the next arrives.
    std::vector<std::string> argv{"xdotool", "key", "--delay", "120"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Run(argv);
    Pause(std::chrono::milliseconds(300));
}

void ScreenDriver::Type(const std::string& text) {
    Run({"xdotool", "type", "--delay", "40", text});
    Pause(std::chrono::milliseconds(200));
}

void ScreenDriver::Shot(const std::string& name) {
    // The start is fixed on the first call, so the logged times count from the process's first
    // screenshot.
    static const auto begin = std::chrono::steady_clock::now();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::cerr << "screenshot " << name << " at " << seconds << " s\n";
    desktop_.Screenshot(desktoptest::ScreenshotFolder() + "/e2e_" + shotPrefix_ + name + ".png");
}

}  // namespace e2etest
