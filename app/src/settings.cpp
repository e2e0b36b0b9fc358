/*
 * Stores the program's settings as named values under one registry key. Each getter returns its
 * default when the value cannot be read, and each setter writes without checking the result. The
 * HG_*_SETTING macros make a getter and setter pair for each name. Path settings default to places
 * derived from the executable folder and the user data folder, and the start-with-system flag
 * lives in autostart entries rather than in the key.
 */
#include "app/settings.h"

#include <cstdint>
#include <filesystem>

#include "app/module_folder.h"
#include "app/texts.h"
#include "platform/paths.h"
#include "platform/qt/autostart.h"
#include "platform/qt/registry.h"
#include "platform/qt/user_folders.h"

namespace {

bool ReadBool(const wchar_t* name, bool fallback) {
    std::uint32_t value = 0;
    // Any read status other than kRegistryOk, such as a missing value, gives the fallback; any
    // nonzero stored number reads as true.
    if (platform::ReadRegistryDword(kSettingsKey, name, value) != platform::kRegistryOk)
        return fallback;
    return value != 0;
}

void WriteBool(const wchar_t* name, bool value) { platform::WriteRegistryDword(kSettingsKey, name, value ? 1 : 0); }

int ReadNumber(const wchar_t* name, int fallback) {
    std::uint32_t value = 0;
    if (platform::ReadRegistryDword(kSettingsKey, name, value) != platform::kRegistryOk)
        return fallback;
    // WriteNumber stores -1 as 4294967295, and this cast turns it back into -1, so negative
    // positions round-trip.
    return static_cast<int>(value);
}

void WriteNumber(const wchar_t* name, int value) {
    platform::WriteRegistryDword(kSettingsKey, name, static_cast<std::uint32_t>(value));
}

std::wstring ReadText(const wchar_t* name, const std::wstring& fallback) {
    std::wstring value;
    if (platform::ReadRegistryString(kSettingsKey, name, value) != platform::kRegistryOk)
        return fallback;
    return value;
}

void WriteText(const wchar_t* name, const std::wstring& value) { platform::WriteRegistryString(kSettingsKey, name, value); }

const std::wstring kOlderAutostartName = L"ledgerWeaveTimer";

}  // namespace

// L## #Name turns the macro's name into a wide string, so HG_BOOL_SETTING(AlwaysOnTop, false)
// reads and writes the value named L"AlwaysOnTop".
#define HG_BOOL_SETTING(Name, Default)                           \
    bool Get##Name() { return ReadBool(L## #Name, Default); }    \
    void Set##Name(bool value) { WriteBool(L## #Name, value); }
#define HG_NUMBER_SETTING(Name, Default)                          \
    int Get##Name() { return ReadNumber(L## #Name, Default); }    \
    void Set##Name(int value) { WriteNumber(L## #Name, value); }
#define HG_TEXT_SETTING(Name, Default)                                   \
    std::wstring Get##Name() { return ReadText(L## #Name, Default); }    \
    void Set##Name(const std::wstring& value) { WriteText(L## #Name, value); }

// Each first argument is also the stored value name, so renaming one here leaves values already
// stored under the old name unread.
HG_BOOL_SETTING(TimerAutoLoginToFreshBooks, false)
HG_TEXT_SETTING(TimerAutoLoginAccountName, L"")
HG_BOOL_SETTING(LogHoursWarningON, true)
HG_BOOL_SETTING(LogHoursCountDownON, true)
HG_NUMBER_SETTING(LogHoursCountDownValue, 10)
HG_BOOL_SETTING(StopTimerIfScreenSaverIsRunning, true)
HG_BOOL_SETTING(AutoResumeAfterScreenSaver, false)
HG_NUMBER_SETTING(RunningReminderOnMinutes, 10)
HG_BOOL_SETTING(ResetProjectTaskAfterResetOrLog, true)
HG_BOOL_SETTING(TimerCheckForNewerVersion, false)
HG_BOOL_SETTING(SubmitTimeRoundingON, false)
HG_NUMBER_SETTING(SubmitTimeRoundValue, 1)
HG_TEXT_SETTING(NotesFormat, L"[[NOTES]]")
HG_BOOL_SETTING(ShowGotoMenu, true)
HG_BOOL_SETTING(AlwaysOnTop, false)
HG_BOOL_SETTING(HideOnMinimize, true)
HG_BOOL_SETTING(HideClientsFilter, false)
HG_BOOL_SETTING(TimerCompactMode, false)
HG_NUMBER_SETTING(TimerRightPos, -1)
HG_NUMBER_SETTING(TimerBottomPos, -1)
HG_BOOL_SETTING(DoSameForAllTimers, false)
HG_TEXT_SETTING(LastCheckedOnlineVersion, L"")
HG_TEXT_SETTING(ExportFolder, L"")
HG_BOOL_SETTING(LogHoursOnStartDay, false)
HG_BOOL_SETTING(RunMultipleTimersAtSameTime, false)
HG_BOOL_SETTING(AutoSaveTimers, true)
HG_NUMBER_SETTING(LogType, 100)

int GetSubmitTimeRoundDown() {
    const int value = ReadNumber(L"SubmitTimeRoundDown", 1);
    // The unsigned cast turns negatives into large values, so only 0, 1 and 2 pass; anything else,
    // such as -1 or 5, reads as 1.
    return static_cast<unsigned>(value) > 2 ? 1 : value;
}

void SetSubmitTimeRoundDown(int value) { WriteNumber(L"SubmitTimeRoundDown", value); }

std::wstring GetLogFilePath() {
    std::wstring path;
    // A stored path is returned as it is, even when empty; otherwise the log is hourGlint.log
    // inside the data path, which may itself come from the DataPath setting.
    if (platform::ReadRegistryString(kSettingsKey, L"LogFilePath", path) == platform::kRegistryOk)
        return path;
    return platform::PathText(platform::PathFromText(GetDataPath()) / "hourGlint.log");
}

void SetLogFilePath(const std::wstring& value) { WriteText(L"LogFilePath", value); }

std::wstring GetBinPath() {
    std::wstring folder = GetModuleFolder();
    // Drops the trailing '/' that GetModuleFolder adds but keeps a lone "/"; an empty module
    // folder stays empty and becomes the fallback.
    if (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    return ReadText(L"BinPath", folder);
}

std::wstring GetDataPath() { return ReadText(L"DataPath", platform::PathText(platform::UserDataFolder())); }

bool GetUseEmbeddedFB() { return ReadBool(L"UseEmbeddedFB", true); }

std::wstring GetInstallPath() { return ReadText(L"InstallPath", L""); }

// Read from the platform autostart entry under the app name, not from the settings key.
bool GetStartWithWindows() { return platform::HasAutostartEntry(GetAppName()); }

void SetStartWithWindows(bool on) {
    if (on) {
        const std::wstring folder = GetBinPath();
        // When no bin folder is known, turning the option on does nothing.
        if (!folder.empty())
            platform::WriteAutostartEntry(GetAppName(), platform::PathFromText(folder) / "hourGlint");
        return;
    }
    // Turning the option off removes the entry under the older name as well as the one under the
    // current name.
    platform::RemoveAutostartEntry(kOlderAutostartName);
    platform::RemoveAutostartEntry(GetAppName());
}
