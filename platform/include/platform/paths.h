#pragma once
// File-system paths from program text and back. A path on this system is a byte string, UTF-8 by
// convention; the program's text is wide. Every path made from text (settings, typed or chosen
// file names) and every path shown as text goes through these two. std::filesystem::path's own
// wide conversions follow the C library's locale and, in the "C" locale the program runs in,
// throw on the first non-ASCII character, so nothing else builds a path from wide text.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The path named by the text, its characters written as UTF-8.
std::filesystem::path PathFromText(std::wstring_view text);

// The path as text: its bytes read as UTF-8; a byte sequence that is not UTF-8 shows as U+FFFD.
std::wstring PathText(const std::filesystem::path& path);

}  // namespace platform
