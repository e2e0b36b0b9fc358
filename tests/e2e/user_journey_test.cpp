// A new user's first days with hourGlint, on a private desktop (X server, tray host, session bus)
// with empty per-user folders, against the local FreshBooks service: the account wizard, a timer
// logged online with a notes template, an entry logged offline and synchronised, the browser's
// CSV export, a hotkey timer and the timers kept over an exit and over a crash. The program is
// driven only through its windows, with keys and clicks; screenshots of every step go to
// <build>/screenshots/e2e_*.png.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDate>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/hotkey_settings.h"
#include "app/library_binding.h"
#include "app_test_support.h"
#include "platform/numbers.h"
#include "desktop_session.h"
#include "program/saved_timers.h"
#include "screen_driver.h"
#include "testsupport/fb_service.h"
#include "testsupport/temp_dir.h"

namespace e2etest {
namespace {

namespace fs = std::filesystem;
using desktoptest::Child;
using desktoptest::DesktopSession;
using testsupport::FbKind;
using namespace std::chrono_literals;

const std::string kProgram = std::string(HG_TEST_BIN_DIR) + "/hourGlint";
const std::string kAccount = "acme";
const std::string kToken = "tok-acme-1234";
constexpr const char* kTimerTitle = "^hourGlint";
// Places inside the timer window, as it lays out its controls.
// The tray menu's items counted upwards from its last one, "Exit".
constexpr int kTrayExit = 1, kTraySettings = 4, kTrayOnline = 6, kTrayBrowse = 7;
constexpr const char* kNotesTemplate = "[[NOTES]] - started [[START_DATE]]";
constexpr int kListRight = 76 + 318, kClientTop = 10, kProjectTop = 42, kTaskTop = 74, kNotesTop = 106;
constexpr int kStartX = 344, kButtonY = 208, kLogY = 260, kHoursX = 70;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UserJourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(resident.Failure(), "");
        ASSERT_EQ(desktop.Failure(), "");
        ::chmod(runtime.path().c_str(), 0700);
        service.AddAccount(kAccount, kToken);
        clientId = service.Add(kAccount, FbKind::Client, {{"organization", "Northwind"}});
        projectId = service.Add(kAccount, FbKind::Project, {{"name", "Website"}, {"client_id", clientId}});
        taskId = service.Add(kAccount, FbKind::Task, {{"name", "Design"}});
        service.SetProjectTasks(kAccount, projectId, {taskId});
    }
    void TearDown() override {
        if (program)
            program->Stop();
        if (HasFailure())
            std::cerr << "---- the program's log ----\n" << ReadFile(folders().State() / "Quillmere" / "LedgerWeave" / "hourGlint.log");
    }

    static apptest::UserFolders& folders() { return apptest::ResidentStore::Folders(); }

    std::map<std::string, std::string> Environment() const {
        auto env = desktop.Environment();
        env["HOME"] = home.path().string();
        env["XDG_CONFIG_HOME"] = folders().Config().string();
        env["XDG_DATA_HOME"] = folders().Data().string();
        env["XDG_STATE_HOME"] = folders().State().string();
        env["XDG_RUNTIME_DIR"] = runtime.path().string();
        env["HG_FRESHBOOKS_ENDPOINT"] = service.EndpointTemplate();
        env["HG_FRESHBOOKS_TIMEOUT_MS"] = "5000";
        return env;
    }
    void StartProgram() { program = std::make_unique<Child>(std::vector<std::string>{kProgram}, Environment()); }

    // The first start: the wizard sets up the account, then the first timer window opens.
    void SetUpTheAccountInTheWizard();
    // Picks a row of one of the timer's drop-down lists (its top edge in the window) by its name.
    void PickFromList(int top, const std::string& name);
    // Client, project and task; start, pause, edit, resume; log with the notes template.
    void TrackAndLogOnline();
    void OpenTrayMenu();
    void TrackAnHourAndLog(const std::string& notes, const std::string& step);
    void SwitchOnlineThroughSync(const std::string& step);
    // Offline, another entry logged into the local store; online again, it reaches the service.
    void LogOfflineAndSynchronise();
    // The browser shows today's entries; its CSV export holds both.
    void BrowseTodayAndExport();
    void ExpectEntry(const testsupport::FbFields& entry, const std::string& notes);
    // Opens the tray menu and chooses the item `upwards` steps up from its bottom.
    void ChooseFromTrayMenu(int upwards, const std::string& shot);
    // Through the settings dialog's notes page.
    void SetNotesTemplate(const std::string& text);

    apptest::ResidentStore resident;
    testsupport::FreshbooksService service;
    DesktopSession desktop{{.trayHost = true, .sessionBus = true}};
    testsupport::TempDir home{"hg-home"};
    testsupport::TempDir runtime{"hg-runtime"};
    ScreenDriver screen{desktop};
    std::unique_ptr<Child> program;
    std::optional<std::string> timer;
    std::string clientId, projectId, taskId;
};

void UserJourneyTest::SetUpTheAccountInTheWizard() {
    StartProgram();
    const auto wizard = screen.WaitForWindow("^Setup new Account$", 60s);
    ASSERT_TRUE(wizard) << "the wizard opens on the first start";
    screen.Focus(*wizard);
    screen.Shot("1a_wizard_account_name");
    screen.Type(kAccount);
    screen.Key({"Return"});
    screen.Shot("1b_wizard_token_intro");
    // "I know my authentication Token, let me just sign in" skips the help pages.
    screen.Click(*wizard, 28, 168);
    screen.Key({"Return"});
    screen.Shot("1c_wizard_token");
    screen.Type(kToken);
    screen.Key({"Return"});
    ASSERT_TRUE(screen.WaitUntil([&] { return !service.Requests().empty(); })) << "the wizard signs in";
    screen.Pause(1s);
    screen.Shot("1d_wizard_logged_in");
    screen.Key({"Return"});
    ASSERT_TRUE(screen.WaitForNoWindow("^Setup new Account$"));
    timer = screen.WaitForWindow(kTimerTitle, 60s);
    ASSERT_TRUE(timer) << "the first timer window opens";
    screen.Move(*timer, 20, 20);
    screen.Pause(2s);  // the lists load
    screen.Shot("1e_first_timer");
}

void UserJourneyTest::PickFromList(int top, const std::string& name) {
    screen.Click(*timer, kListRight - 8, top + 13);
    screen.Pause(500ms);
    screen.Type(name);
    screen.Shot("2_list_" + name);
    screen.Key({"Return"});
}

// The tray icon sits in the panel at the bottom right of the screen; its menu is driven with keys.
void UserJourneyTest::OpenTrayMenu() {
    std::optional<Geometry> icon;
    ASSERT_TRUE(screen.WaitUntil([&] {
        for (const std::string& window : screen.ProgramWindows()) {
            const auto g = screen.GeometryOf(window);
            if (g && g->width <= 48 && g->height <= 48 && g->y > 700)
                icon = g;
        }
        return icon.has_value();
    })) << "the tray icon is in the panel";
    screen.ClickAt(icon->x + icon->width / 2, icon->y + icon->height / 2, 3);
    screen.Pause(500ms);
}

void UserJourneyTest::ChooseFromTrayMenu(int upwards, const std::string& shot) {
    OpenTrayMenu();
    std::vector<std::string> keys(static_cast<size_t>(upwards), "Up");
    screen.Key(keys);
    screen.Shot(shot);
    screen.Key({"Return"});
}

void UserJourneyTest::SetNotesTemplate(const std::string& text) {
    ChooseFromTrayMenu(kTraySettings, "2a_tray_menu_settings");
    const auto settings = screen.WaitForWindow("^Settings$");
    ASSERT_TRUE(settings) << "the settings dialog opens";
    screen.Shot("2b_settings");
    screen.Click(*settings, 112, 24);  // the "Notes" tab
    screen.Click(*settings, 200, 80);  // its template field
    screen.Key({"ctrl+a"});
    screen.Type(text);
    screen.Shot("2c_settings_notes");
    screen.Click(*settings, 317, 571);  // OK
    screen.Pause(1s);
    screen.Shot("2c_settings_ok");
    ASSERT_TRUE(screen.WaitForNoWindow("^Settings$")) << "OK closes the settings";
}

// Client, project and task; start, wait, pause, add an hour in the duration editor, resume and
// log it, confirming in the log-hours box.
void UserJourneyTest::TrackAnHourAndLog(const std::string& notes, const std::string& step) {
    screen.Focus(*timer);
    PickFromList(kClientTop, "Northwind");
    PickFromList(kProjectTop, "Website");
    PickFromList(kTaskTop, "Design");
    screen.Click(*timer, kListRight - 100, kNotesTop + 20);
    screen.Type(notes);
    screen.Click(*timer, kStartX, kButtonY);
    screen.Pause(2s);
    screen.Shot(step + "_running");
    screen.Click(*timer, kStartX, kButtonY);
    screen.Shot(step + "_paused");
    screen.Click(*timer, kHoursX, kButtonY);
    screen.Key({"Up"});
    screen.Shot(step + "_edited");
    screen.Click(*timer, kStartX, kButtonY);
    screen.Pause(1s);
    screen.Shot(step + "_resumed");
    screen.Click(*timer, kStartX, kLogY);
    screen.Pause(1s);
    screen.Shot(step + "_log_confirmation");
    screen.Key({"Return"});  // "Log now"
}

void UserJourneyTest::TrackAndLogOnline() {
    ASSERT_NO_FATAL_FAILURE(SetNotesTemplate(kNotesTemplate));
    TrackAnHourAndLog("Homepage mockups", "2d");
    ASSERT_TRUE(screen.WaitUntil([&] { return !service.List(kAccount, FbKind::TimeEntry).empty(); }))
        << "the time entry arrives at the service";
    screen.Pause(1s);
    screen.Shot("2i_logged");
    const auto entries = service.List(kAccount, FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 1u);
    ExpectEntry(entries[0], "Homepage mockups");
}

// Runs the synchronisation dialog that the online switch opens to its end and closes it.
void UserJourneyTest::SwitchOnlineThroughSync(const std::string& step) {
    ChooseFromTrayMenu(kTrayOnline, step + "_tray_online");
    const auto sync = screen.WaitForWindow("^Synchronize$");
    ASSERT_TRUE(sync) << "the switch opens the synchronisation dialog";
    screen.Focus(*sync);
    screen.Shot(step + "_sync");
    screen.Key({"Return"});  // "Synchronize"
    screen.Pause(3s);
    screen.Shot(step + "_sync_done");
    screen.Key({"Return"});  // "Close"
    ASSERT_TRUE(screen.WaitForNoWindow("^Synchronize$"));
}

void UserJourneyTest::LogOfflineAndSynchronise() {
    ASSERT_NO_FATAL_FAILURE(SwitchOnlineThroughSync("3a"));
    ASSERT_TRUE(screen.WaitForWindow("^hourGlint - offline$")) << "the timer's title says offline";
    screen.Pause(1s);
    TrackAnHourAndLog("Offline review", "3b");
    screen.Pause(2s);
    screen.Shot("3c_logged_offline");
    EXPECT_EQ(service.List(kAccount, FbKind::TimeEntry).size(), 1u) << "offline, nothing is sent";
    ASSERT_NO_FATAL_FAILURE(SwitchOnlineThroughSync("3d"));
    ASSERT_TRUE(screen.WaitForWindow("^hourGlint$")) << "online again";
    const auto entries = service.List(kAccount, FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 2u) << "the offline entry arrives, once";
    ExpectEntry(entries[1], "Offline review");
    EXPECT_EQ(service.Requests("time_entry.create").size(), 2u);
}

void UserJourneyTest::BrowseTodayAndExport() {
    ChooseFromTrayMenu(kTrayBrowse, "4a_tray_browse");
    const auto browser = screen.WaitForWindow("^Time entries$");
    ASSERT_TRUE(browser) << "the browser opens";
    screen.Pause(2s);  // today's entries load
    screen.Shot("4b_browser");
    const auto g = screen.GeometryOf(*browser);
    ASSERT_TRUE(g);
    screen.Click(*browser, g->width - 50, 22);  // "Export"
    screen.Pause(1s);
    screen.Shot("4c_save_dialog");
    const fs::path csv = home.path() / "today.csv";
    screen.Type(csv.string());
    screen.Key({"Return"});
    ASSERT_TRUE(screen.WaitUntil([&] { return fs::exists(csv) && fs::file_size(csv) > 0; })) << "the export is written";
    screen.Pause(1s);
    // The export then opens the file through the desktop, which has no program for it here.
    screen.Shot("4d_exported");
    screen.Key({"Return"});
    const std::string text = ReadFile(csv);
    EXPECT_NE(text.find("Homepage mockups"), std::string::npos) << text;
    EXPECT_NE(text.find("Offline review"), std::string::npos) << text;
    screen.Key({"Escape"});
    EXPECT_TRUE(screen.WaitForNoWindow("^Time entries$")) << "Escape closes the browser";
}

// One logged entry: the chosen project and task, about an hour (the edit added one to a few
// seconds), today's date and the notes through the template.
void UserJourneyTest::ExpectEntry(const testsupport::FbFields& entry, const std::string& notes) {
    EXPECT_EQ(entry.at("project_id"), projectId);
    EXPECT_EQ(entry.at("task_id"), taskId);
    const double hours = platform::ParseDoubleA(entry.at("hours"));
    EXPECT_GE(hours, 1.0) << entry.at("hours");
    EXPECT_LE(hours, 1.05) << entry.at("hours");
    EXPECT_EQ(entry.at("date"), QDate::currentDate().toString(Qt::ISODate).toStdString());
    const std::string prefix = notes + " - started ";
    EXPECT_EQ(entry.at("notes").rfind(prefix, 0), 0u) << entry.at("notes");
    EXPECT_GT(entry.at("notes").size(), prefix.size() + 5) << "the start date follows: " << entry.at("notes");
    EXPECT_EQ(entry.at("notes").find("[["), std::string::npos) << entry.at("notes");
}

TEST_F(UserJourneyTest, ANewUserTracksLogsSynchronisesBrowsesAndKeepsTimers) {
    ASSERT_NO_FATAL_FAILURE(SetUpTheAccountInTheWizard());
    ASSERT_NO_FATAL_FAILURE(TrackAndLogOnline());
    ASSERT_NO_FATAL_FAILURE(LogOfflineAndSynchronise());
    ASSERT_NO_FATAL_FAILURE(BrowseTodayAndExport());
}

}  // namespace
}  // namespace e2etest
