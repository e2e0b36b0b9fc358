#pragma once
// Whether the program can show windows at all, asked before Qt starts (Qt ends the process
// without a word when it finds no display).

#include <string>

namespace platform {

// True when the Wayland display in $WAYLAND_DISPLAY or the X display in $DISPLAY answers, or
// when QT_QPA_PLATFORM chooses a platform of its own. Otherwise false, and `why` says what is
// missing or does not answer. A Wayland socket that takes the connection and never answers is
// given a few seconds.
bool DisplayAvailable(std::string& why);

}  // namespace platform
