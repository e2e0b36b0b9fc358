#pragma once
// Texts that the library hands across its boundary, kept within the sizes the caller's buffers
// and the stored records allow.

#include <cstddef>
#include <string>
#include <string_view>

namespace stowkeeper {

// Throws std::wstring "<what> is longer than <max> characters." when text has more characters.
void CheckTextLength(std::wstring_view text, std::size_t maxChars, std::wstring_view what);

// Throws the same message when the text takes more than maxUnits UTF-16 code units.
void CheckUtf16Length(std::wstring_view text, std::size_t maxUnits, std::wstring_view what);

// Copies the text with its terminating zero into the caller's buffer (checked beforehand).
void CopyOutText(const std::wstring& text, wchar_t* buffer);

// Throws std::wstring "<what> is not valid text: ..." when the text holds a value that is no
// Unicode character: a surrogate (a lone half of a UTF-16 pair) or one beyond U+10FFFF.
void CheckUnicodeText(std::wstring_view text, std::wstring_view what);

// A caller's text as a library string, checked as above; null reads as empty.
std::wstring InText(const wchar_t* text, std::wstring_view what);

}  // namespace stowkeeper
