/*
 * Converts tracked seconds into the hour texts the timer shows, optionally rounded to a step of
 * minutes read from the settings. It also formats dates and 12-hour times, and fills a notes
 * template whose [[NAME]] variables take the notes and the start and end date and time. GetHours
 * rounds first and then formats as H:MM:SS or as decimal hours.
 */
#include "timer/hours.h"

#include <cwctype>
#include <string_view>

#include "app/settings.h"
#include "platform/numbers.h"

namespace timer {

RoundingRule RoundingRule::FromSettings() {
    return {GetSubmitTimeRoundingON(), GetSubmitTimeRoundDown(), GetSubmitTimeRoundValue()};
}

// A step under one minute, zero included, turns rounding off. Otherwise off-step values go down,
// up, or to the nearest step, with a tie going down. For example, with a 900 s step and 1000 s,
// lower is 900 and upper is 1800, so nearest gives 900. Results below zero become 0.
std::int64_t RoundSeconds(std::int64_t seconds, const RoundingRule& rule) {
    const std::int64_t step = static_cast<std::int64_t>(rule.stepMinutes) * 60;
    if (!rule.on || step < 60)
        return seconds < 0 ? 0 : seconds;
    const std::int64_t remainder = seconds % step;
    if (remainder != 0) {
        const std::int64_t lower = seconds - remainder;
        const std::int64_t upper = seconds + (step - remainder);
        switch (rule.mode) {
        case static_cast<int>(RoundMode::Down):
            seconds = lower;
            break;
        case static_cast<int>(RoundMode::Up):
            seconds = upper;
            break;
        default:
            seconds = (seconds - lower <= upper - seconds) ? lower : upper;
            break;
        }
    }
    return seconds < 0 ? 0 : seconds;
}

namespace {

// Pads to at least two characters; longer values stay whole.
std::wstring TwoDigits(std::int64_t value) {
    std::wstring text = platform::FormatLong(static_cast<long>(value));
    return text.size() < 2 ? L"0" + text : text;
}

}  // namespace

// Hours do not wrap at a day: 90061 s gives 25:01:01.
std::wstring FormatClockText(std::int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    return TwoDigits(seconds / 3600) + L":" + TwoDigits(seconds % 3600 / 60) + L":" + TwoDigits(seconds % 60);
}

// Unlike the clock text, negative seconds are not clamped here.
std::wstring FormatDecimalHours(std::int64_t seconds) {
    return platform::FormatFixed2(static_cast<double>(seconds) / 60.0 / 60.0);
}

std::wstring GetHours(std::int64_t seconds, bool decimal, bool rounding, const RoundingRule& rule) {
    if (rounding)
        seconds = RoundSeconds(seconds, rule);
    return decimal ? FormatDecimalHours(seconds) : FormatClockText(seconds);
}

// Hour 0 reads 12 AM, 12 reads 12 PM and 13 reads 01 PM.
std::wstring FormatTime12(const platform::CalendarTime& time) {
    const int hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
    return TwoDigits(hour12) + L":" + TwoDigits(time.minute) + (time.hour < 12 ? L" AM" : L" PM");
}

std::wstring FormatEntryDate(const platform::CalendarTime& time) {
    std::wstring year = platform::FormatLong(time.year);
    year.insert(0, year.size() < 4 ? 4 - year.size() : 0, L'0');
    return year + L"-" + TwoDigits(time.month) + L"-" + TwoDigits(time.day);
}

namespace {

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    return true;
}

// Matches the whole bracketed variable regardless of case; an unknown variable yields an empty
// string.
std::wstring ValueOf(std::wstring_view variable, const NotesValues& values) {
    const struct {
        std::wstring_view name;
        const std::wstring& value;
    } known[] = {
        {L"[[NOTES]]", values.notes},         {L"[[START_DATE]]", values.startDate},
        {L"[[START_TIME]]", values.startTime}, {L"[[END_DATE]]", values.endDate},
        {L"[[END_TIME]]", values.endTime},
    };
    for (const auto& k : known)
        if (EqualsIgnoringCase(variable, k.name))
            return k.value;
    return {};
}

}  // namespace

// Each [[ up to the next ]] is replaced by its value, which is empty when the variable is unknown.
// A [[ without a closing ]] stops the scan, and the rest is copied unchanged: with notes x, "A
// [[notes]] B [[x" becomes "A x B [[x".
std::wstring FormatNotes(const std::wstring& notesTemplate, const NotesValues& values) {
    std::wstring result;
    result.reserve(notesTemplate.size() + values.notes.size());
    std::size_t pos = 0;
    while (pos < notesTemplate.size()) {
        const std::size_t open = notesTemplate.find(L"[[", pos);
        if (open == std::wstring::npos)
            break;
        const std::size_t close = notesTemplate.find(L"]]", open + 2);
        if (close == std::wstring::npos)
            break;
        result.append(notesTemplate, pos, open - pos);
        result += ValueOf(std::wstring_view(notesTemplate).substr(open, close + 2 - open), values);
        pos = close + 2;
    }
    result.append(notesTemplate, pos < notesTemplate.size() ? pos : notesTemplate.size());
    return result;
}

}  // namespace timer
