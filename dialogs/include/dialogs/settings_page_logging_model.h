#pragma once
// The Logging settings page without its widgets: the session log's level and file.
//
// The list offers "Trace", "Error" and "No logging". A stored warning level (1), which the list
// does not offer, gets an item "Warning" of its own so that saving keeps it unless the user picks
// another level. Any other unlisted level shows as "No logging".
//
// Saving an empty path stores "No logging" whatever is chosen. Any other path is first opened for
// writing, created when missing (0600) and never truncated, narrowed to 0600 when others may read
// it, and closed again; when that fails the save is refused and nothing is written. The program's
// own data folder, which holds the log file by default, is made (0700) when missing (so a new
// user's default path is never refused); no other folder is made.

#include <string>
#include <vector>

#include "dialogs/settings_page_refusal.h"

struct LogLevelItem {
    std::wstring text;
    int level = 0;

    bool operator==(const LogLevelItem&) const = default;
};

struct LoggingPageState {
    std::vector<LogLevelItem> levels;
    std::size_t selected = 0;  // the chosen item of `levels`
    std::wstring path;
};

// The page as the settings leave it.
LoggingPageState LoadLoggingPage();

// Test-opens the path, then stores the level and the path.
PageSaveResult SaveLoggingPage(const LoggingPageState& state);
