/*
 * Keeps a per-user autostart entry: a desktop entry file named after `name` in the autostart
 * folder of the user's configuration folder. Writing makes that folder when needed and replaces
 * the whole file. Presence is judged by opening the file, and removal ignores every error. The
 * program path is quoted for the Exec line.
 */
#include "platform/qt/autostart.h"

#include <fstream>
#include <system_error>

#include "platform/qt/user_folders.h"
#include "platform/text.h"

namespace platform {

std::filesystem::path AutostartEntryPath(const std::wstring& name) {
    return UserConfigFolder() / "autostart" / (WideToUtf8(name) + ".desktop");
}

bool HasAutostartEntry(const std::wstring& name) {
    std::ifstream in(AutostartEntryPath(name));
    // True only when the file opens for reading, so an unreadable file counts as absent.
    return in.good();
}

// For example, /opt/a"b becomes "/opt/a\\"b" and /opt/50% becomes "/opt/50%%".
std::string QuoteExecArgument(const std::string& path) {
    // Inside a quoted argument ", `, $ and \ take a backslash; the desktop file's own string
    // escaping then doubles every backslash, and % is written as %% (no field code).
    std::string quoted;
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        else if (c == '%')
            quoted += '%';
        // Each character follows its prefix; a backslash thus ends up as four.
        quoted += c;
    }
    return '"' + quoted + '"';
}

bool WriteAutostartEntry(const std::wstring& name, const std::filesystem::path& program) {
    const std::string path = program.string();
    // A line break would end the Exec line early and add lines to the entry, so such a path is
    // refused before any file is touched.
    if (path.find_first_of("\r\n") != std::string::npos)
        return false;
    const auto file = AutostartEntryPath(name);
    std::error_code error;
    // The error is not checked here: if the folder is missing, the stream fails to open and the
    // call returns false.
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << WideToUtf8(name) << "\n"
        << "Exec=" << QuoteExecArgument(path) << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    out.flush();
    return out.good();
}

void RemoveAutostartEntry(const std::wstring& name) {
    std::error_code error;
    std::filesystem::remove(AutostartEntryPath(name), error);
}

}  // namespace platform
