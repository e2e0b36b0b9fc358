/*
 * Tests the platform converters between UTF-8, UTF-16 and std::wstring. Ill-formed input becomes
 * U+FFFD and decoding continues after it. Valid text must come back unchanged. Utf8ToWide has two
 * forms: one returns a string, the other takes a zero-terminated pointer and fills an output
 * string. The same UTF-8 table drives decoding and, where it holds no replacement character,
 * encoding back.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

using platform::Utf16ToWide;
using platform::Utf8ToWide;
using platform::WideToUtf16;
using platform::WideToUtf8;

// One row serves both directions: utf8 is the input for decoding and the expected output for
// encoding.
struct Utf8Case {
    const char* what;
    std::string utf8;
    std::wstring wide;
};

// Each maximal ill-formed subsequence gives one U+FFFD; decoding goes on after it.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", L""},
    {"ASCII", "Hours 1.50", L"Hours 1.50"},
    {"two-byte", "Gr\xC3\xBC\xC3\x9F" "e", L"Gr\u00FC\u00DFe"},
    {"three-byte", "\xE2\x82\xAC 5", L"\u20AC 5"},
    {"four-byte", "a\xF0\x9F\x98\x80z", L"a\U0001F600z"},
    {"highest code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
    {"lone trail byte", "a\x80z", L"a\uFFFDz"},
    {"invalid lead bytes", "\xC0\xC1\xF5\xFF", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
    {"overlong three-byte", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"truncated four-byte then ASCII", "\xF0\x9F\x98" "A", L"\uFFFD" L"A"},
    {"truncated at the end", "ok\xE2\x82", L"ok\uFFFD"},
    {"lead byte followed by lead byte", "\xC3\xC3\xA9", L"\uFFFD\u00E9"},
};

TEST(Utf8ToWideTest, DecodesEachCase) {
    for (const auto& c : kUtf8Cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.what;
        // The output is pre-filled, so the check shows it is replaced, not appended to.
        std::wstring out = L"previous content";
        Utf8ToWide(c.utf8.c_str(), out);
        EXPECT_EQ(out, c.wide) << c.what << " (zero-terminated form replaces the output)";
    }
}

TEST(Utf8ToWideTest, NullPointerGivesEmptyText) {
    std::wstring out = L"previous content";
    // A null pointer is accepted and leaves an empty output.
    Utf8ToWide(nullptr, out);
    EXPECT_EQ(out, L"");
}

TEST(WideToUtf8Test, EncodesValidTextBackAndReplacesNonCharacters) {
    for (const auto& c : kUtf8Cases) {
        // Rows whose decoding holds a replacement character are skipped, because the original
        // bytes cannot be recovered from it.
        if (c.wide.find(platform::kReplacementChar) == std::wstring::npos) {
            EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.what;
        }
    }
    // Both surrogates and a value above 0x10FFFF each become the UTF-8 encoding of U+FFFD, and the
    // letters around them are kept.
    const std::wstring bad{L'a', wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000), L'z'};
    EXPECT_EQ(WideToUtf8(bad), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

struct Utf16Case {
    const char* what;
    std::wstring wide;
    std::u16string utf16;
};

// Code points above U+FFFF become a surrogate pair, while U+FFFF itself stays a single unit.
const Utf16Case kUtf16Cases[] = {
    {"empty", L"", u""},
    {"BMP", L"T\u00E4sk \u20AC", u"T\u00E4sk \u20AC"},
    {"first supplementary", L"\U00010000", {char16_t(0xD800), char16_t(0xDC00)}},
    {"emoji between letters", L"a\U0001F600b", {u'a', char16_t(0xD83D), char16_t(0xDE00), u'b'}},
    {"last code point", L"\U0010FFFF", {char16_t(0xDBFF), char16_t(0xDFFF)}},
    {"highest BMP", L"\uFFFF", {char16_t(0xFFFF)}},
};

TEST(Utf16Test, ConvertsBothWays) {
    for (const auto& c : kUtf16Cases) {
        EXPECT_EQ(WideToUtf16(c.wide), c.utf16) << c.what;
        EXPECT_EQ(Utf16ToWide(c.utf16), c.wide) << c.what;
    }
}

TEST(Utf16Test, LoneSurrogatesBecomeReplacementCharacters) {
    // A surrogate with no partner yields one U+FFFD; with two highs before a low, the first high
    // is lone and the second pairs with the low.
    const struct {
        const char* what;
        std::u16string utf16;
        std::wstring wide;
    } cases[] = {
        {"high at the end", {u'a', char16_t(0xD83D)}, L"a\uFFFD"},
        {"low alone", {char16_t(0xDE00), u'b'}, L"\uFFFD" L"b"},
        {"high before a letter", {char16_t(0xD83D), u'x'}, L"\uFFFDx"},
        {"two highs then low", {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, L"\uFFFD\U0001F600"},
        {"reversed pair", {char16_t(0xDE00), char16_t(0xD83D)}, L"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16ToWide(c.utf16), c.wide) << c.what;

    // A lone surrogate and a value beyond U+10FFFF in wide text each give one U+FFFD unit.
    const std::wstring bad{wchar_t(0xDC00), wchar_t(0x110000)};
    EXPECT_EQ(WideToUtf16(bad), (std::u16string{char16_t(0xFFFD), char16_t(0xFFFD)}));
}

}  // namespace
