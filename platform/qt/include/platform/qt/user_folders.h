#pragma once
// Folders of the running program and of the current user.

#include <filesystem>

namespace platform {

// The full path of the running program; empty when the system does not tell it.
std::filesystem::path ExecutablePath();

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). The home folder is $HOME,
// else the one of the user's passwd entry; with neither, this and UserDataFolder are empty.
std::filesystem::path UserConfigFolder();

// The program's per-user data folder: Quillmere/LedgerWeave under $XDG_DATA_HOME (else
// ~/.local/share). Not made here.
std::filesystem::path UserDataFolder();

}  // namespace platform
