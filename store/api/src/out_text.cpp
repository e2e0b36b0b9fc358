/*
 * Checks wide text against length limits and Unicode rules, and moves text across the API boundary
 * in both directions. Every failed check throws a std::wstring message that starts with the
 * caller's `what` label. CopyOutText writes text out to caller buffers. InText brings caller
 * strings in and refuses invalid code points.
 */
#include "store/api/out_text.h"

#include <algorithm>
#include <cstdint>

#include "platform/numbers.h"
#include "platform/text.h"

namespace stowkeeper {
namespace {

// Builds the shared refusal message from the limit and the caller's label, so every length check
// reports in the same words.
[[noreturn]] void ThrowTooLong(std::size_t maxChars, std::wstring_view what) {
    throw std::wstring(what) + L" is longer than " + platform::FormatLong(static_cast<long>(maxChars)) +
        L" characters.";
}

}  // namespace

void CheckTextLength(std::wstring_view text, std::size_t maxChars, std::wstring_view what) {
    if (text.size() > maxChars)
        ThrowTooLong(maxChars, what);
}

// Measures the text in UTF-16 units, the form the record stores. When the units match the wide
// characters one for one, the plain character message is used. When they differ, the message
// explains why fewer characters fit. Example with one wide character per code point: a limit of
// 256, and 255 ordinary characters plus one emoji, give 257 units against 256 characters, so the
// second message is thrown.
void CheckUtf16Length(std::wstring_view text, std::size_t maxUnits, std::wstring_view what) {
    if (platform::WideToUtf16(text).size() <= maxUnits)
        return;
    // The record keeps UTF-16: the limit is one of characters only while none lies beyond the
    // Basic Multilingual Plane.
    if (platform::WideToUtf16(text).size() == text.size())
        ThrowTooLong(maxUnits, what);
    throw std::wstring(what) + L" is longer than its record holds: " +
        platform::FormatLong(static_cast<long>(maxUnits)) +
        L" UTF-16 units, where a character beyond the Basic Multilingual Plane (such as an emoji) takes two.";
}

// Copies size()+1 wide characters, terminating zero included, so the buffer must hold one more
// than the text length. A null buffer is skipped without error.
void CopyOutText(const std::wstring& text, wchar_t* buffer) {
    if (buffer)
        std::copy(text.c_str(), text.c_str() + text.size() + 1, buffer);
}

void CheckUnicodeText(std::wstring_view text, std::wstring_view what) {
    for (const wchar_t c : text) {
        const auto value = static_cast<std::uint32_t>(c);
        // Lets through every value except the surrogate range and anything above U+10FFFF. A lone
        // surrogate or an out-of-range value stops the scan at that character.
        if ((value < 0xD800 || value > 0xDFFF) && value <= 0x10FFFF)
            continue;
        std::wstring digits;
        // Builds uppercase hex digits from the right, padding to at least four. For example,
        // 0xD800 gives "D800" and 0x110000 gives "110000".
        for (std::uint32_t rest = value; rest != 0 || digits.size() < 4; rest /= 16)
            digits.insert(digits.begin(), L"0123456789ABCDEF"[rest % 16]);
        throw std::wstring(what) + L" is not valid text: it holds U+" + digits + L", which is no Unicode character.";
    }
}

// A null pointer becomes empty text. The copy is validated before it is returned.
std::wstring InText(const wchar_t* text, std::wstring_view what) {
    std::wstring copy = text ? std::wstring(text) : std::wstring();
    CheckUnicodeText(copy, what);
    return copy;
}

}  // namespace stowkeeper
