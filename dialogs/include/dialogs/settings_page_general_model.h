#pragma once
// The General settings page without its widgets: the values its controls show, the rules that
// enable and clear dependent controls, loading from the settings and saving to them.
//
// Saving validates first (an automatic-login account must be chosen; a checked countdown or
// reminder needs more than 0) and writes nothing when it refuses; otherwise it writes the whole
// set again. The autostart entry is written or removed only when the box differs from what is
// on disk, so an unchanged box leaves the entry (and an older entry) as it is.

#include <map>
#include <string>
#include <vector>

#include "dialogs/settings_page_refusal.h"

// One item of the account list: the placeholder (id 0) or a stored FreshBooks account.
struct AccountChoice {
    long id = 0;
    std::wstring name;

    bool operator==(const AccountChoice&) const = default;
};

// One item of the rounding list.
struct RoundingStep {
    std::wstring text;
    int minutes = 1;
};

// Rounding modes as the settings store them.
enum RoundMode : int { kRoundUp = 0, kRoundDown = 1, kRoundNearest = 2 };

// The controls whose enabled state the rules set.
struct GeneralEnabled {
    bool accountList = true;
    bool countdown = true;
    bool countdownSeconds = true;
    bool autoResume = true;
    bool reminderMinutes = true;
    bool rounding = true;  // the three mode buttons and the step list

    bool operator==(const GeneralEnabled&) const = default;
};

struct GeneralPageState {
    bool startWithLogin = false;
    bool alwaysOnTop = false;
    bool hideOnMinimize = false;
    bool autoLogin = false;             // "Always login with this FreshBooks account ..." is chosen
    std::vector<AccountChoice> accounts;  // the placeholder first, then the stored accounts by name
    std::size_t account = 0;            // the chosen item of `accounts`
    bool checkNewerVersion = false;
    bool warning = false;
    bool countdown = false;
    std::wstring countdownSeconds;      // as the edit holds it
    bool stopOnScreenSaver = false;
    bool autoResume = false;
    bool reminder = false;
    std::wstring reminderMinutes;       // as the edit holds it
    bool resetSelection = false;
    bool rounding = false;
    int roundMode = kRoundDown;
    int roundMinutes = 1;               // the minutes of the chosen rounding step
    bool logOnStartDay = false;
    bool multipleTimers = false;
    bool autoSave = false;
    GeneralEnabled enabled;
};

// The fields a refusal focuses.
enum GeneralField : int { kAccountListField, kCountdownSecondsField, kReminderMinutesField };

// "-- no account selected --".
const std::wstring& NoAccountText();
// "to 1 minute", "to 2 minutes" ... "to 30 minutes".
const std::vector<RoundingStep>& RoundingSteps();

// Applies every enable rule to the state: an unchecked warning clears and disables the
// countdown, an unchecked countdown or reminder sets its edit to "0" and disables it, an
// unchecked screen-saver box clears and disables auto-resume, and the account list and the
// rounding controls follow their boxes (keeping what they show).
void ApplyGeneralRules(GeneralPageState& state);

// The page as the settings leave it, with the given stored accounts (id to name). An automatic
// login whose account is not among them counts as off.
GeneralPageState LoadGeneralPage(const std::map<long, std::wstring>& storedAccounts);

// Validates, then writes every value of the page.
PageSaveResult SaveGeneralPage(const GeneralPageState& state);
