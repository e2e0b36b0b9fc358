/*
 * Tests the program's settings, which are kept under [Settings] in LedgerWeave.conf in the config
 * folder that apptest::UserFolders supplies. A table built by the *_CASE macros gives every
 * setting its expected default and another value that must round-trip through its setter and
 * getter. Raw values written straight through the platform registry calls check how stored words
 * and wrong kinds are read back. Further tests cover the data, log and program folders, the five
 * numbered hotkey rows, the autostart desktop entry and the quoting of its Exec line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "app/hotkey_settings.h"
#include "app/module_folder.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "platform/paths.h"
#include "platform/qt/autostart.h"
#include "platform/qt/registry.h"

namespace {

using Value = std::variant<bool, int, std::wstring>;

// Holding get and set as lambdas over a variant lets one table drive bool, number and text
// settings alike.
struct SettingCase {
    const char* name;
    Value fallback;
    Value other;  // a value different from the default, written by the setter and read back
    std::function<Value()> get;
    std::function<void(const Value&)> set;
};

// Name is pasted into Get##Name and Set##Name, and the setter takes the bool alternative, so
// std::get throws std::bad_variant_access if a Value holds another kind.
#define BOOL_CASE(Name, Default, Other)                                                               \
    SettingCase {                                                                                      \
        #Name, Value(Default), Value(Other), [] { return Value(Get##Name()); },                        \
            [](const Value& v) { Set##Name(std::get<bool>(v)); }                                       \
    }
#define NUMBER_CASE(Name, Default, Other)                                                             \
    SettingCase {                                                                                      \
        #Name, Value(Default), Value(Other), [] { return Value(Get##Name()); },                        \
            [](const Value& v) { Set##Name(std::get<int>(v)); }                                        \
    }
// Both values are wrapped in std::wstring so that literals and LongText compare as the same
// variant alternative.
#define TEXT_CASE(Name, Default, Other)                                                               \
    SettingCase {                                                                                      \
        #Name, Value(std::wstring(Default)), Value(std::wstring(Other)),                               \
            [] { return Value(Get##Name()); }, [](const Value& v) { Set##Name(std::get<std::wstring>(v)); } \
    }

// A text far longer than any fixed buffer, with characters outside ASCII and INI-special ones.
std::wstring LongText() {
    // With a 32-bit wchar_t the seed is 39 characters. Doubling gives 78, 156 and so on up to
    // 9984, the first size of at least 5000.
    std::wstring text = L"[[NOTES]] \u00e4\u00f6\u00fc \u20ac \U0001F600; a=b, \"quoted\" #hash\n";
    while (text.size() < 5000)
        text += text;
    return text;
}

std::vector<SettingCase> AllSettings() {
    return {
        BOOL_CASE(TimerAutoLoginToFreshBooks, false, true),
        TEXT_CASE(TimerAutoLoginAccountName, L"", L"acme \u00e9"),
        BOOL_CASE(LogHoursWarningON, true, false),
        BOOL_CASE(LogHoursCountDownON, true, false),
        NUMBER_CASE(LogHoursCountDownValue, 10, 0),
        BOOL_CASE(StopTimerIfScreenSaverIsRunning, true, false),
        BOOL_CASE(AutoResumeAfterScreenSaver, false, true),
        NUMBER_CASE(RunningReminderOnMinutes, 10, 0),
        BOOL_CASE(ResetProjectTaskAfterResetOrLog, true, false),
        BOOL_CASE(TimerCheckForNewerVersion, false, true),
        BOOL_CASE(SubmitTimeRoundingON, false, true),
        NUMBER_CASE(SubmitTimeRoundDown, 1, 2),
        NUMBER_CASE(SubmitTimeRoundValue, 1, 15),
        TEXT_CASE(NotesFormat, L"[[NOTES]]", LongText()),
        BOOL_CASE(ShowGotoMenu, true, false),
        BOOL_CASE(AlwaysOnTop, false, true),
        BOOL_CASE(HideOnMinimize, true, false),
        BOOL_CASE(HideClientsFilter, false, true),
        BOOL_CASE(TimerCompactMode, false, true),
        NUMBER_CASE(TimerRightPos, -1, 0),
        NUMBER_CASE(TimerBottomPos, -1, -2147483647 - 1),
        BOOL_CASE(DoSameForAllTimers, false, true),
        TEXT_CASE(LastCheckedOnlineVersion, L"", L"2.2.0.1"),
        BOOL_CASE(LogHoursOnStartDay, false, true),
        BOOL_CASE(RunMultipleTimersAtSameTime, false, true),
        BOOL_CASE(AutoSaveTimers, true, false),
        NUMBER_CASE(LogType, 100, 0),
        TEXT_CASE(LogFilePath, L"", L"/var/tmp/my log.txt"),  // default checked separately
    };
}

class AppSettingsTest : public ::testing::Test {
protected:
    apptest::UserFolders folders;
};

// Setting the fallback back and reading it shows the setter stores defaults too, and it leaves the
// next case untouched.
TEST_F(AppSettingsTest, EveryValueHasItsDefaultAndRoundTrips) {
    for (const SettingCase& c : AllSettings()) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "LogFilePath") {
            EXPECT_EQ(c.get(), c.fallback);
        }
        c.set(c.other);
        EXPECT_EQ(c.get(), c.other);
        c.set(c.fallback);
        EXPECT_EQ(c.get(), c.fallback);
    }
    // These two settings have no setter in the table, so only their defaults are checked.
    EXPECT_EQ(GetUseEmbeddedFB(), true);
    EXPECT_EQ(GetInstallPath(), L"");
}

TEST_F(AppSettingsTest, ValuesLiveInTheUserIniFileAndSurviveAsTyped) {
    SetTimerRightPos(-1);
    SetTimerBottomPos(-7);
    SetNotesFormat(L"x");
    const auto file = folders.Config() / "Quillmere" / "LedgerWeave.conf";
    // The settings key maps to this file under the test's own config folder.
    EXPECT_EQ(platform::RegistryFileOf(kSettingsKey), file);
    const std::string text = apptest::ReadFile(file);
    EXPECT_NE(text.find("[Settings]"), std::string::npos) << text;
    EXPECT_NE(text.find("TimerRightPos=-1"), std::string::npos) << text;
    EXPECT_NE(text.find("TimerBottomPos=-7"), std::string::npos) << text;
    EXPECT_EQ(GetTimerBottomPos(), -7);
}

TEST_F(AppSettingsTest, StoredNumbersReadWithTheirRules) {
    struct Raw {
        const wchar_t* name;
        std::uint32_t stored;
        std::function<int()> get;
        int expected;
    };
    // SubmitTimeRoundDown keeps 0 and 2 but reads 3 or 0xFFFFFFFF as 1. The stored word is read as
    // a signed 32-bit number, so 0xFFFFFFFF is -1 and 0x80000000 is INT_MIN. For bools, any
    // nonzero value reads as true.
    const Raw cases[] = {
        {L"SubmitTimeRoundDown", 0, GetSubmitTimeRoundDown, 0},
        {L"SubmitTimeRoundDown", 2, GetSubmitTimeRoundDown, 2},
        {L"SubmitTimeRoundDown", 3, GetSubmitTimeRoundDown, 1},
        {L"SubmitTimeRoundDown", 0xFFFFFFFFu, GetSubmitTimeRoundDown, 1},
        {L"TimerRightPos", 0xFFFFFFFFu, GetTimerRightPos, -1},
        {L"TimerBottomPos", 0x80000000u, GetTimerBottomPos, -2147483647 - 1},
        {L"AlwaysOnTop", 5, [] { return GetAlwaysOnTop() ? 1 : 0; }, 1},
        {L"HideOnMinimize", 0, [] { return GetHideOnMinimize() ? 1 : 0; }, 0},
    };
    for (const Raw& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored));
        // Written straight through the registry call, bypassing the typed setter.
        ASSERT_EQ(platform::WriteRegistryDword(kSettingsKey, c.name, c.stored), platform::kRegistryOk);
        EXPECT_EQ(c.get(), c.expected);
    }
    // A bool written back is stored as 1.
    SetAlwaysOnTop(true);
    std::uint32_t stored = 0;
    ASSERT_EQ(platform::ReadRegistryDword(kSettingsKey, L"AlwaysOnTop", stored), platform::kRegistryOk);
    EXPECT_EQ(stored, 1u);
}

TEST_F(AppSettingsTest, ValuesOfTheWrongKindReadAsTheirDefault) {
    // Text in a number's place reads as the default, and so does numeric text too large for an
    // int.
    platform::WriteRegistryString(kSettingsKey, L"LogType", L"verbose");
    EXPECT_EQ(GetLogType(), 100);
    platform::WriteRegistryString(kSettingsKey, L"TimerRightPos", L"99999999999");
    EXPECT_EQ(GetTimerRightPos(), -1);
    EXPECT_EQ(platform::DeleteRegistryValue(L"TimerRightPos", kSettingsKey), platform::kRegistryOk);
    // Deleting a value that is already gone reports not found rather than success.
    EXPECT_EQ(platform::DeleteRegistryValue(L"TimerRightPos", kSettingsKey), platform::kRegistryNotFound);
    // This key form is refused with the bad-key result.
    EXPECT_EQ(platform::WriteRegistryString(L"Quillmere\\LedgerWeave", L"x", L"y"), platform::kRegistryBadKey);
}

TEST_F(AppSettingsTest, FoldersDefaultToTheProgramAndTheUserDataFolder) {
    const std::wstring dataFolder = platform::PathText(folders.Data() / "Quillmere" / "LedgerWeave");
    // The data folder lies under the user's data folder, and the default log file is hourGlint.log
    // inside it.
    EXPECT_EQ(GetDataPath(), dataFolder);
    EXPECT_EQ(GetLogFilePath(), dataFolder + L"/hourGlint.log");
    // BinPath has no trailing slash, but the module folder has one.
    EXPECT_EQ(GetBinPath() + L"/", GetModuleFolder());
    EXPECT_EQ(GetModuleFolder(), platform::PathText(std::filesystem::path(HG_TEST_BIN_DIR)) + L"/");

    // A stored DataPath moves the default log file, and an explicit LogFilePath overrides both.
    platform::WriteRegistryString(kSettingsKey, L"DataPath", L"/srv/logs");
    EXPECT_EQ(GetLogFilePath(), L"/srv/logs/hourGlint.log");
    SetLogFilePath(L"/tmp/session.log");
    EXPECT_EQ(GetLogFilePath(), L"/tmp/session.log");
}

TEST_F(AppSettingsTest, FiveHotkeyRowsRoundTripUnderNumberedNames) {
    using quillmere::ledgerWeave::TMR_HOTKEY;
    EXPECT_EQ(GetHotkey(2), TMR_HOTKEY{});  // a row never written is the empty, inactive row
    const TMR_HOTKEY rows[5] = {
        {L"Ctrl+Alt+T", TMR_HOTKEY::JoinKey(0x54, 3), L"12", L"7", true},
        {L"Shift+F5", TMR_HOTKEY::JoinKey(0x74, 4), L"", L"", false},
        {L"", 0, L"", L"", false},
        {L"Ctrl+Ä", TMR_HOTKEY::JoinKey(0xFFFF, 0xFFFF), L"project-é", L"task", true},
        {L"Alt+1", TMR_HOTKEY::JoinKey(0x31, 1), L"99", L"100", true},
    };
    for (int row = 0; row < 5; ++row)
        SetHotkey(row, rows[row]);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(GetHotkey(row), rows[row]) << "row " << row;

    // Row index 4 is stored under names ending in 5.
    std::uint32_t low = 0, high = 0, active = 0;
    std::wstring project;
    // Row indexes count from 0, but the stored names count from 1.
    EXPECT_EQ(platform::ReadRegistryDword(kSettingsKey, L"HotkeyKeyLW5", low), platform::kRegistryOk);
    EXPECT_EQ(platform::ReadRegistryDword(kSettingsKey, L"HotkeyKeyHW5", high), platform::kRegistryOk);
    EXPECT_EQ(platform::ReadRegistryDword(kSettingsKey, L"HotkeyActive5", active), platform::kRegistryOk);
    EXPECT_EQ(platform::ReadRegistryString(kSettingsKey, L"HotkeyProjectId5", project), platform::kRegistryOk);
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(high, 0x31u);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(project, L"99");

    // Without its high word the key word is the low word; stored words keep only 16 bits.
    platform::DeleteRegistryValue(L"HotkeyKeyHW5", kSettingsKey);
    EXPECT_EQ(GetHotkey(4).Key, 1u);
    // Of 0x12340002 only the low 16 bits, 2, are kept; an active word of 7 reads as true.
    platform::WriteRegistryDword(kSettingsKey, L"HotkeyKeyLW5", 0x12340002u);
    platform::WriteRegistryDword(kSettingsKey, L"HotkeyActive5", 7u);
    EXPECT_EQ(GetHotkey(4).Key, 2u);
    EXPECT_TRUE(GetHotkey(4).Active);
}

// Shares the fixture's own config folder, where the autostart entries are written.
class AutostartTest : public AppSettingsTest {};

TEST_F(AutostartTest, OnWritesAnEntryThatStartsTheProgramAndOffRemovesBothNames) {
    const auto entry = folders.Config() / "autostart" / "hourGlint.desktop";
    const auto older = folders.Config() / "autostart" / "ledgerWeaveTimer.desktop";
    // A program folder containing a space shows that the Exec path is quoted.
    platform::WriteRegistryString(kSettingsKey, L"BinPath", L"/opt/hour glint");
    EXPECT_FALSE(GetStartWithWindows());

    SetStartWithWindows(true);
    EXPECT_TRUE(GetStartWithWindows());
    const std::string text = apptest::ReadFile(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/hour glint/hourGlint\"\n"), std::string::npos) << text;

    // Off removes the older name's entry too, also when only one of them exists.
    std::filesystem::copy_file(entry, older);
    SetStartWithWindows(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_FALSE(GetStartWithWindows());
    // Any file with the older name is removed, even when the current entry no longer exists.
    std::filesystem::copy_file(folders.Root() / "config" / "Quillmere" / "LedgerWeave.conf", older);
    SetStartWithWindows(false);
    EXPECT_FALSE(std::filesystem::exists(older));

    // With an empty program folder nothing is written.
    platform::WriteRegistryString(kSettingsKey, L"BinPath", L"");
    SetStartWithWindows(true);
    EXPECT_FALSE(GetStartWithWindows());
}

TEST(AutostartExecTest, ProgramPathsAreQuotedForTheExecLine) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/hourGlint", R"("/usr/bin/hourGlint")"},
        {"/opt/a b/hourGlint", R"("/opt/a b/hourGlint")"},
        {"/opt/$HOME`x`/100%/hourGlint", R"("/opt/\\$HOME\\`x\\`/100%%/hourGlint")"},
        {R"(/opt/q"uote\back/hourGlint)", R"("/opt/q\\"uote\\\\back/hourGlint")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::QuoteExecArgument(c.path), c.exec) << c.path;
}

}  // namespace
