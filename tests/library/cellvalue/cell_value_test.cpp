/*
 * Checks how CellValue turns numbers, dates and texts into display strings under a CellLocale, and
 * how texts report their length, copy and order. Two hand-built locales set English and German
 * shapes side by side, so each case states both expected strings. One test uses the process locale
 * instead and skips unless it is German. Values that cannot be shown render as empty text, and
 * only text values answer AsString.
 */
#include "cellvalue/cell_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <vector>

namespace {

CellLocale EnglishUs() { return CellLocale{L".", L",", {3}, 2, 1, L"%-m/%-d/%Y"}; }
CellLocale GermanGermany() { return CellLocale{L",", L".", {3}, 2, 1, L"%d.%m.%Y"}; }

struct NumberCase {
    double value;
    const wchar_t* english;
    const wchar_t* german;
};

// Rounding comes before grouping and sign. 999.999 first becomes 1000.00 and only then gains its
// separator as 1,000.00. -0.001 rounds to zero and so shows no minus.
TEST(CellValueTest, NumbersFollowTheGivenLocaleAfterRoundingToTwoDecimals) {
    const NumberCase cases[] = {
        {1234.5, L"1,234.50", L"1.234,50"},
        {1.999, L"2.00", L"2,00"},        // the step to two decimals comes first
        {0.0, L"0.00", L"0,00"},
        {-1234567.891, L"-1,234,567.89", L"-1.234.567,89"},
        {999.999, L"1,000.00", L"1.000,00"},
        {-0.001, L"0.00", L"0,00"},       // no minus sign on a zero text
    };
    for (const NumberCase& c : cases) {
        const CellValue value(c.value);
        EXPECT_EQ(value.ToString(EnglishUs()), c.english) << c.value;
        EXPECT_EQ(value.ToString(GermanGermany()), c.german) << c.value;
    }
}

// Group sizes run leftwards from the decimal mark, and the last size repeats: {3, 2} splits
// 12345678 into 678, 45, 23 and 1. With no fraction digits these halves round up, 2.5 to 3 and
// 99.5 to 100. An empty grouping adds no separators.
TEST(CellValueTest, LocaleNumberShapesApply) {
    CellLocale three = EnglishUs();
    three.fractionDigits = 3;
    EXPECT_EQ(CellValue(2.5).ToString(three), L"2.500");

    CellLocale none = EnglishUs();
    none.fractionDigits = 0;
    EXPECT_EQ(CellValue(2.5).ToString(none), L"3");
    EXPECT_EQ(CellValue(99.5).ToString(none), L"100");

    CellLocale indian = EnglishUs();
    indian.grouping = {3, 2};
    EXPECT_EQ(CellValue(12345678.0).ToString(indian), L"1,23,45,678.00");

    CellLocale ungrouped = EnglishUs();
    ungrouped.grouping.clear();
    EXPECT_EQ(CellValue(12345678.0).ToString(ungrouped), L"12345678.00");

    // negativeOrder 0 to 4 picks parentheses, a leading minus, a leading minus and space, a
    // trailing minus, and a space then a trailing minus.
    const wchar_t* negatives[] = {L"(1.50)", L"-1.50", L"- 1.50", L"1.50-", L"1.50 -"};
    for (int order = 0; order < 5; ++order) {
        CellLocale locale = EnglishUs();
        locale.negativeOrder = order;
        EXPECT_EQ(CellValue(-1.5).ToString(locale), negatives[order]) << order;
    }
}

TEST(CellValueTest, NumbersThatCannotBeShownGiveEmptyText) {
    EXPECT_EQ(CellValue(1e70).ToString(EnglishUs()), L"");  // longer than the display buffer
    EXPECT_EQ(CellValue(1.0 / 0.0).ToString(EnglishUs()), L"");
}

// Dates are day counts from 12/30/1899, and the fraction is a time of day that is dropped. For
// -1.25 the whole-day part -1 gives the day before day 0. A date past the year 9999 renders empty,
// and AsString stays empty because the value is not text.
TEST(CellValueTest, DatesShowTheShortDateWithoutTimeOfDay) {
    struct DateCase {
        double ole;
        const wchar_t* english;
        const wchar_t* german;
    } const cases[] = {
        {0.0, L"12/30/1899", L"30.12.1899"},
        {39877.0, L"3/5/2009", L"05.03.2009"},
        {39877.75, L"3/5/2009", L"05.03.2009"},  // a time of day is not shown
        {-1.25, L"12/29/1899", L"29.12.1899"},
        {3000000.0, L"", L""},                  // after the year 9999
    };
    for (const DateCase& c : cases) {
        const CellValue value(CellDate{c.ole});
        EXPECT_EQ(value.Kind(), CELL_DATE);
        EXPECT_EQ(value.ToString(EnglishUs()), c.english) << c.ole;
        EXPECT_EQ(value.ToString(GermanGermany()), c.german) << c.ole;
        EXPECT_EQ(value.AsString(), L"");
    }
}

TEST(CellValueTest, TextsKeepTheirUnitsAndCopiesAreDeep) {
    const CellValue empty(L"");
    EXPECT_EQ(empty.Kind(), CELL_TEXT);
    EXPECT_EQ(empty.Length(), 2);
    EXPECT_EQ(empty.ToString(EnglishUs()), L"");

    const CellValue text(L"Stra\u00dfe \U0001F600");
    // Length gives two per UTF-16 code unit and counts a terminator: "Straße " is 7 units, the
    // emoji 2, and the terminator 1, so 20 in all.
    EXPECT_EQ(text.Length(), 2 * (7 + 2 + 1));  // the emoji takes two code units
    EXPECT_EQ(text.ToString(GermanGermany()), L"Stra\u00dfe \U0001F600");

    CellValue copy(text);
    CellValue assigned(1.0);
    assigned = copy;
    // Overwriting copy after it was assigned must not change assigned, which shows the text was
    // duplicated. The self-assignment next must leave the text intact.
    copy = CellValue(2.0);
    assigned = assigned;
    EXPECT_EQ(assigned.Kind(), CELL_TEXT);
    EXPECT_EQ(assigned.AsString(), text.AsString());
    EXPECT_EQ(copy.Kind(), CELL_DOUBLE);
    EXPECT_EQ(copy.AsString(), L"");
}

TEST(CellValueTest, OrderFoldsOnlyAsciiLettersThenComparesCodeUnits) {
    struct OrderCase {
        const wchar_t* a;
        const wchar_t* b;
        bool less;
        bool greater;
    } const cases[] = {
        {L"abc", L"ABC", false, false},
        {L"a_", L"aB", true, false},             // '_' (0x5F) is below 'b' (0x62)
        {L"\u00c9", L"\u00e9", true, false},     // letters outside A-Z are not folded
        {L"ab", L"abc", true, false},            // a prefix is the smaller
        {L"", L"a", true, false},
        {L"Z", L"a", false, true},
        {L"\U0001F600", L"\uFFFD", true, false},  // a surrogate unit lies below U+FFFD
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(CellValue(c.a) < CellValue(c.b), c.less) << "a";
        EXPECT_EQ(CellValue(c.b) < CellValue(c.a), c.greater) << "b";
    }

    std::vector<CellValue> values{CellValue(L"beta"), CellValue(L"Alpha"), CellValue(L"ALPHA"), CellValue(L"alpha2")};
    // Alpha and ALPHA compare equal after folding, so stable_sort keeps their input order. alpha2
    // follows them because a prefix is the smaller.
    std::stable_sort(values.begin(), values.end());
    EXPECT_EQ(values[0].AsString(), L"Alpha");
    EXPECT_EQ(values[1].AsString(), L"ALPHA");
    EXPECT_EQ(values[2].AsString(), L"alpha2");
    EXPECT_EQ(values[3].AsString(), L"beta");
}

// ToString without a locale uses the current one. setlocale with a null pointer only reads the
// LC_NUMERIC name, and rfind at position 0 is a prefix test.
TEST(CellValueTest, CurrentLocaleIsTheThreadsLocale) {
    // The test program runs under de_DE.UTF-8 when it is installed.
    if (std::string(std::setlocale(LC_NUMERIC, nullptr)).rfind("de_DE", 0) != 0)
        GTEST_SKIP() << "German locale not installed";
    EXPECT_EQ(CellValue(1234.5).ToString(), L"1.234,50");
    EXPECT_EQ(CellValue(CellDate{39877.0}).ToString(), L"05.03.2009");
}

}  // namespace
