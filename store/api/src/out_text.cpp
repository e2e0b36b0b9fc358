#include "store/api/out_text.h"

#include <algorithm>

#include "platform/numbers.h"
#include "platform/text.h"

namespace stowkeeper {
namespace {

[[noreturn]] void ThrowTooLong(std::size_t maxChars, std::wstring_view what) {
    throw std::wstring(what) + L" is longer than " + platform::FormatLong(static_cast<long>(maxChars)) +
        L" characters.";
}

}  // namespace

void CheckTextLength(std::wstring_view text, std::size_t maxChars, std::wstring_view what) {
    if (text.size() > maxChars)
        ThrowTooLong(maxChars, what);
}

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

void CopyOutText(const std::wstring& text, wchar_t* buffer) {
    if (buffer)
        std::copy(text.c_str(), text.c_str() + text.size() + 1, buffer);
}

std::wstring InText(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

}  // namespace stowkeeper
