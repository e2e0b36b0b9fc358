/*
 * Converts between the stored general settings and the plain GeneralPageState that the page shows,
 * with no widgets involved. LoadGeneralPage reads each setting, builds the sorted account list and
 * runs ApplyGeneralRules, so that dependent values and enabled flags agree. The page reruns those
 * rules after clicks. SaveGeneralPage first checks the chosen account and the two counts and
 * returns a refusal that names the field. Only when all checks pass does it store every setting.
 */
#include "dialogs/settings_page_general_model.h"

#include <QString>

#include <algorithm>
#include <climits>

#include "app/settings.h"
#include "platform/numbers.h"

namespace {

// The edits take digits only; anything beyond the range of a setting reads as its largest value.
int ReadCount(const std::wstring& text) { return static_cast<int>(std::min<long>(platform::ParseLong(text), INT_MAX)); }

// The map yields accounts in id order. The stable sort then orders them by name, ignoring case,
// and keeps accounts with equal names in id order. Example: {1:"beta", 2:"Alpha"} becomes
// ["Alpha", "beta"], and the id-0 placeholder is then put at index 0.
std::vector<AccountChoice> AccountItems(const std::map<long, std::wstring>& storedAccounts) {
    std::vector<AccountChoice> accounts;
    for (const auto& [id, name] : storedAccounts)
        accounts.push_back({id, name});
    std::stable_sort(accounts.begin(), accounts.end(), [](const AccountChoice& a, const AccountChoice& b) {
        return QString::fromStdWString(a.name).compare(QString::fromStdWString(b.name), Qt::CaseInsensitive) < 0;
    });
    accounts.insert(accounts.begin(), {0, NoAccountText()});
    return accounts;
}

// The stored account is matched by name, not by id, and the first equal name wins. If no name
// matches, the index stays at 0.
void LoadAutoLogin(GeneralPageState& state) {
    state.autoLogin = false;
    state.account = 0;
    if (!GetTimerAutoLoginToFreshBooks())
        return;
    const std::wstring name = GetTimerAutoLoginAccountName();
    const auto found = std::find_if(state.accounts.begin(), state.accounts.end(),
                                    [&](const AccountChoice& item) { return item.name == name; });
    if (found != state.accounts.end())
        state.account = static_cast<std::size_t>(found - state.accounts.begin());
    // Index 0 holds the id-0 placeholder, so a stored account that no longer exists turns
    // auto-login off even when the setting is on.
    state.autoLogin = state.accounts[state.account].id != 0;
}

// With rounding off, the state gets Down and 1 minute, the same values that SaveGeneralPage writes
// when rounding is off.
void LoadRounding(GeneralPageState& state) {
    state.rounding = GetSubmitTimeRoundingON();
    state.roundMode = kRoundDown;
    state.roundMinutes = 1;
    if (!state.rounding)
        return;
    const int mode = GetSubmitTimeRoundDown();
    // Any stored mode other than Nearest or Up reads as Down.
    state.roundMode = mode == kRoundNearest ? kRoundNearest : mode == kRoundUp ? kRoundUp : kRoundDown;
    const int minutes = GetSubmitTimeRoundValue();
    // Stored minutes that match no step leave the default of 1. For example, 45 gives 1.
    for (const RoundingStep& step : RoundingSteps())
        if (step.minutes == minutes)
            state.roundMinutes = minutes;
}

// A box enables the control that depends on it; unticked, it also resets the control's value.
template <class T>
void Depend(bool box, bool& enabled, T& value, const T& reset) {
    // The order of calls in ApplyGeneralRules matters because a reset value here can be the gating
    // box of the next Depend call.
    enabled = box;
    if (!box)
        value = reset;
}

}  // namespace

// The function-local static is built once and shared by reference.
const std::wstring& NoAccountText() {
    static const std::wstring text = L"-- no account selected --";
    return text;
}

// The list holds 30 steps, for 1 to 30 minutes in order, and only the first uses the singular
// "minute".
const std::vector<RoundingStep>& RoundingSteps() {
    static const std::vector<RoundingStep> steps = [] {
        std::vector<RoundingStep> list{{L"to 1 minute", 1}};
        for (int minutes = 2; minutes <= 30; ++minutes)
            list.push_back({L"to " + platform::FormatLong(minutes) + L" minutes", minutes});
        return list;
    }();
    return steps;
}

void ApplyGeneralRules(GeneralPageState& state) {
    GeneralEnabled& enabled = state.enabled;
    // The account list is only disabled when auto-login is off, and its selection is kept.
    enabled.accountList = state.autoLogin;
    // The countdown is resolved from the warning first, and the seconds are then resolved from the
    // updated countdown. So unticking the warning clears both at once: countdown becomes false,
    // and the seconds become "0" and are disabled.
    Depend(state.warning, enabled.countdown, state.countdown, false);
    Depend(state.countdown, enabled.countdownSeconds, state.countdownSeconds, std::wstring(L"0"));
    Depend(state.stopOnScreenSaver, enabled.autoResume, state.autoResume, false);
    // A reminder that is switched off gets "0" minutes. On a later load, 0 minutes reads as
    // reminder off.
    Depend(state.reminder, enabled.reminderMinutes, state.reminderMinutes, std::wstring(L"0"));
    // The rounding controls are only disabled; their mode and minutes are kept.
    enabled.rounding = state.rounding;
}

GeneralPageState LoadGeneralPage(const std::map<long, std::wstring>& storedAccounts) {
    GeneralPageState state;
    state.accounts = AccountItems(storedAccounts);
    state.startWithLogin = GetStartWithWindows();
    state.alwaysOnTop = GetAlwaysOnTop();
    state.hideOnMinimize = GetHideOnMinimize();
    LoadAutoLogin(state);
    state.checkNewerVersion = GetTimerCheckForNewerVersion();

    state.warning = GetLogHoursWarningON();
    // A stored countdown counts only while the warning is on, and its seconds show as 0 when it
    // does not count.
    state.countdown = state.warning && GetLogHoursCountDownON();
    state.countdownSeconds = platform::FormatLong(state.countdown ? GetLogHoursCountDownValue() : 0);

    state.stopOnScreenSaver = GetStopTimerIfScreenSaverIsRunning();
    state.autoResume = state.stopOnScreenSaver && GetAutoResumeAfterScreenSaver();

    const int minutes = GetRunningReminderOnMinutes();
    // The reminder has no switch of its own, so a stored 0 minutes means off.
    state.reminder = minutes != 0;
    state.reminderMinutes = platform::FormatLong(minutes);

    state.resetSelection = GetResetProjectTaskAfterResetOrLog();
    LoadRounding(state);
    state.logOnStartDay = GetLogHoursOnStartDay();
    state.multipleTimers = GetRunMultipleTimersAtSameTime();
    state.autoSave = GetAutoSaveTimers();
    // The enabled flags are computed here, so the first Show already greys the dependent controls.
    ApplyGeneralRules(state);
    return state;
}

PageSaveResult SaveGeneralPage(const GeneralPageState& state) {
    // The current value is read before any write, so the start-with-login setting is written only
    // when it changes.
    const bool startsNow = GetStartWithWindows();
    // at throws std::out_of_range when the index lies beyond the list.
    const AccountChoice& chosen = state.accounts.at(state.account);
    if (state.autoLogin && chosen.id == 0)
        return PageRefusal{L"Please, select an account.", platform::BoxIcon::Information, kAccountListField};
    // The counts are read even when their box is off. In that case the rules have reset the text
    // to "0", so 0 is stored.
    const int seconds = ReadCount(state.countdownSeconds);
    if (state.countdown && seconds == 0)
        return PageRefusal{L"0 Seconds is not allowed.", platform::BoxIcon::Information, kCountdownSecondsField};
    const int minutes = ReadCount(state.reminderMinutes);
    if (state.reminder && minutes == 0)
        return PageRefusal{L"0 minutes is not allowed.", platform::BoxIcon::Information, kReminderMinutesField};

    if (state.startWithLogin != startsNow)
        SetStartWithWindows(state.startWithLogin);
    SetAlwaysOnTop(state.alwaysOnTop);
    SetHideOnMinimize(state.hideOnMinimize);
    SetTimerAutoLoginToFreshBooks(state.autoLogin);
    // The account name is cleared whenever auto-login is off.
    SetTimerAutoLoginAccountName(state.autoLogin ? chosen.name : std::wstring());
    SetSubmitTimeRoundingON(state.rounding);
    // With rounding off, the same Down and 1-minute defaults that LoadRounding assumes are stored.
    SetSubmitTimeRoundDown(state.rounding ? state.roundMode : kRoundDown);
    SetSubmitTimeRoundValue(state.rounding ? state.roundMinutes : 1);
    SetTimerCheckForNewerVersion(state.checkNewerVersion);
    SetLogHoursWarningON(state.warning);
    SetLogHoursCountDownON(state.countdown);
    SetLogHoursCountDownValue(seconds);
    SetStopTimerIfScreenSaverIsRunning(state.stopOnScreenSaver);
    SetAutoResumeAfterScreenSaver(state.autoResume);
    SetRunningReminderOnMinutes(minutes);
    SetResetProjectTaskAfterResetOrLog(state.resetSelection);
    SetLogHoursOnStartDay(state.logOnStartDay);
    SetRunMultipleTimersAtSameTime(state.multipleTimers);
    SetAutoSaveTimers(state.autoSave);
    // An empty result means that everything was stored and there is no refusal.
    return std::nullopt;
}
