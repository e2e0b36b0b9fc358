#pragma once
// OLE automation dates: a double counting days since 1899-12-30 00:00:00, the fraction being
// the time of day. For negative values the whole part counts days back from 1899-12-30 and the
// fraction still counts forward from the start of that day: -1.25 is 1899-12-29 06:00:00,
// -0.5 is the same moment as 0.5. Calendar times carry whole seconds; converting an OLE date
// rounds to the nearest second (a half second rounds up to the next one).
// Valid calendar range: years 100 to 9999.

#include <ctime>

namespace platform {

struct CalendarTime {
    int year;    // 100 .. 9999
    int month;   // 1 .. 12
    int day;     // 1 .. days of the month
    int hour;    // 0 .. 23
    int minute;  // 0 .. 59
    int second;  // 0 .. 59
};

// True when every field lies in its range (see above), the day included.
bool IsValidCalendarTime(const CalendarTime& time);

// The OLE date of a calendar time; -1.0 when the calendar time is not valid.
double OleDateFromCalendar(const CalendarTime& time);

// The calendar time of an OLE date. False (and `out` all zeros) when the date is not finite
// or lies outside the years 100 to 9999.
bool CalendarFromOleDate(double ole, CalendarTime& out);

// The same as the C library's broken-down time (no day of week or year, tm_isdst 0).
bool TmFromOleDate(double ole, std::tm& out);

// The current local time with whole seconds, as an OLE date.
double OleDateNowLocal();

// Local OLE dates and moments (seconds since 1970-01-01 UTC), through the time zone rules in
// force (TZ, else the system's zone), so that a span between two local times counts the hour
// that a change to or from summer time adds or removes. Whether summer time applies is found
// from the rules; a local time in the hour skipped in spring is read as standard time. An OLE
// date outside the valid range gives 0.
long long UtcSecondsOfLocalOleDate(double ole);
double LocalOleDateOfUtcSeconds(long long seconds);

}  // namespace platform
