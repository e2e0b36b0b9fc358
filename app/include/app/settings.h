#pragma once
// The program's per-user settings: one named value each under the settings key. Nothing is
// cached: every getter reads the stored value when it is called (the value's default when it is
// missing or unreadable), every setter writes at once. No getter or setter reports a failure.

#include <string>

// The key of every value below.
inline const std::wstring kSettingsKey = L"Software\\Quillmere\\LedgerWeave\\Settings";

#define HG_BOOL_SETTING(Name) \
    bool Get##Name();         \
    void Set##Name(bool value);
#define HG_NUMBER_SETTING(Name) \
    int Get##Name();            \
    void Set##Name(int value);
#define HG_TEXT_SETTING(Name) \
    std::wstring Get##Name(); \
    void Set##Name(const std::wstring& value);

HG_BOOL_SETTING(TimerAutoLoginToFreshBooks)     // false
HG_TEXT_SETTING(TimerAutoLoginAccountName)      // ""
HG_BOOL_SETTING(LogHoursWarningON)              // true
HG_BOOL_SETTING(LogHoursCountDownON)            // true
HG_NUMBER_SETTING(LogHoursCountDownValue)       // 10 seconds
HG_BOOL_SETTING(StopTimerIfScreenSaverIsRunning)  // true
HG_BOOL_SETTING(AutoResumeAfterScreenSaver)     // false
HG_NUMBER_SETTING(RunningReminderOnMinutes)     // 10, 0 = off
HG_BOOL_SETTING(ResetProjectTaskAfterResetOrLog)  // true
HG_BOOL_SETTING(TimerCheckForNewerVersion)      // false
HG_BOOL_SETTING(SubmitTimeRoundingON)           // false
HG_NUMBER_SETTING(SubmitTimeRoundDown)          // 1; 0 up, 1 down, 2 nearest; a stored value above 2 reads as 1
HG_NUMBER_SETTING(SubmitTimeRoundValue)         // 1 minute
HG_TEXT_SETTING(NotesFormat)                    // "[[NOTES]]"
HG_BOOL_SETTING(ShowGotoMenu)                   // true
HG_BOOL_SETTING(AlwaysOnTop)                    // false
HG_BOOL_SETTING(HideOnMinimize)                 // true
HG_BOOL_SETTING(HideClientsFilter)              // false
HG_BOOL_SETTING(TimerCompactMode)               // false
HG_NUMBER_SETTING(TimerRightPos)                // -1 = none
HG_NUMBER_SETTING(TimerBottomPos)               // -1 = none
HG_BOOL_SETTING(DoSameForAllTimers)             // false
HG_TEXT_SETTING(LastCheckedOnlineVersion)       // ""
HG_BOOL_SETTING(LogHoursOnStartDay)             // false
HG_BOOL_SETTING(RunMultipleTimersAtSameTime)    // false
HG_BOOL_SETTING(AutoSaveTimers)                 // true
HG_NUMBER_SETTING(LogType)                      // 100: 0 trace, 1 warning, 2 error, 100 off
HG_TEXT_SETTING(LogFilePath)                    // GetDataPath() + "/hourGlint.log"
HG_TEXT_SETTING(ExportFolder)                   // "": the folder the last export was written to

#undef HG_BOOL_SETTING
#undef HG_NUMBER_SETTING
#undef HG_TEXT_SETTING

// Values the program reads but never writes.
std::wstring GetBinPath();    // the program's folder unless stored
std::wstring GetDataPath();   // the per-user data folder unless stored
bool GetUseEmbeddedFB();      // true
std::wstring GetInstallPath();  // "" unless stored: folder of the Blinksale connector

// Starting with the desktop session: the autostart entry named GetAppName() that runs
// GetBinPath() + "/hourGlint". Switching it off also removes the entry of the older name
// "ledgerWeaveTimer"; switching it on with an empty BinPath writes nothing.
bool GetStartWithWindows();
void SetStartWithWindows(bool on);
