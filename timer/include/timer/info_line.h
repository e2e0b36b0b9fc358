#pragma once
// The timer window's info line and the log-hours countdown, without widgets; both are driven by
// one-second ticks.

#include <string>

namespace timer {

// Colours of the info line, as 0xRRGGBB.
inline constexpr unsigned kInfoRed = 0xFF0000;      // refusals and waits
inline constexpr unsigned kInfoDarkRed = 0xC80000;  // warnings and errors
inline constexpr unsigned kInfoBlue = 0x0000C8;     // success
inline constexpr unsigned kInfoBlack = 0x000000;    // the default line

// A message lives for six ticks: it shows for five, the line is blank for one, and then the
// default line (project, task and state) takes over until the next message.
class InfoLine {
public:
    enum class Show { Message, Blank, Default };

    void Set(const std::wstring& text, unsigned colour) {
        text_ = text;
        colour_ = colour;
        lifetime_ = 6;
    }
    // One second passed: what the line shows now.
    Show Tick();

    const std::wstring& Text() const { return text_; }
    unsigned Colour() const { return colour_; }
    unsigned Lifetime() const { return lifetime_; }

private:
    std::wstring text_;
    unsigned colour_ = kInfoBlack;
    unsigned lifetime_ = 0;
};

// The default line: "project - task (running)", "(paused)" or "(not started)".
std::wstring DefaultInfoText(const std::wstring& project, const std::wstring& task, bool started, bool paused);

// The countdown of the log-hours confirmation: shows the start value, then each lower value down
// to 0, and fires one tick after it showed 0.
class LogCountdown {
public:
    explicit LogCountdown(unsigned seconds) : left_(seconds) {}
    // One second passed: true when the entry is to be logged now; otherwise Left() went down by one.
    bool Tick();
    unsigned Left() const { return left_; }

private:
    unsigned left_;
};

// "Logging automatically in N seconds ..."
std::wstring CountdownText(unsigned seconds);

}  // namespace timer
