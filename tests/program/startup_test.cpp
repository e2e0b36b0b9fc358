// Start-up as a table: which of the store, connector, dialogs and windows it calls, in order.
#include <gtest/gtest.h>

#include <functional>

#include "app/settings.h"
#include "app/version.h"
#include "app_test_support.h"
#include "program/startup.h"

namespace program {
namespace {

// Every call adds a word to journal, so a case can check the order of calls as one string; the
// public flags, set by each case's prepare before RunStartup, choose what each call returns or
// whether it throws.
class RecordingServices : public StartupServices {
public:
    void InitStore(const std::wstring& app, const std::wstring&, bool) override {
        // The wide name is narrowed by copying each wchar_t into a char, which keeps ASCII names
        // readable: "hourGlint" becomes "store(hourGlint) ".
        Note("store(" + std::string(app.begin(), app.end()) + ")");
    }
    int CheckDatabase() override {
        Note("check");
        // The throw is a plain std::wstring. The matching case expects RunStartup to catch it,
        // show its text in one box captioned "hourGlint", and stop right after "check".
        if (databaseThrows)
            throw std::wstring(L"Database file is damaged");
        return databaseResult;
    }
    void InitConnector(const std::wstring&, const std::wstring&) override { Note("connector"); }
    // Offline adds nothing to the journal. An offline start shows only as the missing "accounts"
    // and login steps, and as a version check that never runs.
    bool Offline() override { return offline; }
    bool HasStoredAccount() override {
        Note("accounts");
        return hasAccount;
    }
    void RunSetupWizard() override { Note("wizard"); }
    void ConnectStoredLogin(const std::wstring& name) override {
        Note("login(" + std::string(name.begin(), name.end()) + ")");
        // The journal already holds "login(acme)" when this throws. The case then expects the
        // chooser next and the error text in a box.
        if (loginThrows)
            throw std::wstring(L"Token refused");
    }
    void RunAccountChooser() override { Note("chooser"); }
    bool CheckForNewerVersion(const std::wstring&, const std::wstring& version, std::wstring& lastKnown) override {
        Note("newer(" + std::string(version.begin(), version.end()) + ")");
        if (versionThrows)
            throw std::wstring(L"offline");
        lastKnown = L"2.2.0.1";
        // A true result makes RunStartup return false, so no "saved" or "new" follow in the
        // journal.
        return newerEnds;
    }
    bool OpenSavedTimers() override {
        Note("saved");
        // A true result means no new timer window is asked for, so that case's journal ends at
        // "saved ".
        return savedTimers;
    }
    bool OpenNewTimer() override {
        Note("new");
        return newOpens;
    }

    std::string journal;
    int databaseResult = 1;
    // The defaults describe a plain start: a usable database (1), online, a stored account, a
    // login and version check that succeed, no newer version, no saved timers, and a first window
    // that opens.
    bool databaseThrows = false, offline = false, hasAccount = true, loginThrows = false, versionThrows = false,
         newerEnds = false, savedTimers = false, newOpens = true;

private:
    // A space follows each word, so every expected journal string ends in a space.
    void Note(const std::string& what) { journal += what + " "; }
};

TEST(StartupTest, EveryPathOfTheStart) {
    // The program's own version, narrowed to ASCII, is what the version check is given when no
    // last known version is set.
    const std::wstring wideVersion = GetProgramVersion();
    const std::string version(wideVersion.begin(), wideVersion.end());
    const struct {
        const char* what;
        std::function<void(RecordingServices&)> prepare;
        bool autoLogin;
        const wchar_t* autoLoginName;
        bool checkVersion;
        const wchar_t* lastKnown;
        bool goesOn;
        std::string journal;
        // nullptr means the case expects no box at all. Otherwise exactly one box with this text.
        const wchar_t* box;  // the error box shown, if any
    } cases[] = {
        {"auto-login to a stored name", [](RecordingServices&) {}, true, L"acme", false, L"", true,
         "store(hourGlint) check connector accounts login(acme) saved new ", nullptr},
        {"auto-login to a name nobody has: no chooser", [](RecordingServices&) {}, true, L"nobody", false, L"", true,
         "store(hourGlint) check connector accounts login(nobody) saved new ", nullptr},
        {"auto-login with an empty name: the chooser", [](RecordingServices&) {}, true, L"", false, L"", true,
         "store(hourGlint) check connector accounts chooser saved new ", nullptr},
        {"auto-login off: the chooser", [](RecordingServices&) {}, false, L"acme", false, L"", true,
         "store(hourGlint) check connector accounts chooser saved new ", nullptr},
        {"a failed auto-login: the chooser", [](RecordingServices& s) { s.loginThrows = true; }, true, L"acme", false,
         L"", true, "store(hourGlint) check connector accounts login(acme) chooser saved new ", L"Token refused"},
        {"no stored account: the wizard only", [](RecordingServices& s) { s.hasAccount = false; }, true, L"acme",
         false, L"", true, "store(hourGlint) check connector accounts wizard saved new ", nullptr},
        {"offline: straight to the windows", [](RecordingServices& s) { s.offline = true; }, true, L"acme", true,
         L"", true, "store(hourGlint) check connector saved new ", nullptr},
        {"saved timers: no extra window", [](RecordingServices& s) { s.savedTimers = true; }, false, L"", false, L"",
         true, "store(hourGlint) check connector accounts chooser saved ", nullptr},
        {"the version check compares the last known version", [](RecordingServices&) {}, false, L"", true,
         L"2.1.5.0", true, "store(hourGlint) check connector accounts chooser newer(2.1.5.0) saved new ", nullptr},
        {"an empty last known version compares the program's", [](RecordingServices&) {}, false, L"", true, L"",
         true, "store(hourGlint) check connector accounts chooser newer(" + version + ") saved new ", nullptr},
        {"a newer version ends the program", [](RecordingServices& s) { s.newerEnds = true; }, false, L"", true,
         L"", false, "store(hourGlint) check connector accounts chooser newer(" + version + ") ", nullptr},
        {"a failed version check goes on", [](RecordingServices& s) { s.versionThrows = true; }, false, L"", true,
         L"", true, "store(hourGlint) check connector accounts chooser newer(" + version + ") saved new ", nullptr},
        {"an unusable database", [](RecordingServices& s) { s.databaseResult = 0; }, false, L"", false, L"", false,
         "store(hourGlint) check ", nullptr},
        {"a database check that throws", [](RecordingServices& s) { s.databaseThrows = true; }, false, L"", false,
         L"", false, "store(hourGlint) check ", L"Database file is damaged"},
        {"the first window cannot be made", [](RecordingServices& s) { s.newOpens = false; }, false, L"", false,
         L"", false, "store(hourGlint) check connector accounts chooser saved new ", nullptr},
    };
    // Each pass makes new user folders and a new box recorder, so neither settings nor boxes carry
    // over between cases. The settings are written before RunStartup reads them.
    for (const auto& c : cases) {
        apptest::UserFolders folders;
        apptest::BoxRecorder boxes;
        SetTimerAutoLoginToFreshBooks(c.autoLogin);
        SetTimerAutoLoginAccountName(c.autoLoginName);
        SetTimerCheckForNewerVersion(c.checkVersion);
        SetLastCheckedOnlineVersion(c.lastKnown);
        RecordingServices services;
        c.prepare(services);
        EXPECT_EQ(RunStartup(services), c.goesOn) << c.what;
        EXPECT_EQ(services.journal, c.journal) << c.what;
        if (c.box) {
            ASSERT_EQ(boxes.Boxes().size(), 1u) << c.what;
            EXPECT_EQ(boxes.Boxes()[0].text, c.box) << c.what;
            EXPECT_EQ(boxes.Boxes()[0].caption, L"hourGlint") << c.what;
        } else {
            EXPECT_TRUE(boxes.Boxes().empty()) << c.what;
        }
        // The kept version is checked only when the check was asked for, online, and did not
        // throw. Offline it is never called, and a throwing check never writes lastKnown.
        if (c.checkVersion && !services.versionThrows && !services.offline) {
            EXPECT_EQ(GetLastCheckedOnlineVersion(), L"2.2.0.1") << c.what << ": the connector's answer is kept";
        }
    }
}

}  // namespace
}  // namespace program
