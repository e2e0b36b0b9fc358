#pragma once
// What a settings page's save gives back when it refuses its input: the message to show (the
// application's name as caption) with its icon, and the control the user should correct. A page
// that refuses has written nothing of its own.

#include <optional>
#include <string>

#include "platform/qt/message_box.h"

struct PageRefusal {
    std::wstring message;
    platform::BoxIcon icon = platform::BoxIcon::Information;
    int field = -1;  // the page's own field number of the control to focus; -1 for none

    bool operator==(const PageRefusal&) const = default;
};

// No value: the page's settings were written.
using PageSaveResult = std::optional<PageRefusal>;
