#include "dialogs/settings_page_logging_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/session_log.h"
#include "app/settings.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace {

// Opens the file for writing as the session log will, creating it when missing, and closes it.
// The program's own data folder, where the log lives by default, is made first when missing.
bool CanWrite(const std::wstring& path) {
    try {
        const std::filesystem::path folder = platform::PathFromText(path).parent_path().lexically_normal();
        if (folder == platform::PathFromText(GetDataPath()).lexically_normal()) {
            std::error_code ignored;
            std::filesystem::create_directories(folder, ignored);
        }
        IO::File file(platform::PathFromText(path).string(), true);
        file.Close();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

LoggingPageState LoadLoggingPage() {
    LoggingPageState state;
    state.levels = {{L"Trace", kLogTrace}, {L"Error", kLogError}, {L"No logging", kLogOff}};
    const int stored = GetLogType();
    if (stored == kLogWarning)
        state.levels.insert(state.levels.begin() + 1, {L"Warning", kLogWarning});
    const auto found = std::find_if(state.levels.begin(), state.levels.end(),
                                    [&](const LogLevelItem& item) { return item.level == stored; });
    state.selected = found != state.levels.end() ? static_cast<std::size_t>(found - state.levels.begin())
                                                 : state.levels.size() - 1;
    state.path = GetLogFilePath();
    return state;
}

PageSaveResult SaveLoggingPage(const LoggingPageState& state) {
    int level = state.levels.at(state.selected).level;
    if (state.path.empty())
        level = kLogOff;
    else if (!CanWrite(state.path))
        return PageRefusal{L"Failed to open '" + state.path + L"' file for write!", platform::BoxIcon::Information};
    SetLogType(level);
    SetLogFilePath(state.path);
    return std::nullopt;
}
