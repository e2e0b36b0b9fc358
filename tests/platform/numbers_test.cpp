/*
 * Tests the platform number helpers in narrow (A-suffixed) and wide form: integer formatting,
 * two-decimal formatting, shortest round-trip formatting of doubles, and parsing of a leading
 * integer or number. Fixed tables pin edge cases such as extreme longs, halfway values, negative
 * zero and overflow. Seeded random runs compare tens of thousands of values against the C library.
 * Each table holds ASCII text only, so the wide expectation is the narrow one widened byte by
 * byte.
 */
#include "platform/numbers.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Copies each char into a wchar_t unchanged, which gives the right wide text only for ASCII input,
// as in every table here.
std::wstring Widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// The test main sets a decimal-comma locale; the helpers must not follow it.
TEST(NumbersTest, TheProcessLocaleUsesADecimalComma) {
    // localeconv reports the decimal point of the current C locale; if it is not a comma, the
    // point-only expectations below cannot tell whether a helper followed the locale.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",") << "de_DE.UTF-8 is not installed: the tests below "
                                                          "then show less than they should";
}

TEST(NumbersTest, FormatsIntegers) {
    // LONG_MIN has no positive counterpart in a long, and these expected texts assume a 64-bit
    // long.
    const struct {
        long value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {1234567, "1234567"},
                 {LONG_MAX, "9223372036854775807"}, {LONG_MIN, "-9223372036854775808"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLongA(c.value), c.text);
        EXPECT_EQ(FormatLong(c.value), Widen(c.text));
    }
}

TEST(NumbersTest, FormatsTwoDecimalsWithAPointAndNoGrouping) {
    // -0.001 rounds to zero but keeps its minus sign, 1e21 is written out in full with no
    // exponent, and 99.995 carries into a new digit to give 100.00.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.00"},          {1.5, "1.50"},       {1234567.891, "1234567.89"}, {-0.25, "-0.25"},
        {0.125, "0.12"},        // exactly halfway: to even, as printf does
        {0.375, "0.38"},        {2.675, "2.67"},     // 2.675 is stored a little below
        {-0.001, "-0.00"},      {1e21, "1000000000000000000000.00"},
        {12345.67, "12345.67"}, {99.995, "100.00"},  {1.005, "1.00"},  // stored a little above and below
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFixed2A(c.value), c.text) << c.value;
        EXPECT_EQ(FormatFixed2(c.value), Widen(c.text)) << c.value;
    }
}

// The C library's own "%.2f" in the C locale is the reference for any value.
TEST(NumbersTest, TwoDecimalsMatchPrintfInTheCLocale) {
    // uselocale switches only the calling thread to "C", so snprintf's "%.2f" writes a point; the
    // thread's previous locale is restored and the new one freed afterwards, so later tests still
    // run under the decimal-comma locale.
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = uselocale(c);
    // A fixed seed makes the 100000 values the same on every run.
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> amounts(-1e7, 1e7);
    int mismatches = 0;
    for (int i = 0; i < 100000; ++i) {
        // Odd steps take a raw random amount; even steps round it to three decimals, so the third
        // decimal is often 5 and the value lies near a halfway point, where rounding the decimal
        // text instead of the stored binary value would give a different second decimal.
        const double value = i % 2 ? amounts(random) : std::round(amounts(random) * 1000) / 1000;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.2f", value);
        // Every mismatch is counted, but only the first four are reported, because the fifth
        // increment makes the comparison with 5 false.
        if (FormatFixed2A(value) != expected && ++mismatches < 5)
            ADD_FAILURE() << value << ": " << FormatFixed2A(value) << " instead of " << expected;
    }
    uselocale(previous);
    freelocale(c);
    EXPECT_EQ(mismatches, 0);
}

TEST(NumbersTest, DoublesRoundTripExactly) {
    // -0.0 compares equal to 0.0, so its sign is checked separately with signbit; the list also
    // holds the largest finite double and the smallest denormal.
    const double known[] = {0.0, -0.0, 0.1, 12345.67, 1.0 / 3.0, -2.5e-300, 1.7976931348623157e308,
                            std::numeric_limits<double>::denorm_min(), 123456789012345678.0};
    for (double value : known) {
        EXPECT_EQ(ParseDouble(FormatDouble(value)), value) << FormatDoubleA(value);
        EXPECT_EQ(std::signbit(ParseDoubleA(FormatDoubleA(value))), std::signbit(value));
    }
    // The shortest text that reads back exactly, so a whole value has no point and no trailing
    // zeros.
    EXPECT_EQ(FormatDoubleA(12345.67), "12345.67");
    EXPECT_EQ(FormatDoubleA(0.1), "0.1");
    EXPECT_EQ(FormatDoubleA(100.0), "100");

    std::mt19937_64 random(7);
    int mismatches = 0;
    for (int i = 0; i < 100000; ++i) {
        // Random 64-bit patterns copied into a double reach every exponent, including denormals;
        // NaNs and infinities are skipped because a NaN never compares equal to itself.
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        if (ParseDoubleA(FormatDoubleA(value)) != value && ++mismatches < 5)
            ADD_FAILURE() << FormatDoubleA(value);
    }
    EXPECT_EQ(mismatches, 0);
}

// Leading blanks are skipped, one sign is read, then digits until the first non-digit: "- 3" gives
// 0 because the blank after the sign ends the number, and values out of range clamp to LONG_MAX or
// LONG_MIN.
TEST(NumbersTest, ParsesTheLeadingIntegerLikeAtol) {
    const struct {
        const char* text;
        long value;
    } cases[] = {
        {"42", 42},     {"  -7 hours", -7}, {"+5", 5}, {"12.9", 12}, {"1,5", 1}, {"", 0}, {"abc", 0},
        {"- 3", 0},     {"007", 7},         {"99999999999999999999", LONG_MAX},  {"-99999999999999999999", LONG_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLongA(c.text), c.value) << c.text;
        EXPECT_EQ(ParseLong(Widen(c.text)), c.value) << c.text;
    }
}

// In the C locale "1,5" stops at the comma and gives 1.0, "0x10" is read as hexadecimal 16, and
// "1e400" overflows to HUGE_VAL.
TEST(NumbersTest, ParsesTheLeadingNumberLikeStrtodInTheCLocale) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12345.67", 12345.67}, {"1.50", 1.5}, {" -0.25 h", -0.25}, {"1,5", 1.0}, {"1.5e3", 1500.0},
        {"+.5", 0.5},           {"", 0.0},     {"x1", 0.0},          {"0x10", 16.0}, {"1e400", HUGE_VAL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDoubleA(c.text), c.value) << c.text;
        EXPECT_EQ(ParseDouble(Widen(c.text)), c.value) << c.text;
    }
    EXPECT_TRUE(std::isnan(ParseDoubleA("nan")));
    // The wide parser stops at the first non-ASCII character: a euro sign after the digits ends
    // the number, one before them gives 0, and a no-break space cuts "12 345" to 12.
    EXPECT_EQ(ParseDouble(L"3.5\u20AC"), 3.5);
    EXPECT_EQ(ParseDouble(L"\u20AC3.5"), 0.0);
    EXPECT_EQ(ParseLong(L"12\u00A0345"), 12);
    // The view spans only "2.2", so the parser must stop at the view's length and not read the
    // following '5'.
    EXPECT_EQ(ParseDoubleA(std::string_view("2.25", 3)), 2.2);  // the view's end ends the number
}

}  // namespace
