#pragma once
// Conversions between UTF-8, wide text (UTF-32 wchar_t on Linux) and UTF-16.
// Ill-formed input never passes through unchanged and never stops a conversion: every
// maximal ill-formed subsequence becomes one U+FFFD REPLACEMENT CHARACTER.

#include <string>
#include <string_view>

namespace platform {

inline constexpr wchar_t kReplacementChar = 0xFFFD;

// UTF-8 bytes to wide text.
std::wstring Utf8ToWide(std::string_view utf8);

// Zero-terminated UTF-8 text into `out` (replacing what it held). A null pointer gives an empty text.
void Utf8ToWide(const char* utf8, std::wstring& out);

// Wide text to UTF-8. Values that are not Unicode scalar values (surrogates, above U+10FFFF)
// are written as U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// Wide text to UTF-16 code units: characters above U+FFFF become surrogate pairs.
std::u16string WideToUtf16(std::wstring_view wide);

// UTF-16 code units to wide text: surrogate pairs are joined; a lone surrogate becomes U+FFFD.
std::wstring Utf16ToWide(std::u16string_view utf16);

// The text as it goes to FreshBooks: every character that XML 1.0 cannot carry replaced by a
// space (C0 controls other than tab, line feed and carriage return, surrogates, U+FFFE, U+FFFF
// and values above U+10FFFF). Such characters come in with text pasted from elsewhere; sent as
// they are, they would make the whole request invalid. Whatever compares a text here with
// FreshBooks' copy of it reads it through this too.
std::wstring XmlCarriable(std::wstring text);

}  // namespace platform
