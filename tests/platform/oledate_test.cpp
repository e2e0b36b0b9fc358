/*
 * Tests conversion between OLE dates (days counted from 1899-12-30, with the time of day as a
 * fraction) and CalendarTime, in both directions. Conversion to calendar time rounds to the
 * nearest second and accepts only 100-01-01 through 9999-12-31. On failure every field is zeroed;
 * the opposite direction returns -1.0 for an impossible calendar time. Tables pin exact dates,
 * rounding carries and refusals, a loop round-trips every day of the range, and OleDateNowLocal is
 * checked against localtime_r.
 */
#include "platform/oledate.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

namespace platform {

// For the assertions (found by argument-dependent lookup).
bool operator==(const CalendarTime& a, const CalendarTime& b) {
    // All six fields must match; no other field takes part in the comparison.
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

std::ostream& operator<<(std::ostream& os, const CalendarTime& t) {
    char text[64];
    // Zero-padded text so that failure messages show dates such as 1899-12-29 00:00:01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return os << text;
}

}  // namespace platform

namespace {

using platform::CalendarFromOleDate;
using platform::CalendarTime;
using platform::OleDateFromCalendar;

// One second as a fraction of a day; sums built from it are not exact in binary, and the rounding
// to whole seconds absorbs that error.
constexpr double kSecond = 1.0 / 86400.0;

// Dates that convert exactly both ways.
const struct {
    // Each value is a whole number or a quarter or half, which is exact in binary, so equality can
    // hold both ways; for example 45351.75 is 2024-02-29 at 0.75 × 24 = 18:00.
    double ole;
    CalendarTime time;
} kExactCases[] = {
    {0.0, {1899, 12, 30, 0, 0, 0}},
    {1.0, {1899, 12, 31, 0, 0, 0}},
    {2.5, {1900, 1, 1, 12, 0, 0}},
    {60.0, {1900, 2, 28, 0, 0, 0}},  // 1900 is not a leap year
    {61.0, {1900, 3, 1, 0, 0, 0}},
    {36585.0, {2000, 2, 29, 0, 0, 0}},
    {45351.75, {2024, 2, 29, 18, 0, 0}},
    {73110.0, {2100, 3, 1, 0, 0, 0}},
    {2958465.0, {9999, 12, 31, 0, 0, 0}},
    // Before the epoch the fraction counts forward from the start of the day.
    {-1.0, {1899, 12, 29, 0, 0, 0}},
    {-1.25, {1899, 12, 29, 6, 0, 0}},
    {-1.75, {1899, 12, 29, 18, 0, 0}},
    {-36522.25, {1800, 1, 1, 6, 0, 0}},
    {-109512.5, {1600, 2, 29, 12, 0, 0}},
    {-657434.0, {100, 1, 1, 0, 0, 0}},
};

TEST(OleDateTest, ConvertsKnownDatesBothWays) {
    for (const auto& c : kExactCases) {
        CalendarTime t{};
        EXPECT_TRUE(CalendarFromOleDate(c.ole, t)) << c.ole;
        EXPECT_EQ(t, c.time) << c.ole;
        // Exact equality: the calendar-to-OLE direction must add no rounding error.
        EXPECT_EQ(OleDateFromCalendar(c.time), c.ole) << c.time;
    }
}

TEST(OleDateTest, RoundsToTheNearestSecond) {
    const struct {
        const char* what;
        double ole;
        CalendarTime time;
    } cases[] = {
        {"just under half a second", 45351.0 + 0.499 * kSecond, {2024, 2, 29, 0, 0, 0}},
        {"half a second", 45351.0 + 0.5 * kSecond, {2024, 2, 29, 0, 0, 1}},
        {"10:20:30.5", 45351.0 + (10 * 3600 + 20 * 60 + 30.5) * kSecond, {2024, 2, 29, 10, 20, 31}},
        {"last half second of a day", 45351.0 + 86399.5 * kSecond, {2024, 3, 1, 0, 0, 0}},
        {"last half second of the year", 45658.0 - 0.5 * kSecond, {2025, 1, 1, 0, 0, 0}},
        {"half a second after midnight, negative", -1.0 - 0.5 * kSecond, {1899, 12, 29, 0, 0, 1}},
        {"last half second of a negative day", -1.0 - 86399.5 * kSecond, {1899, 12, 30, 0, 0, 0}},
        {"late in 9999", 2958465.0 + 86399.4 * kSecond, {9999, 12, 31, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        CalendarTime t{};
        EXPECT_TRUE(CalendarFromOleDate(c.ole, t)) << c.what;
        EXPECT_EQ(t, c.time) << c.what;
    }
}

TEST(OleDateTest, RefusesWhatLiesOutsideTheCalendar) {
    // 2958466 is past the last day; 86399.5 s into 9999-12-31 rounds into year 10000; -657435 and
    // -657435.5 lie before 100-01-01.
    const double badDates[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY,
                               2958466.0,  // 10000-01-01
                               2958465.0 + 86399.5 * kSecond, -657435.0, -657434.5 - 1.0, 1e300};
    for (double ole : badDates) {
        // Every field is pre-filled with 1, so the check below proves a refusal zeroes them all.
        CalendarTime t{1, 1, 1, 1, 1, 1};
        EXPECT_FALSE(CalendarFromOleDate(ole, t)) << ole;
        EXPECT_EQ(t, (CalendarTime{0, 0, 0, 0, 0, 0})) << ole;
    }

    // Feb 29 in the non-leap years 1900 and 2023, April 31, month 13 and 0, day 0, years 99 and
    // 10000, hour 24, minute 60, second 60 and a negative hour.
    const CalendarTime badTimes[] = {
        {1900, 2, 29, 0, 0, 0}, {2023, 2, 29, 0, 0, 0}, {2024, 4, 31, 0, 0, 0}, {2024, 13, 1, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0},  {2024, 1, 0, 0, 0, 0},  {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60}, {2024, 1, 1, -1, 0, 0},
    };
    for (const auto& t : badTimes)
        EXPECT_EQ(OleDateFromCalendar(t), -1.0) << t;
}

// Every day of the range at a time of day that moves through all hours, minutes and seconds.
TEST(OleDateTest, CalendarTimesRoundTripAcrossTheWholeRange) {
    int failures = 0;
    long step = 0;
    // From 100-01-01 (-657434) to 9999-12-31 (2958465), about 3.6 million days.
    for (double day = -657434.0; day <= 2958465.0; day += 1.0, ++step) {
        // 7919 shares no factor with 86400 (2^7 · 3^3 · 5^2), so over 86400 steps the product
        // modulo 86400 hits every second of the day once; step 1 gives 7919 s, i.e. 02:11:59.
        const double seconds = double((step * 7919) % 86400);
        // On negative days the fraction is subtracted, since it counts forward from the day's
        // start.
        const double ole = day >= 0 ? day + seconds / 86400.0 : day - seconds / 86400.0;
        CalendarTime t{};
        if (!CalendarFromOleDate(ole, t) || OleDateFromCalendar(t) != ole ||
            t.hour * 3600 + t.minute * 60 + t.second != seconds) {
            if (++failures < 5)
                ADD_FAILURE() << "ole " << ole << " gives " << t;
        }
    }
    EXPECT_EQ(failures, 0);
}

// Noon on each day from -2 to 3 must fall one calendar day after the previous one: -1 is Dec 29, 0
// is Dec 30, 1 is Dec 31, and 2 gives 31 % 31 + 1 = 1, Jan 1.
TEST(OleDateTest, ConsecutiveDaysAcrossTheEpochAreOneCalendarDayApart) {
    CalendarTime previous{};
    // Midnight of day -3, 1899-12-27; only its day field is used.
    ASSERT_TRUE(CalendarFromOleDate(-3.0, previous));
    for (double day = -2.0; day <= 3.0; day += 1.0) {
        CalendarTime t{};
        ASSERT_TRUE(CalendarFromOleDate(day + (day < 0 ? -0.5 : 0.5), t));
        EXPECT_EQ(t.hour, 12);
        EXPECT_EQ(t.day, previous.day % 31 + 1) << day;
        previous = t;
    }
}

TEST(OleDateTest, NowIsTheLocalTimeInWholeSeconds) {
    // The clock may tick during the call, so every second between the two readings is tried.
    const std::time_t before = std::time(nullptr);
    const double now = platform::OleDateNowLocal();
    const std::time_t after = std::time(nullptr);
    CalendarTime t{};
    ASSERT_TRUE(CalendarFromOleDate(now, t));
    // Round-tripping unchanged shows that the value holds whole seconds.
    EXPECT_EQ(OleDateFromCalendar(t), now);  // whole seconds

    std::tm local{};
    bool matched = false;
    for (std::time_t moment = before; moment <= after && !matched; ++moment) {
        localtime_r(&moment, &local);
        matched = t == CalendarTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour,        local.tm_min,     local.tm_sec};
    }
    EXPECT_TRUE(matched) << t;
}

}  // namespace
