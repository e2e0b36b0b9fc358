#pragma once
// The program-wide constant texts.

#include <string>

// "hourGlint": the caption of every message box, the name handed to the local store and the
// connector, and the name of the autostart entry.
const std::wstring& GetAppName();
// "Freshbooks": the provider as the connection choosers show it.
const std::wstring& GetFreshbooksDisplayName();
// "Local Store": the local store's connections as the connection chooser shows them.
const std::wstring& GetOfflineDisplayName();
// "Unexpected error occurred.": logged and shown for a failure of no known kind.
const std::wstring& GetCatchAllErrorText();
