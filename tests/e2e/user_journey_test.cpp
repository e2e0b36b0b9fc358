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
#include <QDateTime>

#include <algorithm>
#include <filesystem>
#include <functional>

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
// Modifier bits of a stored hotkey.
constexpr std::uint32_t kCtrl = 2, kAlt = 1;
// The tray menu's items counted upwards from its last one, "Exit".
constexpr int kTrayExit = 1, kTraySettings = 4, kTrayOnline = 6, kTrayBrowse = 7;
constexpr const char* kNotesTemplate = "[[NOTES]] - started [[START_DATE]]";
// Places inside the timer window, as it lays out its controls.
constexpr int kListRight = 76 + 318, kClientTop = 10, kProjectTop = 42, kTaskTop = 74, kNotesTop = 106;
constexpr int kStartX = 344, kButtonY = 208, kLogY = 260, kHoursX = 70;
// Places inside the time-entry browser: the arrow of the From field and the Display button.
constexpr int kFromArrowX = 97, kDisplayX = 259, kRangeY = 18;

// How long after the journey starts the program's midnight comes: on a usual run after the first
// entry has been logged and before the browser opens.
constexpr std::chrono::seconds kMidnightAfter{45};

// A time zone as TZ names it: `east` seconds ahead of UTC all year.
std::string FixedZone(int east) {
    const int west = -east;  // TZ counts the offset westwards
    const int size = std::abs(west);
    return QString::asprintf("HGT%c%02d:%02d:%02d", west < 0 ? '-' : '+', size / 3600, size / 60 % 60, size % 60)
        .toStdString();
}

// A day as the service writes it (yyyy-mm-dd).
QDate Day(const std::string& text) { return QDate::fromString(QString::fromStdString(text), Qt::ISODate); }

// The text of the element `name` in a request's body; empty when it has none.
std::string ElementText(const std::string& body, const std::string& name) {
    const std::size_t start = body.find("<" + name + ">");
    if (start == std::string::npos)
        return {};
    const std::size_t from = start + name.size() + 2;
    return body.substr(from, body.find("</" + name + ">", from) - from);
}

// The journey runs on a bare X server and once more under a real window manager (openbox),
// which places, frames and focuses the windows as a user's desktop does. The program runs in a
// time zone whose midnight comes kMidnightAfter after the start: every journey crosses midnight.
class UserJourneyTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Local time is UTC plus the offset: a whole number of days at midnight.
        const qint64 midnight = QDateTime::currentSecsSinceEpoch() + kMidnightAfter.count();
        zoneEast = static_cast<int>((86400 - midnight % 86400) % 86400);
        if (zoneEast > 43200)
            zoneEast -= 86400;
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
            std::cerr << "---- the program's log ----\n" << apptest::ReadFile(folders().State() / "Quillmere" / "LedgerWeave" / "hourGlint.log");
    }

    static apptest::UserFolders& folders() { return apptest::ResidentStore::Folders(); }

    std::map<std::string, std::string> Environment() const {
        auto env = desktop.Environment();
        env["TZ"] = FixedZone(zoneEast);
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
    bool OpensAPopup(const std::function<void()>& click);
    void TrackAnHourAndLog(const std::string& notes, const std::string& step);
    void SwitchOnlineThroughSync(const std::string& step);
    // Offline, another entry logged into the local store; online again, it reaches the service.
    void LogOfflineAndSynchronise();
    // The browser opens on today; From goes back to the earliest entry's day; the CSV export holds
    // both entries.
    void BrowseAndExport();
    void ExitFromTheTray(const std::string& step);
    void PresetAHotkey();
    // A timer started in the window and one from the hotkey, kept at Exit, come back.
    void KeepTwoTimersOverAnExit();
    void StartAndConnect(const std::string& step);
    std::vector<std::string> TimerWindows(std::size_t expected);
    // Kills the program while a timer runs and starts it again.
    void KillWhileATimerRuns();
    // How often the program has read the project list from the service so far.
    std::size_t ProjectListLoads() const;
    void WaitForTheLists(std::size_t loadsBefore);
    // The saved timers of the account, read from the store file while the program is not running.
    std::vector<program::TimeCounterRecord> SavedTimers();
    // The program's local time and calendar day now.
    QDateTime ProgramNow() const { return QDateTime::currentDateTimeUtc().toOffsetFromUtc(zoneEast); }
    QDate ProgramToday() const { return ProgramNow().date(); }
    // `loggedFrom`: the program's day before the entry's Log click.
    void ExpectEntry(const testsupport::FbFields& entry, const std::string& notes, const QDate& loggedFrom);
    // Opens the tray menu and chooses the item `upwards` steps up from its bottom.
    void ChooseFromTrayMenu(int upwards, const std::string& shot);
    // Through the settings dialog's notes page.
    void SetNotesTemplate(const std::string& text);

    apptest::ResidentStore resident;
    testsupport::FreshbooksService service;
    DesktopSession desktop{{.trayHost = true, .sessionBus = true, .windowManager = GetParam()}};
    testsupport::TempDir home{"hg-home"};
    testsupport::TempDir runtime{"hg-runtime"};
    ScreenDriver screen{desktop, GetParam() ? "openbox_" : ""};
    std::unique_ptr<Child> program;
    std::optional<std::string> timer;
    std::string clientId, projectId, taskId;
    int zoneEast = 0;  // the program's time zone, in seconds ahead of UTC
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
    const std::size_t loads = ProjectListLoads();
    screen.Key({"Return"});
    ASSERT_TRUE(screen.WaitForNoWindow("^Setup new Account$"));
    timer = screen.WaitForWindow(kTimerTitle, 60s);
    ASSERT_TRUE(timer) << "the first timer window opens";
    screen.Move(*timer, 20, 20);
    ASSERT_NO_FATAL_FAILURE(WaitForTheLists(loads));
    screen.Shot("1e_first_timer");
}

void UserJourneyTest::PickFromList(int top, const std::string& name) {
    ASSERT_TRUE(OpensAPopup([&] { screen.Click(*timer, kListRight - 8, top + 13); })) << "the list opens";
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
    ASSERT_TRUE(OpensAPopup([&] { screen.ClickAt(icon->x + icon->width / 2, icon->y + icon->height / 2, 3); }))
        << "the tray menu opens";
}

// Whether the click opened a menu or a list (a window of the program that was not visible before).
bool UserJourneyTest::OpensAPopup(const std::function<void()>& click) {
    const auto before = screen.ProgramWindows();
    click();
    return screen.WaitUntil(
        [&] {
            for (const std::string& window : screen.ProgramWindows())
                if (std::find(before.begin(), before.end(), window) == before.end())
                    return true;
            return false;
        },
        10s);
}

void UserJourneyTest::ChooseFromTrayMenu(int upwards, const std::string& shot) {
    ASSERT_NO_FATAL_FAILURE(OpenTrayMenu());
    std::vector<std::string> keys(static_cast<size_t>(upwards), "Up");
    screen.Key(keys);
    screen.Shot(shot);
    screen.Key({"Return"});
}

void UserJourneyTest::SetNotesTemplate(const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(ChooseFromTrayMenu(kTraySettings, "2a_tray_menu_settings"));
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
    const QDate loggedFrom = ProgramToday();
    ASSERT_NO_FATAL_FAILURE(TrackAnHourAndLog("Homepage mockups", "2d"));
    ASSERT_TRUE(screen.WaitUntil([&] { return !service.List(kAccount, FbKind::TimeEntry).empty(); }))
        << "the time entry arrives at the service";
    screen.Pause(1s);
    screen.Shot("2i_logged");
    const auto entries = service.List(kAccount, FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 1u);
    ExpectEntry(entries[0], "Homepage mockups", loggedFrom);
}

// Runs the synchronisation dialog that the online switch opens to its end and closes it.
void UserJourneyTest::SwitchOnlineThroughSync(const std::string& step) {
    ASSERT_NO_FATAL_FAILURE(ChooseFromTrayMenu(kTrayOnline, step + "_tray_online"));
    const auto sync = screen.WaitForWindow("^Synchronize$");
    ASSERT_TRUE(sync) << "the switch opens the synchronisation dialog";
    screen.Focus(*sync);
    screen.Shot(step + "_sync");
    screen.Key({"Return"});  // "Synchronize"
    screen.Pause(2s);
    screen.Shot(step + "_sync_done");
    // Enter does nothing while the run goes on; once it has ended, it is "Close".
    ASSERT_TRUE(screen.WaitUntil([&] {
        if (screen.WindowsNamed("^Synchronize$").empty())
            return true;
        screen.Key({"Return"});
        return false;
    })) << "the synchronisation ends and its dialog closes";
}

std::size_t UserJourneyTest::ProjectListLoads() const { return service.Requests("project.list").size(); }

// The timer's lists are filled once the program has read the projects again.
void UserJourneyTest::WaitForTheLists(std::size_t loadsBefore) {
    ASSERT_TRUE(screen.WaitUntil([&] { return ProjectListLoads() > loadsBefore; }, 60s)) << "the projects are read";
    screen.Pause(1s);
}

void UserJourneyTest::LogOfflineAndSynchronise() {
    ASSERT_NO_FATAL_FAILURE(SwitchOnlineThroughSync("3a"));
    ASSERT_TRUE(screen.WaitForWindow("^hourGlint - offline$")) << "the timer's title says offline";
    screen.Pause(1s);
    const QDate loggedFrom = ProgramToday();
    ASSERT_NO_FATAL_FAILURE(TrackAnHourAndLog("Offline review", "3b"));
    screen.Pause(2s);
    screen.Shot("3c_logged_offline");
    EXPECT_EQ(service.List(kAccount, FbKind::TimeEntry).size(), 1u) << "offline, nothing is sent";
    ASSERT_NO_FATAL_FAILURE(SwitchOnlineThroughSync("3d"));
    ASSERT_TRUE(screen.WaitForWindow("^hourGlint$")) << "online again";
    const auto entries = service.List(kAccount, FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 2u) << "the offline entry arrives, once";
    ExpectEntry(entries[1], "Offline review", loggedFrom);
    EXPECT_EQ(service.Requests("time_entry.create").size(), 2u);
}

// The entries are dated the days they were logged, and the browser opens on the day it opens: when
// midnight came in between, the entries are a day before the browser's today. As a user would,
// From is moved back to the earliest entry's day in its calendar before the entries are exported.
void UserJourneyTest::BrowseAndExport() {
    const auto entries = service.List(kAccount, FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 2u);
    const QDate earliest = std::min(Day(entries[0].at("date")), Day(entries[1].at("date")));
    const std::size_t loads = service.Requests("time_entry.list").size();
    std::vector<testsupport::FbRequest> lists;
    const auto loaded = [&](std::size_t count) {
        return screen.WaitUntil([&] {
            lists = service.Requests("time_entry.list");
            return lists.size() >= count;
        });
    };
    const QDate openedFrom = ProgramToday();
    ASSERT_NO_FATAL_FAILURE(ChooseFromTrayMenu(kTrayBrowse, "4a_tray_browse"));
    const auto browser = screen.WaitForWindow("^Time entries$");
    ASSERT_TRUE(browser) << "the browser opens";
    ASSERT_TRUE(loaded(loads + 1)) << "the browser loads the entries";
    const QDate today = Day(ElementText(lists[loads].body, "date_from"));
    EXPECT_TRUE(today >= openedFrom && today <= ProgramToday()) << lists[loads].body;
    EXPECT_EQ(ElementText(lists[loads].body, "date_to"), ElementText(lists[loads].body, "date_from"));
    ASSERT_TRUE(earliest.isValid() && earliest <= today) << earliest.toString(Qt::ISODate).toStdString();
    screen.Pause(1s);
    screen.Shot("4b_browser");
    // In From's calendar each Left goes a day back and Enter takes the day.
    ASSERT_TRUE(OpensAPopup([&] { screen.Click(*browser, kFromArrowX, kRangeY); })) << "From's calendar opens";
    if (earliest < today)
        screen.Key(std::vector<std::string>(static_cast<std::size_t>(earliest.daysTo(today)), "Left"));
    screen.Shot("4b_from_calendar");
    screen.Key({"Return"});
    screen.Click(*browser, kDisplayX, kRangeY);
    ASSERT_TRUE(loaded(loads + 2)) << "Display loads the entries again";
    EXPECT_EQ(ElementText(lists[loads + 1].body, "date_from"), earliest.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(ElementText(lists[loads + 1].body, "date_to"), today.toString(Qt::ISODate).toStdString());
    screen.Pause(1s);
    screen.Shot("4b_browser_from_earliest");
    const auto g = screen.GeometryOf(*browser);
    ASSERT_TRUE(g);
    screen.Click(*browser, g->width - 50, 22);  // "Export"
    ASSERT_TRUE(screen.WaitForWindow("^Save As$")) << "the export asks where to save";
    screen.Pause(500ms);
    screen.Shot("4c_save_dialog");
    // The dialog starts in the home folder (it has no documents folder): a name is enough.
    const fs::path csv = home.path() / "entries.csv";
    screen.Key({"ctrl+a"});  // in place of the suggested name
    screen.Type("entries.csv");
    screen.Key({"Return"});
    ASSERT_TRUE(screen.WaitUntil([&] { return fs::exists(csv) && fs::file_size(csv) > 0; })) << "the export is written";
    screen.Pause(1s);
    // The export then opens the file through the desktop, which has no program for it here.
    screen.Shot("4d_exported");
    // Each entry ends a line with its notes, hours and day.
    const std::string text = apptest::ReadFile(csv);
    for (const auto& entry : entries) {
        const std::string end =
            "\"" + entry.at("notes") + "\",\"" + entry.at("hours") + "\",\"" + entry.at("date") + "\"\r\n";
        EXPECT_NE(text.find(end), std::string::npos) << end << "in\n" << text;
    }
    // Escape closes that message, then the browser.
    EXPECT_TRUE(screen.WaitUntil([&] {
        if (screen.WindowsNamed("^Time entries$").empty())
            return true;
        screen.Key({"Escape"});
        return false;
    })) << "Escape closes the browser";
}

void UserJourneyTest::ExitFromTheTray(const std::string& step) {
    ASSERT_NO_FATAL_FAILURE(ChooseFromTrayMenu(kTrayExit, step + "_tray_exit"));
}

// No dialog of the program edits the hotkey rows: the row goes into the settings file while the
// program is not running, as an administrator would preset it.
void UserJourneyTest::PresetAHotkey() {
    quillmere::ledgerWeave::TMR_HOTKEY row;
    row.Shortcut = L"Ctrl+Alt+K";
    row.Key = quillmere::ledgerWeave::TMR_HOTKEY::JoinKey('K', kCtrl | kAlt);
    row.ProjectId = QString::fromStdString(projectId).toStdWString();
    row.TaskId = QString::fromStdString(taskId).toStdWString();
    row.Active = true;
    SetHotkey(0, row);
}

// Every later start asks for the account to connect (the wizard stored no auto-login).
void UserJourneyTest::StartAndConnect(const std::string& step) {
    StartProgram();
    const auto chooser = screen.WaitForWindow("^Connect to FreshBooks$", 60s);
    ASSERT_TRUE(chooser) << "the account chooser opens";
    screen.Focus(*chooser);
    screen.Shot(step + "_connect");
    screen.Key({"Return"});  // OK with "acme" selected
    ASSERT_TRUE(screen.WaitForNoWindow("^Connect to FreshBooks$"));
}

// The visible timer windows, moved apart so that none hides another.
std::vector<std::string> UserJourneyTest::TimerWindows(std::size_t expected) {
    std::vector<std::string> windows;
    screen.WaitUntil([&] {
        windows = screen.WindowsNamed(kTimerTitle);
        return windows.size() >= expected;
    }, 60s);
    for (std::size_t i = 0; i < windows.size(); ++i)
        screen.Move(windows[i], 20 + 460 * static_cast<int>(i % 2), 20 + 330 * static_cast<int>(i / 2));
    return windows;
}

void UserJourneyTest::KeepTwoTimersOverAnExit() {
    ASSERT_NO_FATAL_FAILURE(ExitFromTheTray("5a"));
    ASSERT_EQ(program->Wait(30s), 0) << "Exit ends the program";
    PresetAHotkey();
    std::size_t loads = ProjectListLoads();
    ASSERT_NO_FATAL_FAILURE(StartAndConnect("5b"));
    auto windows = TimerWindows(1);
    ASSERT_EQ(windows.size(), 1u);
    timer = windows[0];
    // The window that has loaded its lists first owns the hotkeys.
    ASSERT_NO_FATAL_FAILURE(WaitForTheLists(loads));
    screen.Click(*timer, kStartX, kButtonY);
    screen.Pause(3s);
    screen.Key({"ctrl+alt+k"});
    windows = TimerWindows(2);
    ASSERT_EQ(windows.size(), 2u) << "the hotkey opens a second timer";
    screen.Pause(2s);
    screen.Shot("5c_two_timers");
    ASSERT_NO_FATAL_FAILURE(ExitFromTheTray("5d"));
    screen.Pause(1s);
    screen.Shot("5e_close_question");
    // Keep, do the same for all timers, and no logging now.
    screen.Key({"space", "Tab", "space", "Tab", "space"});
    ASSERT_EQ(program->Wait(30s), 0) << "Exit ends the program";

    // The first timer, paused by the hotkey's one, and the running hotkey timer, both kept.
    auto saved = SavedTimers();
    ASSERT_EQ(saved.size(), 2u);
    std::sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a.state < b.state; });
    EXPECT_EQ(saved[0].state, program::kTimerPaused);
    EXPECT_GE(program::SecondsBetween(saved[0].start, saved[0].lastActive), 2);
    EXPECT_LE(program::SecondsBetween(saved[0].start, saved[0].lastActive), 8);
    EXPECT_EQ(saved[1].state, program::kTimerKept);
    for (const auto& record : saved) {
        EXPECT_EQ(record.projectId, std::stol(projectId));
        EXPECT_EQ(record.taskId, std::stol(taskId));
    }

    loads = ProjectListLoads();
    ASSERT_NO_FATAL_FAILURE(StartAndConnect("5f"));
    windows = TimerWindows(2);
    EXPECT_EQ(windows.size(), 2u) << "both timers come back";
    // Each restores once the project list has arrived.
    ASSERT_NO_FATAL_FAILURE(WaitForTheLists(loads));
    screen.Pause(1s);
    screen.Shot("5g_timers_back");
}

// The running timer survives the program being killed: it was saved within the last minute.
void UserJourneyTest::KillWhileATimerRuns() {
    const QDateTime killed = ProgramNow();
    program->Signal(SIGKILL);
    ASSERT_TRUE(program->Wait(10s));
    const auto saved = SavedTimers();
    ASSERT_EQ(saved.size(), 2u);
    const auto running = std::find_if(saved.begin(), saved.end(),
                                      [](const auto& record) { return record.state == program::kTimerRunning; });
    ASSERT_NE(running, saved.end()) << "the running timer was saved as running";
    const double killedOle = QDate(1899, 12, 30).daysTo(killed.date()) +
                             killed.time().msecsSinceStartOfDay() / 86400000.0;
    EXPECT_LE(program::SecondsBetween(running->lastActive, killedOle), 60);
    EXPECT_GE(program::SecondsBetween(running->lastActive, killedOle), -2);

    StartProgram();
    const auto chooser = screen.WaitForWindow("^Connect to FreshBooks$", 60s);
    ASSERT_TRUE(chooser);
    screen.Focus(*chooser);
    screen.Key({"Return"});
    // The restore asks about the timer that was still ticking: No resumes it with the time between.
    ASSERT_TRUE(screen.WaitUntil([&] { return screen.WindowsNamed(kTimerTitle).size() >= 3; }, 60s))
        << "two timer windows and the restore question";
    screen.Pause(1s);
    screen.Shot("6a_restore_question");
    screen.Key({"alt+n"});
    const auto windows = TimerWindows(2);
    EXPECT_EQ(windows.size(), 2u) << "both timers are back, and nothing else asks";
    screen.Pause(2s);
    screen.Shot("6b_back_after_kill");
}

std::vector<program::TimeCounterRecord> UserJourneyTest::SavedTimers() {
    StowkeeperDLL store{fs::path(HG_TEST_BIN_DIR) / "libstowkeeper.so"};
    program::StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
    std::vector<program::TimeCounterRecord> records;
    for (long id : program::SavedTimersToReopen(counters))
        records.push_back(counters.Get(id));
    store.Shutdown();
    return records;
}

// One logged entry: the chosen project and task, about an hour (the edit added one to a few
// seconds), the notes through the template and the day of the Log click, which is today unless
// midnight came between that click and now.
void UserJourneyTest::ExpectEntry(const testsupport::FbFields& entry, const std::string& notes,
                                  const QDate& loggedFrom) {
    EXPECT_EQ(entry.at("project_id"), projectId);
    EXPECT_EQ(entry.at("task_id"), taskId);
    const double hours = platform::ParseDoubleA(entry.at("hours"));
    EXPECT_GE(hours, 1.0) << entry.at("hours");
    EXPECT_LE(hours, 1.05) << entry.at("hours");
    const QDate day = QDate::fromString(QString::fromStdString(entry.at("date")), Qt::ISODate);
    EXPECT_TRUE(day >= loggedFrom && day <= ProgramToday())
        << entry.at("date") << ", logged from " << loggedFrom.toString(Qt::ISODate).toStdString();
    const std::string prefix = notes + " - started ";
    EXPECT_EQ(entry.at("notes").rfind(prefix, 0), 0u) << entry.at("notes");
    EXPECT_GT(entry.at("notes").size(), prefix.size() + 5) << "the start date follows: " << entry.at("notes");
    EXPECT_EQ(entry.at("notes").find("[["), std::string::npos) << entry.at("notes");
}

TEST_P(UserJourneyTest, ANewUserTracksLogsSynchronisesBrowsesAndKeepsTimers) {
    ASSERT_NO_FATAL_FAILURE(SetUpTheAccountInTheWizard());
    ASSERT_NO_FATAL_FAILURE(TrackAndLogOnline());
    ASSERT_NO_FATAL_FAILURE(LogOfflineAndSynchronise());
    ASSERT_NO_FATAL_FAILURE(BrowseAndExport());
    ASSERT_NO_FATAL_FAILURE(KeepTwoTimersOverAnExit());
    ASSERT_NO_FATAL_FAILURE(KillWhileATimerRuns());
}

INSTANTIATE_TEST_SUITE_P(Desktop, UserJourneyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderOpenbox" : "WithoutWindowManager";
                         });

}  // namespace
}  // namespace e2etest
