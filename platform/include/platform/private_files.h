#pragma once
// Folders and files that only their user may read: folders 0700, files 0600, owned by the user
// who runs the program. Failures are thrown as std::wstring messages that name the path.
//
// Self-contained: needs nothing but the standard library and the system.

#include <filesystem>
#include <string>

namespace platform {

// The user's home folder: $HOME when it names an absolute path, else the home folder of the
// user's passwd entry; empty when neither gives one.
std::filesystem::path UserHomeFolder();

// The user's home folder, or a thrown message when there is none (no shared fallback).
std::filesystem::path RequireUserHomeFolder();

// An absolute path from the environment variable, else `below` under the user's home folder
// (XDG_DATA_HOME with ".local/share", XDG_CONFIG_HOME with ".config" and so on).
std::filesystem::path UserBaseFolder(const char* variable, const char* below);

// Makes the folder and its missing parents (each made 0700). The folder itself must be a folder
// owned by the user; when others may use it, it is narrowed to 0700.
void MakePrivateFolder(const std::filesystem::path& folder);

// Checks an existing file: a regular file owned by the user. When others may read or write it,
// it is narrowed to 0600 and the result is true.
bool KeepFilePrivate(const std::filesystem::path& file);

// Opens the file with `flags` (O_CREAT makes it 0600), refuses one not owned by the user and
// narrows a wider one to 0600. Returns the descriptor (close-on-exec).
int OpenPrivateFile(const std::filesystem::path& file, int flags);

}  // namespace platform
