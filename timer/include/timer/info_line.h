#pragma once
// The timer window's info line and the log-hours countdown, without widgets; both are driven by
// one-second ticks.

#include <cstdint>
#include <string>

namespace timer {

// Colours of the info line, as 0xRRGGBB.
inline constexpr unsigned kInfoRed = 0xFF0000;      // refusals and waits
inline constexpr unsigned kInfoDarkRed = 0xC80000;  // warnings and errors
inline constexpr unsigned kInfoBlue = 0x0000C8;     // success
inline constexpr unsigned kInfoBlack = 0x000000;    // the default line

// A message lives for six ticks: it shows for five, the line is blank for one, and then the
// default line (project, task and state) takes over until the next message.
//
// A message that tells how a log was settled is held: the list loader's progress texts do not
// replace it for kHeldSeconds of the clock (UTC seconds, the window's clock), or until the user's
// next command in the window. Any other message set in the window replaces it as always.
//
// A line can stand (the choices that the lists lost): until it is taken away it takes turns with
// the default line, kTurnTicks each (the default line first after a message, the standing line
// first when it changes), with no blank tick before it, and the loader's progress texts are
// dropped instead of shown; messages and the loader's failures show over it for their time as
// always.
class InfoLine {
public:
    enum class Show { Message, Blank, Default };
    // What becomes of a text of the list loader.
    enum class LoaderText { Show, Later, Drop };
    static constexpr std::int64_t kHeldSeconds = 5;
    static constexpr unsigned kTurnTicks = 3;

    void Set(const std::wstring& text, unsigned colour) {
        text_ = text;
        colour_ = colour;
        lifetime_ = 6;
        heldUntil_ = 0;
        defaultDue_ = true;
    }
    // Set, and held from `now` on.
    void SetHeld(const std::wstring& text, unsigned colour, std::int64_t now) {
        Set(text, colour);
        heldUntil_ = now + kHeldSeconds;
    }
    // True when a loader's text may take the line at `now`.
    bool TakesLoaderText(std::int64_t now) const { return heldUntil_ == 0 || now >= heldUntil_; }
    // What becomes of a loader's text at `now`; `progress`: it tells how far the loader got, it
    // is not a failure.
    LoaderText ForLoaderText(std::int64_t now, bool progress) const;
    // The line that stands from now on in place of the default line; empty: none. When the line
    // that stood is shown as a message now, it goes at once: the default line is due.
    void Stand(const std::wstring& text, unsigned colour);
    // As Stand; but where the line that stood shows as a message now, the message tells `text`
    // instead for the time it has left (with no line left to stand, it goes as with Stand).
    void Restand(const std::wstring& text, unsigned colour);
    const std::wstring& StandingText() const { return standing_; }
    // The standing line has its turn: it is shown where the default line would be.
    bool StandingShown() const { return !standing_.empty() && standingShown_; }
    unsigned StandingColour() const { return standingColour_; }
    // The message goes at once: the default line is due.
    void Clear() {
        text_.clear();
        colour_ = kInfoBlack;
        lifetime_ = 0;
        heldUntil_ = 0;
        defaultDue_ = true;
    }
    // A message is on the line (or the blank tick after it).
    bool ShowsMessage() const { return lifetime_ > 0; }
    // The user gave a command in the window: a held message gives way.
    void Release() { heldUntil_ = 0; }
    // One second passed: what the line shows now. A held message shows on until its time is up.
    Show Tick(std::int64_t now = 0);

    const std::wstring& Text() const { return text_; }
    unsigned Colour() const { return colour_; }
    // True once the line has nothing left to change by itself: no message, no standing line that
    // takes turns, and the default line drawn since the last message. Until then the line needs
    // its ticks.
    bool Settled() const { return lifetime_ == 0 && !defaultDue_ && standing_.empty(); }

private:
    std::wstring text_;
    unsigned colour_ = kInfoBlack;
    unsigned lifetime_ = 0;
    std::int64_t heldUntil_ = 0;
    bool defaultDue_ = true;
    std::wstring standing_;
    unsigned standingColour_ = kInfoBlack;
    unsigned turn_ = 0;  // ticks into the two turns of the standing and the default line
    bool standingShown_ = false;
};

// The default line: "project - task (running)", "(paused)" or "(not started)"; "(logging...)"
// while a log of the timer is under way.
std::wstring DefaultInfoText(const std::wstring& project, const std::wstring& task, bool started, bool paused,
                             bool logging = false);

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
