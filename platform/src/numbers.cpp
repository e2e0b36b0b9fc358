#include "platform/numbers.h"

#include <charconv>
#include <cstdlib>
#include <locale.h>

namespace platform {
namespace {

// The C locale as a locale object, so that parsing never depends on the process locale.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

template <typename... Args>
std::string ToChars(double value, Args... format) {
    char buffer[400];  // the longest fixed text of a double is about 330 characters
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    return std::string(buffer, result.ptr);
}

std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// The text up to its first character outside ASCII, which ends any number anyway.
std::string AsciiPrefix(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text) {
        if (c <= 0 || c >= 0x80)
            break;
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

std::string FormatLongA(long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::wstring FormatLong(long value) {
    return Widen(FormatLongA(value));
}

std::string FormatFixed2A(double value) {
    return ToChars(value, std::chars_format::fixed, 2);
}

std::wstring FormatFixed2(double value) {
    return Widen(FormatFixed2A(value));
}

std::string FormatDoubleA(double value) {
    return ToChars(value);
}

std::wstring FormatDouble(double value) {
    return Widen(FormatDoubleA(value));
}

long ParseLongA(std::string_view text) {
    const std::string s(text);  // zero-terminated for the C library
    return strtol_l(s.c_str(), nullptr, 10, CLocale());
}

long ParseLong(std::wstring_view text) {
    return ParseLongA(AsciiPrefix(text));
}

double ParseDoubleA(std::string_view text) {
    const std::string s(text);
    return strtod_l(s.c_str(), nullptr, CLocale());
}

double ParseDouble(std::wstring_view text) {
    return ParseDoubleA(AsciiPrefix(text));
}

}  // namespace platform
