#pragma once
// Starting a program with the desktop session: an XDG autostart entry
// <configuration folder>/autostart/<name>.desktop whose Exec line runs the program.

#include <filesystem>
#include <string>

namespace platform {

std::filesystem::path AutostartEntryPath(const std::wstring& name);

// True when the entry exists and can be read.
bool HasAutostartEntry(const std::wstring& name);

// Writes (or replaces) the entry so that it starts the program at `program`, quoted for the
// Exec line. False when the path cannot be put on an Exec line (line breaks) or the file
// cannot be written.
bool WriteAutostartEntry(const std::wstring& name, const std::filesystem::path& program);

// Removes the entry; a missing entry is no error.
void RemoveAutostartEntry(const std::wstring& name);

// The program path as one quoted argument of an Exec line, escaped for the desktop file.
std::string QuoteExecArgument(const std::string& path);

}  // namespace platform
