#pragma once
// Whether the program can show windows at all, asked before Qt starts (Qt ends the process
// without a word when it finds no display).

#include <string>
#include <vector>

namespace platform {

// The names of the platforms that Qt can open here (the keys of the platform plugins in Qt's
// plugin folders and in $QT_QPA_PLATFORM_PLUGIN_PATH), in lower case.
std::vector<std::string> InstalledPlatforms();

// True when the Wayland display in $WAYLAND_DISPLAY answers and Qt's Wayland platform is
// installed, when the X display in $DISPLAY answers, or when QT_QPA_PLATFORM names an installed
// platform. Otherwise false, and `why` says what is missing or does not answer. A Wayland socket
// that takes the connection and never answers is given a few seconds.
bool DisplayAvailable(std::string& why);
// The same, with `platforms` (lower case) as the installed ones.
bool DisplayAvailable(std::string& why, const std::vector<std::string>& platforms);

}  // namespace platform
