/*
 * Tests the date text reading of the offline stream. ParseDateText accepts ISO dates, with an
 * optional time, and the short date of the process's regional settings, and reports success
 * through its return value. IsIsoDay accepts only existing days written exactly as four, two and
 * two digits.
 */
#include "date_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/oledate.h"

namespace {

using quillmere::ledgerWeave::Freshbooks::detail::IsIsoDay;
using quillmere::ledgerWeave::Freshbooks::detail::ParseDateText;

// Converts calendar parts to an OLE date for the expected values.
double Day(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return platform::OleDateFromCalendar({year, month, day, hour, minute, second});
}

TEST(OfflineDateTextTest, ReadsIsoDatesAndTheShortDateOfTheRegionalSettings) {
    // The test program runs under de_DE.UTF-8, whose short date is day.month.year.
    const bool german = std::string(std::setlocale(LC_TIME, nullptr)).rfind("de_DE", 0) == 0;
    struct Case {
        const wchar_t* text;
        bool parses;
        double ole;
    } const cases[] = {
        {L"2009-03-05", true, Day(2009, 3, 5)},
        {L"2009-03-05 13:45", true, Day(2009, 3, 5, 13, 45)},
        {L"2009-03-05T13:45:30", true, Day(2009, 3, 5, 13, 45, 30)},
        {L" 2009-3-5 ", true, Day(2009, 3, 5)},
        {L"2009-02-30", false, 0},
        {L"2009-03-05 25:00", false, 0},
        {L"2009-03", false, 0},
        {L"someday", false, 0},
        {L"", false, 0},
    };
    for (const Case& c : cases) {
        // A sentinel value. In failing cases the output is not checked at all.
        double ole = -7.0;
        // The text's length is streamed so that a failing case can be identified.
        EXPECT_EQ(ParseDateText(c.text, ole), c.parses) << std::wstring(c.text).size();
        if (c.parses) {
            EXPECT_DOUBLE_EQ(ole, c.ole);
        }
    }
    // The day.month.year cases run only when LC_TIME names a de_DE locale; elsewhere they are
    // skipped.
    if (german) {
        double ole = 0;
        ASSERT_TRUE(ParseDateText(L"05.03.2009", ole));
        EXPECT_DOUBLE_EQ(ole, Day(2009, 3, 5));
        ASSERT_TRUE(ParseDateText(L"5.3.09", ole));
        EXPECT_DOUBLE_EQ(ole, Day(2009, 3, 5));
        // Month 13 does not exist, so parsing fails.
        EXPECT_FALSE(ParseDateText(L"13.13.2009", ole));
    }
}

TEST(OfflineDateTextTest, EntryDatesAreExactlyYearMonthDay) {
    EXPECT_TRUE(IsIsoDay(L"2009-03-05"));
    EXPECT_TRUE(IsIsoDay(L"2008-02-29"));
    // 2009-02-29 fails because 2009 is not a leap year, while 2008-02-29 passed above.
    // Single-digit parts, trailing spaces and other separators are also refused.
    for (const wchar_t* text : {L"2009-3-05", L"2009-02-29", L"05.03.2009", L"2009-03-05 ", L"", L"2009/03/05"})
        EXPECT_FALSE(IsIsoDay(text)) << std::wstring(text).size();
}

}  // namespace
