#include "dialogs/settings_page_logging_model.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/session_log.h"
#include "app/settings.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/private_files.h"

namespace {

// Opens the file for writing as the session log will, creating it (0600) when missing and
// narrowing it when others may read it, and closes it. The program's own data folder, where the
// log lives by default, is made first (0700) when missing.
bool CanWrite(const std::wstring& path) {
    try {
        const std::filesystem::path file = platform::PathFromText(path);
        const std::filesystem::path folder = file.parent_path().lexically_normal();
        if (folder == platform::PathFromText(GetDataPath()).lexically_normal())
            platform::MakePrivateFolder(folder);
        ::close(platform::OpenPrivateFile(file, O_WRONLY | O_CREAT));
        IO::File opened(file.string(), true);
        opened.Close();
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
