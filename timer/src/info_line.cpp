#include "timer/info_line.h"

#include "platform/numbers.h"

namespace timer {

InfoLine::Show InfoLine::Tick(std::int64_t now) {
    if (lifetime_ > 1 || (lifetime_ == 1 && !TakesLoaderText(now))) {
        if (lifetime_ > 1)
            --lifetime_;
        return Show::Message;
    }
    if (lifetime_ == 1) {
        lifetime_ = 0;
        text_.clear();
        colour_ = kInfoBlack;
        return Show::Blank;
    }
    defaultDue_ = false;
    return Show::Default;
}

std::wstring DefaultInfoText(const std::wstring& project, const std::wstring& task, bool started, bool paused,
                             bool logging) {
    const wchar_t* state = logging   ? L" (logging...)"
                           : !started ? L" (not started)"
                           : paused   ? L" (paused)"
                                      : L" (running)";
    return project + L" - " + task + state;
}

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
