/*
 * Runs one info line tick by tick: a message lasts its lifetime in ticks, then the default line
 * alternates with any standing text. Helpers also build the default text and the countdown before
 * automatic logging.
 */
#include "timer/info_line.h"

#include "platform/numbers.h"

namespace timer {

InfoLine::Show InfoLine::Tick(std::int64_t now) {
    // A message on its last tick stays until TakesLoaderText allows it to go.
    if (lifetime_ > 1 || (lifetime_ == 1 && !TakesLoaderText(now))) {
        if (lifetime_ > 1)
            --lifetime_;
        return Show::Message;
    }
    if (lifetime_ == 1) {
        lifetime_ = 0;
        text_.clear();
        colour_ = kInfoBlack;
        turn_ = kTurnTicks;  // after a message the default line comes first
        if (standing_.empty())
            return Show::Blank;
    }
    defaultDue_ = false;
    // turn_ cycles over 2 * kTurnTicks, and the standing text has turns 0 to kTurnTicks - 1.
    standingShown_ = !standing_.empty() && turn_ < kTurnTicks;
    if (!standing_.empty())
        turn_ = (turn_ + 1) % (2 * kTurnTicks);
    return Show::Default;
}

InfoLine::LoaderText InfoLine::ForLoaderText(std::int64_t now, bool progress) const {
    if (!standing_.empty() && progress)
        return LoaderText::Drop;
    return TakesLoaderText(now) ? LoaderText::Show : LoaderText::Later;
}

void InfoLine::Stand(const std::wstring& text, unsigned colour) {
    if (text == standing_ && (text.empty() || colour == standingColour_))
        return;
    if (!standing_.empty() && lifetime_ > 0 && text_ == standing_)
        Clear();
    if (text != standing_) {
        turn_ = 0;
        standingShown_ = false;  // until the next tick gives it its turn
    }
    standing_ = text;
    standingColour_ = colour;
    defaultDue_ = true;
}

void InfoLine::Restand(const std::wstring& text, unsigned colour) {
    // When a message shows the standing text, it keeps showing the new text with its previous
    // lifetime and hold.
    const bool shown = !text.empty() && lifetime_ > 0 && !standing_.empty() && text_ == standing_;
    const unsigned lifetime = lifetime_;
    const std::int64_t heldUntil = heldUntil_;
    Stand(text, colour);
    if (!shown)
        return;
    text_ = text;
    colour_ = colour;
    lifetime_ = lifetime;
    heldUntil_ = heldUntil;
}

std::wstring DefaultInfoText(const std::wstring& project, const std::wstring& task, bool started, bool paused,
                             bool logging) {
    // Logging outranks not started, which outranks paused.
    const wchar_t* state = logging   ? L" (logging...)"
                           : !started ? L" (not started)"
                           : paused   ? L" (paused)"
                                      : L" (running)";
    return project + L" - " + task + state;
}

// Starting from 2, this returns false, false, then true.
bool LogCountdown::Tick() {
    if (left_ == 0)
        return true;
    --left_;
    return false;
}

std::wstring CountdownText(unsigned seconds) {
    return L"Logging automatically in " + platform::FormatLong(static_cast<long>(seconds)) + L" seconds ...";
}

}  // namespace timer
