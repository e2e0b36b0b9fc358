// The settings pages' logic without widgets, on real settings files in fresh user folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "app/settings.h"
#include "app/texts.h"
#include "app_test_support.h"
#include "dialogs/settings_page_general_model.h"
#include "dialogs/settings_page_links_model.h"
#include "dialogs/settings_page_logging_model.h"
#include "dialogs/settings_page_notes_model.h"
#include "platform/paths.h"
#include "platform/qt/autostart.h"
#include "platform/qt/registry.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// The settings file behind kSettingsKey, read as raw text, so a test can compare it before and
// after a refused save.
std::string SettingsFile() { return apptest::ReadFile(platform::RegistryFileOf(kSettingsKey)); }

// ---- General ----------------------------------------------------------------------------------

struct GeneralCase {
    // Also used as the test's name suffix through the name generator at the end of
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    std::function<void()> store;                   // settings before the page loads
    std::map<long, std::wstring> accounts;         // the stored accounts
    std::function<void(GeneralPageState&)> check;  // the loaded page
    std::function<void()> saved;                   // the settings after an unchanged save
};

// Each case gets fresh user folders from the member, so one case's settings don't carry into the
// next.
class GeneralPageTest : public ::testing::TestWithParam<GeneralCase> {
protected:
    apptest::UserFolders folders;
};

// Order: store the settings, load the page, check it, save without edits, then check what is
// stored. The unchanged save must succeed, yet it can still write back values that loading
// corrected, as several cases show.
TEST_P(GeneralPageTest, LoadsAndSavesUnchanged) {
    const GeneralCase& c = GetParam();
    c.store();
    GeneralPageState state = LoadGeneralPage(c.accounts);
    c.check(state);
    EXPECT_EQ(SaveGeneralPage(state), std::nullopt);
    c.saved();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralPageTest,
    ::testing::Values(
        GeneralCase{"WarningOffClearsTheCountdown",
                    [] {
                        // The countdown is stored on with 15 seconds, but the warning is off. The
                        // page shows the countdown off, its seconds as "0" and both controls
                        // disabled, and saving stores off and 0.
                        SetLogHoursWarningON(false);
                        SetLogHoursCountDownON(true);
                        SetLogHoursCountDownValue(15);
                    },
                    {},
                    [](GeneralPageState& s) {
                        EXPECT_FALSE(s.warning);
                        EXPECT_FALSE(s.countdown);
                        EXPECT_EQ(s.countdownSeconds, L"0");
                        EXPECT_FALSE(s.enabled.countdown);
                        EXPECT_FALSE(s.enabled.countdownSeconds);
                    },
                    [] {
                        EXPECT_FALSE(GetLogHoursCountDownON());
                        EXPECT_EQ(GetLogHoursCountDownValue(), 0);
                    }},
        GeneralCase{"CountdownShowsItsSeconds",
                    [] { SetLogHoursCountDownValue(25); },
                    {},
                    [](GeneralPageState& s) {
                        // With default settings the countdown is on (see the rules test below). A
                        // stored 25 is shown as "25" and saved back unchanged.
                        EXPECT_TRUE(s.countdown);
                        EXPECT_EQ(s.countdownSeconds, L"25");
                        EXPECT_TRUE(s.enabled.countdownSeconds);
                    },
                    [] { EXPECT_EQ(GetLogHoursCountDownValue(), 25); }},
        GeneralCase{"AutoLoginAccountThatIsGoneCountsAsOff",
                    [] {
                        // Auto-login names an account that isn't among the stored ones. The page
                        // shows auto-login off with the placeholder at index 0, and saving clears
                        // both stored values.
                        SetTimerAutoLoginToFreshBooks(true);
                        SetTimerAutoLoginAccountName(L"gone");
                    },
                    {{1, L"acme"}},
                    [](GeneralPageState& s) {
                        EXPECT_FALSE(s.autoLogin);
                        EXPECT_EQ(s.account, 0u);
                        EXPECT_FALSE(s.enabled.accountList);
                    },
                    [] {
                        EXPECT_FALSE(GetTimerAutoLoginToFreshBooks());
                        EXPECT_EQ(GetTimerAutoLoginAccountName(), L"");
                    }},
        GeneralCase{"AutoLoginFindsItsAccountByExactName",
                    [] {
                        // The name is matched case-sensitively, so "acme" selects id 3 and not id
                        // 1, "Acme".
                        SetTimerAutoLoginToFreshBooks(true);
                        SetTimerAutoLoginAccountName(L"acme");
                    },
                    {{2, L"zeta"}, {1, L"Acme"}, {3, L"acme"}},
                    [](GeneralPageState& s) {
                        // Index 0 is the placeholder, followed by the accounts by name in the
                        // order shown ("Acme", "acme", "zeta"). That puts id 3 at index 2.
                        const std::vector<AccountChoice> sorted{
                            {0, NoAccountText()}, {1, L"Acme"}, {3, L"acme"}, {2, L"zeta"}};
                        EXPECT_EQ(s.accounts, sorted);
                        EXPECT_TRUE(s.autoLogin);
                        EXPECT_EQ(s.account, 2u);
                        EXPECT_TRUE(s.enabled.accountList);
                    },
                    [] {
                        EXPECT_TRUE(GetTimerAutoLoginToFreshBooks());
                        EXPECT_EQ(GetTimerAutoLoginAccountName(), L"acme");
                    }},
        GeneralCase{"RoundingStepNoItemCarriesReadsAsOneMinute",
                    [] {
                        // Round-down stored as 0 with 45 minutes: the page shows round-up and 1
                        // minute, and the unchanged save stores 1 minute.
                        SetSubmitTimeRoundingON(true);
                        SetSubmitTimeRoundDown(0);
                        SetSubmitTimeRoundValue(45);
                    },
                    {},
                    [](GeneralPageState& s) {
                        EXPECT_TRUE(s.rounding);
                        EXPECT_EQ(s.roundMode, kRoundUp);
                        EXPECT_EQ(s.roundMinutes, 1);
                    },
                    [] {
                        EXPECT_TRUE(GetSubmitTimeRoundingON());
                        EXPECT_EQ(GetSubmitTimeRoundDown(), 0);
                        EXPECT_EQ(GetSubmitTimeRoundValue(), 1);
                    }},
        GeneralCase{"RoundingOffStoresDownAndOneWhateverIsShown",
                    [] {
                        SetSubmitTimeRoundingON(true);
                        // Round-down stored as 2 shows as kRoundNearest, and 15 minutes is kept.
                        SetSubmitTimeRoundDown(2);
                        SetSubmitTimeRoundValue(15);
                    },
                    {},
                    [](GeneralPageState& s) {
                        EXPECT_EQ(s.roundMode, kRoundNearest);
                        EXPECT_EQ(s.roundMinutes, 15);
                        s.rounding = false;  // the user unticks rounding
                        ApplyGeneralRules(s);
                        EXPECT_FALSE(s.enabled.rounding);
                        EXPECT_EQ(s.roundMode, kRoundNearest);  // shown as it was
                        EXPECT_EQ(s.roundMinutes, 15);
                    },
                    [] {
                        // With rounding off, the save stores mode 1 and value 1 rather than what
                        // the page still shows.
                        EXPECT_FALSE(GetSubmitTimeRoundingON());
                        EXPECT_EQ(GetSubmitTimeRoundDown(), 1);
                        EXPECT_EQ(GetSubmitTimeRoundValue(), 1);
                    }},
        GeneralCase{"ReminderStoredAsZeroIsOff",
                    [] { SetRunningReminderOnMinutes(0); },
                    {},
                    [](GeneralPageState& s) {
                        // A reminder stored as 0 loads unticked, with "0" in a disabled field, and
                        // saves back as 0.
                        EXPECT_FALSE(s.reminder);
                        EXPECT_EQ(s.reminderMinutes, L"0");
                        EXPECT_FALSE(s.enabled.reminderMinutes);
                    },
                    [] { EXPECT_EQ(GetRunningReminderOnMinutes(), 0); }},
        GeneralCase{"ScreenSaverOffClearsAutoResume",
                    [] {
                        // Auto-resume only applies while the screen saver stops the timer. With
                        // that off, auto-resume is shown off and disabled, and saved off.
                        SetStopTimerIfScreenSaverIsRunning(false);
                        SetAutoResumeAfterScreenSaver(true);
                    },
                    {},
                    [](GeneralPageState& s) {
                        EXPECT_FALSE(s.autoResume);
                        EXPECT_FALSE(s.enabled.autoResume);
                    },
                    [] { EXPECT_FALSE(GetAutoResumeAfterScreenSaver()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Unticking the warning clears the countdown. Ticking the warning again only re-enables the
// countdown box and leaves it unticked. Ticking the box then enables the seconds field, which
// still holds "0" from the clearing.
TEST(GeneralPageRulesTest, TickingTheWarningAgainLeavesTheCountdownOffUntilTheUserTicksIt) {
    apptest::UserFolders folders;
    GeneralPageState s = LoadGeneralPage({});
    ASSERT_TRUE(s.countdown);
    s.warning = false;
    ApplyGeneralRules(s);
    s.warning = true;
    ApplyGeneralRules(s);
    EXPECT_TRUE(s.enabled.countdown);
    EXPECT_FALSE(s.countdown);
    EXPECT_FALSE(s.enabled.countdownSeconds);
    s.countdown = true;
    ApplyGeneralRules(s);
    EXPECT_TRUE(s.enabled.countdownSeconds);
    EXPECT_EQ(s.countdownSeconds, L"0");  // the user types the seconds next
}

// Each case starts in fresh folders with always-on-top stored off and one account. Always-on-top
// and start-with-login are ticked before the bad edit. A refusal must leave the settings file byte
// for byte as it was, create no autostart entry, and name the field to correct.
TEST(GeneralPageSaveTest, RefusalsWriteNothingAndNameTheControlToCorrect) {
    const struct {
        const char* name;
        std::function<void(GeneralPageState&)> edit;
        PageRefusal refusal;
    } cases[] = {
        {"placeholder account", [](GeneralPageState& s) { s.autoLogin = true; },
         {L"Please, select an account.", platform::BoxIcon::Information, kAccountListField}},
        {"countdown 0", [](GeneralPageState& s) { s.countdownSeconds = L"0"; },
         {L"0 Seconds is not allowed.", platform::BoxIcon::Information, kCountdownSecondsField}},
        {"countdown empty", [](GeneralPageState& s) { s.countdownSeconds = L""; },
         {L"0 Seconds is not allowed.", platform::BoxIcon::Information, kCountdownSecondsField}},
        {"reminder empty", [](GeneralPageState& s) { s.reminderMinutes = L""; },
         {L"0 minutes is not allowed.", platform::BoxIcon::Information, kReminderMinutesField}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::UserFolders folders;
        // Stored false so that the ticked always-on-top would show in the file if any part were
        // written.
        SetAlwaysOnTop(false);
        GeneralPageState s = LoadGeneralPage({{4, L"acme"}});
        s.alwaysOnTop = true;
        s.startWithLogin = true;
        c.edit(s);
        const std::string before = SettingsFile();
        EXPECT_EQ(SaveGeneralPage(s), c.refusal);
        EXPECT_EQ(SettingsFile(), before);
        EXPECT_FALSE(GetStartWithWindows());
    }
}

// An entry under an older app name exists in every case, and it is removed only when the box is
// switched off. When the box is left as loaded, the app's own entry is not rewritten.
TEST(GeneralPageSaveTest, TheAutostartEntryIsWrittenOrRemovedOnlyWhenTheBoxChanged) {
    const std::wstring older = L"ledgerWeaveTimer";
    const struct {
        const char* name;
        bool entryBefore, box;
        bool entryAfter, olderAfter;
    } cases[] = {
        {"on, unchanged", true, true, true, true},
        {"off, unchanged", false, false, false, true},
        {"switched off", true, false, false, false},
        {"switched on", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::UserFolders folders;
        ASSERT_TRUE(platform::WriteAutostartEntry(older, "/opt/old/timer"));
        if (c.entryBefore) {
            ASSERT_TRUE(platform::WriteAutostartEntry(GetAppName(), "/opt/hand/written"));
            // The appended line is one the save would not produce, so a rewrite would show in the
            // byte comparison.
            std::ofstream(platform::AutostartEntryPath(GetAppName()), std::ios::app) << "X-Mark=kept\n";
        }
        const std::string entryBefore = apptest::ReadFile(platform::AutostartEntryPath(GetAppName()));
        GeneralPageState s = LoadGeneralPage({});
        // The box is loaded from whether the app's autostart entry exists.
        ASSERT_EQ(s.startWithLogin, c.entryBefore);
        s.startWithLogin = c.box;
        ASSERT_EQ(SaveGeneralPage(s), std::nullopt);
        EXPECT_EQ(platform::HasAutostartEntry(GetAppName()), c.entryAfter);
        EXPECT_EQ(platform::HasAutostartEntry(older), c.olderAfter);
        if (c.entryBefore == c.box) {  // untouched, byte for byte
            EXPECT_EQ(apptest::ReadFile(platform::AutostartEntryPath(GetAppName())), entryBefore);
        }
    }
}

// ---- Notes ------------------------------------------------------------------------------------

TEST(NotesTemplateTest, AcceptsOnlyKnownVariablesAndNeedsTheNotes) {
    // Each case pairs a template with the message CheckNotesTemplate must return, or none.
    const struct {
        const wchar_t* text;
        const wchar_t* refusal;  // null: accepted
    } cases[] = {
        {L"[[NOTES]]", nullptr},
        {L"Worked [[START_DATE]] [[START_TIME]]-[[END_TIME]]\n[[NOTES]]\r\n  until [[END_DATE]]\n", nullptr},
        {L"[[NOTES]] and again [[NOTES]]", nullptr},
        {L"a ]] stray ]] [[NOTES]]", nullptr},
        {L"[[notes]]", L"Unknown variable 'notes'"},
        {L"[[[NOTES]]", L"Unknown variable '[NOTES'"},
        {L"[[]] [[NOTES]]", L"Unknown variable ''"},
        {L"[[NOTES]] [[START_DATE", L"Missing closing tag ']]'"},
        {L"[[WHO]] [[NOTES]] [[", L"Missing closing tag ']]'"},  // collected before judged
        {L"[[START_DATE]] only", L"[[NOTES]] variable not found."},
        {L"no variables at all", L"[[NOTES]] variable not found."},
        {L"", L"[[NOTES]] variable not found."},
    };
    // These cases show several rules. [[NOTES]] may appear more than once. A stray "]]" outside a
    // tag is ignored. Names are case-sensitive. "[[[NOTES]]" reads the name as "[NOTES". An
    // unclosed "[[" is reported before any unknown name. A missing [[NOTES]] is reported for text
    // without tags, including empty text.
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.text));
        const auto refusal = CheckNotesTemplate(c.text);
        if (c.refusal)
            EXPECT_EQ(refusal, std::wstring(c.refusal));
        else
            EXPECT_EQ(refusal, std::nullopt);
    }
}

TEST(NotesTemplateTest, IsStoredExactlyAsTypedOrNotAtAll) {
    apptest::UserFolders folders;
    // An empty stored template loads as "[[NOTES]]".
    SetNotesFormat(L"");
    EXPECT_EQ(LoadNotesTemplate(), L"[[NOTES]]");

    // Leading and trailing spaces and blank lines are stored and loaded unchanged.
    const std::wstring accepted = L"  Start [[START_TIME]]\n\n[[NOTES]]  \n";
    EXPECT_EQ(SaveNotesTemplate(accepted), std::nullopt);
    EXPECT_EQ(GetNotesFormat(), accepted);
    EXPECT_EQ(LoadNotesTemplate(), accepted);

    // A refused template comes back with an Error icon and leaves the accepted one stored.
    const PageSaveResult refused = SaveNotesTemplate(L"[[notes]]");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->icon, platform::BoxIcon::Error);
    EXPECT_EQ(GetNotesFormat(), accepted);
}

// ---- Logging ----------------------------------------------------------------------------------

class LoggingPageTest : public ::testing::Test {
protected:
    // Finds the item for a level by value, because the list depends on the stored level: Warning
    // is listed only when it is stored. If the level is missing it records a failure and returns
    // 0.
    static std::size_t Selected(const LoggingPageState& s, int level) {
        for (std::size_t i = 0; i < s.levels.size(); ++i)
            if (s.levels[i].level == level)
                return i;
        ADD_FAILURE() << "no item of level " << level;
        return 0;
    }
    apptest::UserFolders folders;
    // The fixture doesn't create this folder; tests that need it create it.
    fs::path dir = folders.Root() / "logs";
};

// Saving creates the chosen file when it is missing and opens an existing one without emptying it.
TEST_F(LoggingPageTest, ANewFileIsCreatedEmptyAndAnExistingOneKeepsItsLines) {
    fs::create_directories(dir);
    const fs::path fresh = dir / "fresh.log";
    const fs::path existing = dir / "existing.log";
    std::ofstream(existing) << "an earlier session\n";
    for (const fs::path& path : {fresh, existing}) {
        SCOPED_TRACE(path.string());
        LoggingPageState s = LoadLoggingPage();
        s.selected = Selected(s, 0);
        s.path = platform::PathText(path);
        EXPECT_EQ(SaveLoggingPage(s), std::nullopt);
        EXPECT_EQ(GetLogType(), 0);
        EXPECT_EQ(GetLogFilePath(), platform::PathText(path));
    }
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
    EXPECT_EQ(apptest::ReadFile(existing), "an earlier session\n");
}

// The default path's parent folder doesn't exist yet. Saving with level 2 must create it and an
// empty log file.
TEST_F(LoggingPageTest, TheDefaultPathIsAcceptedBeforeTheDataFolderExists) {
    const fs::path defaultPath = platform::PathFromText(LoadLoggingPage().path);
    ASSERT_FALSE(fs::exists(defaultPath.parent_path()));
    LoggingPageState s = LoadLoggingPage();
    s.selected = Selected(s, 2);
    EXPECT_EQ(SaveLoggingPage(s), std::nullopt);
    EXPECT_EQ(fs::file_size(defaultPath), 0u);
    EXPECT_EQ(GetLogType(), 2);
}

// Any file name the user types is opened and stored as typed: accents, other scripts, emoji and
// spaces, in a folder named in another script.
TEST_F(LoggingPageTest, FileNamesInAnyScriptAreOpenedAndStored) {
    // A folder named in a non-Latin script. It is created here, so only the file names are new.
    const std::wstring folder = platform::PathText(dir) + L"/Документы";
    fs::create_directories(platform::PathFromText(folder));
    for (const std::wstring name : {L"Zeiten März.log", L"時間記録.log", L"⏱ hours 😀.log", L" two  spaces .log"}) {
        SCOPED_TRACE(platform::WideToUtf8(name));
        LoggingPageState s = LoadLoggingPage();
        s.selected = Selected(s, 2);
        s.path = folder + L"/" + name;
        EXPECT_EQ(SaveLoggingPage(s), std::nullopt);
        EXPECT_EQ(GetLogFilePath(), s.path);
        // The stored wide path, converted to UTF-8, must name a real file, and loading must show
        // the path exactly as typed.
        EXPECT_TRUE(fs::is_regular_file(fs::path(platform::WideToUtf8(s.path))));
        EXPECT_EQ(LoadLoggingPage().path, s.path);
    }
}

// A user whose data folder has a name outside ASCII gets the default log path inside it.
TEST_F(LoggingPageTest, TheDefaultPathLiesInADataFolderNamedInAnyScript) {
    const fs::path data = folders.Root() / "jürgen" / "Données";
    // The default log path is built under XDG_DATA_HOME. Pointing that at folders with non-ASCII
    // names moves the default there.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The data folder followed by the app's fixed subfolders and log file name.
    const std::wstring expected = platform::Utf8ToWide(data.string()) + L"/Quillmere/LedgerWeave/hourGlint.log";
    EXPECT_EQ(GetLogFilePath(), expected);
    LoggingPageState s = LoadLoggingPage();
    EXPECT_EQ(s.path, expected);
    EXPECT_EQ(SaveLoggingPage(s), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(data / "Quillmere" / "LedgerWeave" / "hourGlint.log"));
}

// Two paths that can't be opened for writing: a file in a missing folder, and a folder. Each is
// refused with a message quoting the path, and the settings file is left unchanged. Unlike the
// default path, the typed path's folder is not created.
TEST_F(LoggingPageTest, APathThatCannotBeOpenedIsRefusedAndNothingIsWritten) {
    fs::create_directories(dir);
    SetLogType(2);
    SetLogFilePath(L"/kept/as/it/was.log");
    for (const fs::path& path : {dir / "missing folder" / "x.log", dir}) {
        SCOPED_TRACE(path.string());
        LoggingPageState s = LoadLoggingPage();
        s.selected = Selected(s, 0);
        s.path = platform::PathText(path);
        const std::string before = SettingsFile();
        const PageSaveResult refused = SaveLoggingPage(s);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message, L"Failed to open '" + platform::PathText(path) + L"' file for write!");
        EXPECT_EQ(SettingsFile(), before);
    }
    EXPECT_FALSE(fs::exists(dir / "missing folder"));
}

// An empty path stores level 100 (no logging), whatever level was chosen, together with an empty
// LogFilePath value. The value is read directly from the store so that no default path is filled
// in.
TEST_F(LoggingPageTest, AnEmptyPathStoresNoLoggingWhateverIsChosen) {
    LoggingPageState s = LoadLoggingPage();
    s.selected = Selected(s, 0);
    s.path.clear();
    EXPECT_EQ(SaveLoggingPage(s), std::nullopt);
    EXPECT_EQ(GetLogType(), 100);
    // The "unread" start value shows that the read actually replaced it.
    std::wstring stored = L"unread";
    EXPECT_EQ(platform::ReadRegistryString(kSettingsKey, L"LogFilePath", stored), platform::kRegistryOk);
    EXPECT_EQ(stored, L"");
}

// The normal list is Trace 0, Error 2 and No logging 100. A stored 1 adds a Warning item so it can
// be kept on an unchanged save. An unknown 7 shows as No logging and is saved as 100.
TEST_F(LoggingPageTest, TheLevelsShowWhatIsStoredAndAStoredWarningIsKept) {
    const std::vector<LogLevelItem> listed{{L"Trace", 0}, {L"Error", 2}, {L"No logging", 100}};
    const struct {
        int stored;
        std::wstring shown;
        int savedUnchanged;
    } cases[] = {{0, L"Trace", 0}, {2, L"Error", 2}, {100, L"No logging", 100}, {1, L"Warning", 1}, {7, L"No logging", 100}};
    fs::create_directories(dir);
    SetLogFilePath(platform::PathText(dir / "h.log"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SetLogType(c.stored);
        LoggingPageState s = LoadLoggingPage();
        EXPECT_EQ(s.levels[s.selected].text, c.shown);
        // With 1 stored, the extra Warning item makes the list differ from the normal one.
        if (c.stored != 1) {
            EXPECT_EQ(s.levels, listed);
        }
        ASSERT_EQ(SaveLoggingPage(s), std::nullopt);
        EXPECT_EQ(GetLogType(), c.savedUnchanged);
    }
    // Once the user picks another level the warning level goes.
    SetLogType(1);
    LoggingPageState s = LoadLoggingPage();
    s.selected = Selected(s, 2);
    ASSERT_EQ(SaveLoggingPage(s), std::nullopt);
    EXPECT_EQ(GetLogType(), 2);
}

// ---- "Go to" links ----------------------------------------------------------------------------

TEST(LinkPlanTest, RowsBecomeAddsEditsAndDeletesOrAreRefusedWhole) {
    using K = LinkChange;
    // Message for a row that has only one of its two fields.
    const std::wstring half = L"Either both Name and Link must be present or none.";
    // Each row is {id, name, link}, and id 0 means not stored. Every refused case expects no
    // changes, so the plan is all or nothing.
    const struct {
        const char* name;
        LinkRows rows;
        std::vector<LinkChange> changes;
        const wchar_t* refusal;  // null: none; "" any address refusal
    } cases[] = {
        {"nothing", {}, {}, nullptr},
        {"only row 5 filled", {{{}, {}, {}, {}, {0, L"Site", L"https://example.com/a"}}},
         {{K::Add, 0, L"Site", L"https://example.com/a"}}, nullptr},
        {"stored rows edited, emptied and kept",
         {{{7, L"A", L"http://a.example"}, {8, L"", L""}, {9, L"C", L"https://c.example/x?y=1"}, {0, L"New", L"http://n.example"}}},
         {{K::Edit, 7, L"A", L"http://a.example"},
          {K::Delete, 8, L"", L""},
          {K::Edit, 9, L"C", L"https://c.example/x?y=1"},
          {K::Add, 0, L"New", L"http://n.example"}},
         nullptr},
        {"a name without a link, other rows complete",
         {{{7, L"", L""}, {0, L"Ok", L"http://ok.example"}, {0, L"Half", L""}}}, {}, half.c_str()},
        {"a link without a name", {{{0, L"", L"http://a.example"}}}, {}, half.c_str()},
        {"not a web address", {{{0, L"A", L"http://a.example"}, {7, L"Run", L"file:///bin/sh"}}}, {}, L""},
        {"no host", {{{0, L"A", L"https://"}}}, {}, L""},
        {"script", {{{0, L"A", L"javascript:alert(1)"}}}, {}, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkPlan plan = PlanLinkChanges(c.rows);
        EXPECT_EQ(plan.changes, c.changes);
        if (!c.refusal) {
            EXPECT_EQ(plan.refusal, std::nullopt);
            continue;
        }
        ASSERT_TRUE(plan.refusal);
        EXPECT_EQ(plan.refusal->icon, platform::BoxIcon::Error);
        // An empty expected message only checks that the text contains "is not a web address".
        if (*c.refusal)
            EXPECT_EQ(plan.refusal->message, c.refusal);
        else
            EXPECT_NE(plan.refusal->message.find(L"is not a web address"), std::wstring::npos) << platform::WideToUtf8(plan.refusal->message);
    }
}

}  // namespace
