/*
 * Converts calendar date-times to and from OLE dates, which count days from 1899-12-30 as a double
 * whose fraction is the time of day, and converts OLE dates to and from Unix seconds through the C
 * library's local time. Day numbers come from two proleptic Gregorian conversions relative to
 * 1970-01-01. Valid dates run from year 100 to 9999 in whole seconds. Before the epoch, the whole
 * part counts back while the fraction counts forward, and CalendarFromOleDate reads it that way.
 */
#include "platform/oledate.h"

#include <cmath>
#include <ctime>

namespace platform {
namespace {

constexpr long long kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February count as the last months of the previous year, so the leap day falls at
    // the end of the counted year and doy needs no leap test.
    y -= m <= 2;
    // A 400-year era holds 146097 days. For a negative year, subtracting 399 makes the division
    // round down: y = -1 gives era -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months are counted from March as 0, and (153*m+2)/5 gives the days before them. For May, m
    // is 2 and (306+2)/5 is 61, which is March's 31 days plus April's 30.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // This undoes the leap-day count of doe before dividing by 365, which gives the year of the
    // era, 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Adds back the year taken off for January and February.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const long long kOleEpoch = DaysFromCivil(1899, 12, 30);
const long long kFirstDay = DaysFromCivil(100, 1, 1) - kOleEpoch;    // -657434
const long long kLastDay = DaysFromCivil(9999, 12, 31) - kOleEpoch;  // 2958465

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool IsValidCalendarTime(const CalendarTime& t) {
    return t.year >= 100 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

double OleDateFromCalendar(const CalendarTime& t) {
    if (!IsValidCalendarTime(t))
        return -1.0;
    const long long day = DaysFromCivil(t.year, t.month, t.day) - kOleEpoch;
    // For example, 06:00:00 gives 21600 / 86400 = 0.25.
    const double fraction = (t.hour * 3600 + t.minute * 60 + t.second) / double(kSecondsPerDay);
    // Before the epoch the whole part counts back while the fraction still counts forward.
    return day >= 0 ? double(day) + fraction : double(day) - fraction;
}

bool CalendarFromOleDate(double ole, CalendarTime& out) {
    out = CalendarTime{};
    // One day of slack on each side lets times on the first day reach the day check below. For
    // example, 100-01-01 12:00 is -657434.5, which lies below kFirstDay.
    if (!std::isfinite(ole) || ole < double(kFirstDay) - 1.0 || ole > double(kLastDay) + 1.0)
        return false;
    // trunc rounds toward zero, so -1.25 gives day -1 and fraction 0.25, which is 1899-12-29
    // 06:00, just as OleDateFromCalendar wrote it.
    long long day = static_cast<long long>(std::trunc(ole));
    const double fraction = std::fabs(ole - std::trunc(ole));  // exact
    // Round to the nearest second. A value meant as a half second may be stored a hair
    // below it, so anything within the date's own precision of a half second rounds up.
    const double tolerance = (std::nextafter(std::fabs(ole), INFINITY) - std::fabs(ole)) * kSecondsPerDay;
    long long seconds = static_cast<long long>(std::floor(fraction * kSecondsPerDay + 0.5 + tolerance));
    // Rounding can reach a whole day. For example, 23:59:59.6 becomes 00:00:00 of the following
    // day.
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++day;
    }
    if (day < kFirstDay || day > kLastDay)
        return false;
    CivilFromDays(day + kOleEpoch, out.year, out.month, out.day);
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    return true;
}

double OleDateNowLocal() { return LocalOleDateOfUtcSeconds(static_cast<long long>(std::time(nullptr))); }

bool TmFromOleDate(double ole, std::tm& out) {
    out = std::tm{};
    CalendarTime time{};
    if (!CalendarFromOleDate(ole, time))
        return false;
    out.tm_year = time.year - 1900;
    out.tm_mon = time.month - 1;
    out.tm_mday = time.day;
    out.tm_hour = time.hour;
    out.tm_min = time.minute;
    out.tm_sec = time.second;
    return true;
}

long long UtcSecondsOfLocalOleDate(double ole) {
    std::tm tm{};
    // An OLE date outside the valid range gives 0.
    if (!TmFromOleDate(ole, tm))
        return 0;
    // -1 lets mktime decide whether daylight saving time applies at that local time.
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm));
}

double LocalOleDateOfUtcSeconds(long long seconds) {
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&moment, &local);
    // tm_sec can be 60 during a leap second. It is held to 59 because IsValidCalendarTime rejects
    // anything above 59.
    const CalendarTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec};
    return OleDateFromCalendar(t);
}

}  // namespace platform
