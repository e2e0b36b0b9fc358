#include "platform/desktop/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

bool DisplayAvailable(std::string& why) {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("QT_QPA_PLATFORM") || set("WAYLAND_DISPLAY"))
        return true;
    if (!set("DISPLAY")) {
        why = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reached)
        why = std::string("the X display ") + std::getenv("DISPLAY") + " does not answer";
    return reached;
}

}  // namespace platform
