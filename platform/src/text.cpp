/*
 * Converts text between UTF-8, UTF-16 and wide strings through Unicode scalar values. Each
 * ill-formed sequence or non-scalar value becomes kReplacementChar instead of causing a failure. A
 * wide character is taken as a whole code point, so a surrogate stored in a wide string is
 * replaced, never paired. XmlCarriable turns characters that XML 1.0 cannot carry into spaces.
 */
#include "platform/text.h"

#include <cstring>

namespace platform {
namespace {

bool IsScalarValue(char32_t c) {
    // Surrogates and values above 10FFFF are not scalar values.
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// Decodes one character starting at text[i] and advances i. An ill-formed sequence gives
// U+FFFD and advances past its maximal subpart: the longest prefix that could start a
// well-formed sequence, at least one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80)
        return lead;

    int trail;
    char32_t c;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first trail byte
    // C0 and C1 are not accepted as lead bytes, since they could only start overlong two-byte
    // forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return kReplacementChar;  // a trail byte, C0, C1 or F5..FF
    }

    // Only the first trail byte has a narrowed range, which is reset after it. E0 80 80 stops at
    // the first 80 and gives U+FFFD after using only E0; each 80 then gives its own U+FFFD, three
    // in all.
    for (int k = 0; k < trail; ++k) {
        // A sequence cut off by the end of the text gives one U+FFFD for the bytes read so far.
        if (i >= text.size())
            return kReplacementChar;
        const unsigned char b = byte(i);
        if (b < low || b > high)
            return kReplacementChar;
        low = 0x80;
        high = 0xBF;
        // Each trail byte adds 6 bits. For C3 A9, c starts as 0x03 and becomes (0x03 << 6) | 0x29
        // = 0xE9.
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (!IsScalarValue(c))
        c = kReplacementChar;
    // Values of up to 7, 11, 16 and 21 bits take 1, 2, 3 and 4 bytes.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring out;
    // Each UTF-8 byte gives at most one wide character, so the byte count is an upper bound.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
        out += static_cast<wchar_t>(DecodeUtf8(utf8, i));
    return out;
}

void Utf8ToWide(const char* utf8, std::wstring& out) {
    // A null pointer gives an empty string.
    out = utf8 ? Utf8ToWide(std::string_view(utf8, std::strlen(utf8))) : std::wstring();
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide)
        AppendUtf8(out, static_cast<char32_t>(w));
    return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        char32_t c = static_cast<char32_t>(w);
        if (!IsScalarValue(c))
            c = kReplacementChar;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // For U+1F600, c becomes 0xF600, which gives D800 | 0x3D = D83D and DC00 | 0x200 =
            // DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view utf16) {
    std::wstring out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        // Only a high surrogate directly followed by a low one forms a pair. A lone surrogate of
        // either kind gives U+FFFD, and the next unit is read on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((char32_t(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += kReplacementChar;
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::wstring XmlCarriable(std::wstring text) {
    for (wchar_t& c : text) {
        const auto u = static_cast<char32_t>(c);
        // Below 0x20 only tab, line feed and carriage return pass. Surrogates, FFFE, FFFF and
        // values above 10FFFF are replaced, and since each becomes one space the length stays the
        // same.
        const bool carriable = u < 0x20 ? u == 0x09 || u == 0x0A || u == 0x0D
                                        : u < 0xD800 || (u > 0xDFFF && u < 0xFFFE) || (u >= 0x10000 && u <= 0x10FFFF);
        if (!carriable)
            c = L' ';
    }
    return text;
}

}  // namespace platform
