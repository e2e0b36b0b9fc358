#pragma once
// Per-user settings kept as named values under a key, the way the program has always addressed
// them: a key "Software\<organisation>\<application>[\<group>...]" names the INI file
// <organisation>/<application>.conf in the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config), where Qt keeps an application's settings on Linux (so the local store library,
// which reads them through Qt, finds the same values), and the group inside it. Numbers are stored as 32-bit values, texts as texts of any
// length. Every call opens the file, does its work and writes the file back at once, so the
// functions keep no state and may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Result codes: 0 on success.
inline constexpr long kRegistryOk = 0;
inline constexpr long kRegistryNotFound = 2;       // no such value, or it is not of the asked kind
inline constexpr long kRegistryBadKey = 161;       // the key is not "Software\org\app[\...]"
inline constexpr long kRegistryWriteFailed = 1021; // the file could not be written

// The INI file behind a key; empty when the key is not of the form above.
std::filesystem::path RegistryFileOf(const std::wstring& subKey);

long WriteRegistryString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text);
// Reads the whole text, whatever its length; `out` is left as it was on failure.
long ReadRegistryString(const std::wstring& subKey, const std::wstring& valueName, std::wstring& out);

long WriteRegistryDword(const std::wstring& subKey, const std::wstring& valueName, std::uint32_t value);
// Sets `out` to 0 first. A stored number outside the 32-bit range, or a text that is no number,
// does not read.
long ReadRegistryDword(const std::wstring& subKey, const std::wstring& valueName, std::uint32_t& out);

// Removes the value; does not make the file or the group. A missing value gives kRegistryNotFound.
long DeleteRegistryValue(const std::wstring& valueName, const std::wstring& subKey);

}  // namespace platform
