#pragma once
// Durations as the timer window shows and logs them, and the notes template, without widgets.
// Every number is written without the process locale: hours go to the service as "1.50",
// never "1,50", and times read "09:05 PM" whatever the user's language.

#include <cstdint>
#include <string>

#include "platform/oledate.h"

namespace timer {

enum class RoundMode : int { Up = 0, Down = 1, Nearest = 2 };

// How a logged duration is rounded (settings SubmitTimeRoundingON, SubmitTimeRoundDown,
// SubmitTimeRoundValue). A step under one minute means no rounding.
struct RoundingRule {
    bool on = false;
    int mode = 1;         // RoundMode; any value other than 0 and 1 rounds to the nearest step
    int stepMinutes = 1;

    static RoundingRule FromSettings();
};

// The seconds rounded by the rule: up, down, or to the nearer step (a tie goes down); never
// below 0.
std::int64_t RoundSeconds(std::int64_t seconds, const RoundingRule& rule);

// "HH:MM:SS"; the hours grow beyond two digits when needed ("100:00:00").
std::wstring FormatClockText(std::int64_t seconds);
// Decimal hours with two decimals, e.g. "1.50".
std::wstring FormatDecimalHours(std::int64_t seconds);

// The duration text of the window: clock text or decimal hours, rounded by the rule when
// `rounding` is set.
std::wstring GetHours(std::int64_t seconds, bool decimal, bool rounding, const RoundingRule& rule);

// "%I:%M %p" in the C locale: "09:05 PM", "12:00 AM".
std::wstring FormatTime12(const platform::CalendarTime& time);
// "%04d-%02d-%02d": the date of a time entry.
std::wstring FormatEntryDate(const platform::CalendarTime& time);

// The values of the notes template's variables.
struct NotesValues {
    std::wstring notes;      // [[NOTES]]
    std::wstring startDate;  // [[START_DATE]]
    std::wstring startTime;  // [[START_TIME]]
    std::wstring endDate;    // [[END_DATE]]
    std::wstring endTime;    // [[END_TIME]]
};

// Expands the template in one pass into a new text: each "[[NAME]]" (name compared ignoring
// case) becomes its value, an unknown one becomes empty, and a "[[" without a later "]]" stays
// as it is with the rest of the template. Values are never scanned again, so notes holding
// "[[NOTES]]" come out as written.
std::wstring FormatNotes(const std::wstring& notesTemplate, const NotesValues& values);

}  // namespace timer
