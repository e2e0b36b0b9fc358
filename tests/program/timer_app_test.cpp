// The running program in one process under the offscreen platform (which has no notification
// area): its timer windows, tray menu and closing paths together, on the real local store with a
// database file of the test's own and the real connector talking to the local FreshBooks service.
// The windows' own timers run, so that ticks fire while a question is open, as they do for a user.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "app/data_cache.h"
#include "app/file_log.h"
#include "app/hotkey_settings.h"
#include "app/settings.h"
#include "app/task_list_request.h"
#include "app/store_prompt.h"
#include "own_store_fixture.h"
#include "platform/oledate.h"
#include "program/close_dialog.h"
#include "program/program_dialogs.h"
#include "program/saved_timers.h"
#include "program/timer_app.h"
#include "timer/clock.h"
#include "sync/journal/write_back_journal.h"
#include "timer/log_sender.h"
#include "platform/text.h"
#include "../timer/window_test_support.h"

namespace program {
namespace {

using namespace std::chrono_literals;

// Answers every "Log Hours?" box that opens from now on with `reply`, each one `wait` after it
// opened (the program's ticks go on meanwhile).
class CloseBoxAnswers : public QObject {
public:
    CloseBoxAnswers(CloseReply reply, int waitMs) : reply_(reply), waitMs_(waitMs) {
        connect(&poll_, &QTimer::timeout, this, &CloseBoxAnswers::Look);
        poll_.start(20);
    }
    int Asked() const { return asked_; }
    // The timers' titles as the boxes named them, in the order asked.
    const std::vector<std::string>& Titles() const { return titles_; }

private:
    void Look() {
        auto* box = qobject_cast<CloseTimerConfirmation*>(QApplication::activeModalWidget());
        if (!box || box->property("answering").toBool())
            return;
        box->setProperty("answering", true);
        ++asked_;
        if (auto* title = box->findChild<QLabel*>(QStringLiteral("timerTitle")))
            titles_.push_back(title->text().toStdString());
        QTimer::singleShot(waitMs_, box, [box, reply = reply_] {
            box->KeepBox()->setChecked(reply.keep);
            if (box->AllBox())
                box->AllBox()->setChecked(reply.sameForAll);
            (reply.answer == CloseAnswer::Yes  ? box->YesButton()
             : reply.answer == CloseAnswer::No ? box->NoButton()
                                               : box->CancelButton())
                ->click();
        });
    }

    CloseReply reply_;
    int waitMs_;
    int asked_ = 0;
    std::vector<std::string> titles_;
    QTimer poll_;
};

class TimerAppTest : public programtest::OwnStoreFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(resident.Failure(), "");
        ASSERT_EQ(store.CheckDbVersion_HG(), 1);
        ASSERT_NE(RememberAcme(), 0);
        SetTimerAutoLoginToFreshBooks(true);
        SetTimerAutoLoginAccountName(L"acme");
        SetTimerCheckForNewerVersion(false);
        SetRunMultipleTimersAtSameTime(false);
        SetAutoSaveTimers(true);
        SetHideOnMinimize(true);
        SetRunningReminderOnMinutes(0);
    }
    void TearDown() override {
        app.reset();
        cache.StopLoader(true);
        if (restartedCache)
            restartedCache->StopLoader(true);
        RemoveStorePrompt(store);
    }

    void Start() {
        FreshbooksDataCache& lists = restartedCache ? *restartedCache : cache;
        finished = false;
        app = std::make_unique<TimerApplication>(ProgramServices{manager, lists, store, tallyport, clock, nullptr});
        connect = QObject::connect(app.get(), &TimerApplication::finished, [this] { finished = true; });
        ASSERT_TRUE(app->Start());
        ASSERT_TRUE(app->MainWindow());
    }
    // The next start of the program, on lists loaded afresh, once this one has ended (by Exit, or
    // dropped as it stands, as a kill leaves it).
    void Restart() {
        app.reset();
        if (restartedCache)
            restartedCache->StopLoader(true);
        restartedCache = std::make_unique<FreshbooksDataCache>(manager, [] { return platform::OleDateNowLocal(); });
        Start();
    }

    // The tray menu item of `command`, as the menu shows it now.
    QAction* Item(int command) {
        app->GetTray().Refresh();
        std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
            for (QAction* action : menu->actions()) {
                if (action->menu())
                    if (QAction* inner = find(action->menu()))
                        return inner;
                if (!action->isSeparator() && action->data().toInt() == command)
                    return action;
            }
            return nullptr;
        };
        return find(app->GetTray().Menu());
    }
    // Chooses a tray menu item as the user does.
    void Choose(int command) {
        QAction* item = Item(command);
        ASSERT_TRUE(item) << command;
        item->trigger();
    }

    static int Running(const std::vector<CSkinedTimerDlg*>& windows) {
        return static_cast<int>(
            std::count_if(windows.begin(), windows.end(), [](CSkinedTimerDlg* w) { return w->Clock().IsRunning(); }));
    }

    // The account's saved timers in the store, by id.
    std::map<long, TimeCounterRecord> SavedRows() {
        StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
        std::map<long, TimeCounterRecord> rows;
        for (long id : SavedTimersToReopen(counters))
            rows[id] = counters.Get(id);
        return rows;
    }
    bool WaitForRows(std::size_t count) {
        return QTest::qWaitFor([&] { return SavedRows().size() >= count; }, 5000);
    }

    // The rows of the tray's "Running Timers" menu as it shows them now.
    std::vector<std::string> TrayRows() {
        std::vector<std::string> rows;
        for (int command = kRunningTimersFirstCommand; command <= kRunningTimersLastCommand; ++command) {
            QAction* row = Item(command);
            if (!row || !row->isEnabled())
                break;
            rows.push_back(row->text().toStdString());
        }
        return rows;
    }

    // A paused saved timer of the project and task "Website" - "Design" at FreshBooks, first
    // started an hour ago and holding 1232 s, whose send of 602 s reached FreshBooks without an
    // answer; its id.
    long SavedTimerWithALostSend() {
        using testsupport::FbFault;
        const std::string project = service.Add("acme", testsupport::FbKind::Project, {{"name", "Website"}});
        const std::string task = service.Add("acme", testsupport::FbKind::Task, {{"name", "Design"}});
        service.SetProjectTasks("acme", project, {task});
        const timer::UtcSeconds firstStart = clock.NowUtc() - 3600;
        TimeCounterRecord row;
        row.projectId = std::stol(project);
        row.taskId = std::stol(task);
        row.notes = L"menu";
        row.firstStart = platform::LocalOleDateOfUtcSeconds(firstStart);
        row.lastActive = platform::LocalOleDateOfUtcSeconds(firstStart + 1800);
        row.start = platform::LocalOleDateOfUtcSeconds(firstStart + 1800 - 1232);
        row.state = kTimerPaused;
        StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
        const long id = counters.Add(counters.AccountId(), row);
        EXPECT_GT(id, 0);

        manager.ConnectStoredLogin(L"acme");
        service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
        timer::LogSender sender(manager);
        sender.SetSavedTimerSource([id] { return id; });
        const timer::LogEntry sent{platform::Utf8ToWide(project), platform::Utf8ToWide(task), L"0.17", L"menu",
                                   L"2024-03-05", false, 602, firstStart};
        EXPECT_EQ(sender.Log(manager.GetDataConnection(false), sent, [](timer::LogOutcome, const timer::Arrival&) {})
                      .outcome,
                  timer::LogOutcome::Unknown);
        manager.DisconnectAll();
        EXPECT_EQ(OpenNotes(), 1u);
        return id;
    }
    // The open notes of logs (not the entries kept for them while others are open).
    std::size_t OpenNotes() {
        const auto open = timer::ProcessUploadJournal()->Open(L"acme", store.GetDatabaseIdentity());
        return std::count_if(open.begin(), open.end(),
                             [](const syncrun::UploadNote& note) { return note.objectType == timer::kTimerLogNote; });
    }
    // The restored timer cannot look its send up.
    void RefuseEntryLists() {
        testsupport::FbFault unlisted = testsupport::FbFault::ServiceFails("time_entry.list");
        unlisted.times = 1000;
        service.InjectFault(unlisted);
    }

    FreshbooksDataCache cache{manager, [] { return platform::OleDateNowLocal(); }};
    std::unique_ptr<FreshbooksDataCache> restartedCache;  // the lists of a restart
    timer::SystemClock clock;
    std::unique_ptr<TimerApplication> app;
    QMetaObject::Connection connect;
    bool finished = false;
};

// One window owns the tray at any time and the menu follows it: a second timer started from the
// tray takes the tray, and unless several timers may run, the first one pauses and stays paused.
struct SecondTimerCase {
    const char* name;
    bool runMultiple;
};

class SecondTimerTest : public TimerAppTest, public ::testing::WithParamInterface<SecondTimerCase> {};

TEST_P(SecondTimerTest, TheNewTimerOwnsTheTrayAndTheMenuFollowsIt) {
    SetRunMultipleTimersAtSameTime(GetParam().runMultiple);
    Start();
    CSkinedTimerDlg* first = app->MainWindow();
    Choose(kStartTimer);
    ASSERT_TRUE(first->Clock().IsRunning());
    EXPECT_EQ(Item(kStartTimer)->text().toStdString(), "Stop Timer");

    Choose(kStartNewTimer);
    const auto windows = app->Windows();
    ASSERT_EQ(windows.size(), 2u);
    CSkinedTimerDlg* second = windows.back();
    EXPECT_TRUE(second->Clock().IsRunning());
    EXPECT_EQ(first->Clock().IsRunning(), GetParam().runMultiple);
    EXPECT_TRUE(second->OwnsTrayIcon());
    EXPECT_FALSE(first->OwnsTrayIcon());
    EXPECT_EQ(Item(kStartTimer)->text().toStdString(), "Stop Timer") << "the menu shows the new timer";
    timertest::Shoot(app->GetTray().Menu(), (std::string("tray_menu_second_timer_") + GetParam().name).c_str());

    // The menu's start item acts on the new timer: it pauses and resumes it.
    Choose(kStartTimer);
    EXPECT_TRUE(second->Clock().IsPaused());
    EXPECT_EQ(first->Clock().IsRunning(), GetParam().runMultiple);
    EXPECT_EQ(Item(kStartTimer)->text().toStdString(), "Resume Timer");
    Choose(kStartTimer);
    EXPECT_TRUE(second->Clock().IsRunning());
    EXPECT_EQ(Running(app->Windows()), GetParam().runMultiple ? 2 : 1);
    EXPECT_TRUE(second->OwnsTrayIcon());
}

INSTANTIATE_TEST_SUITE_P(Tray, SecondTimerTest,
                         ::testing::Values(SecondTimerCase{"OneTimerAtATime", false}, SecondTimerCase{"Several", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Exit, keeping the timers one box at a time while the other windows tick on: one saved row per
// timer, each as it was kept (the paused one paused, the running one kept).
TEST_F(TimerAppTest, ExitKeepingTimersOneByOneSavesOneRowEach) {
    Start();
    Choose(kStartTimer);
    Choose(kStartNewTimer);
    ASSERT_TRUE(WaitForRows(2)) << "both timers are saved while they run";

    CloseBoxAnswers keep({CloseAnswer::No, true, false}, 2500);
    Choose(kExit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
    EXPECT_EQ(keep.Asked(), 2);
    std::multiset<int> states;
    for (const auto& [id, row] : SavedRows())
        states.insert(row.state);
    EXPECT_EQ(states, (std::multiset<int>{kTimerPaused, kTimerKept}));
}

// Exit answered "Yes" for all open timers logs each one, also timers whose hours round to "0.00",
// and the program ends.
TEST_F(TimerAppTest, ExitLoggingEveryTimerEndsAlsoWhenTheHoursRoundToZero) {
    const std::string project = service.Add("acme", testsupport::FbKind::Project, {{"name", "Website"}});
    const std::string task = service.Add("acme", testsupport::FbKind::Task, {{"name", "Design"}});
    service.SetProjectTasks("acme", project, {task});
    SetSubmitTimeRoundingON(true);
    SetSubmitTimeRoundDown(1);  // down, to the minute: under a minute logs 0.00
    SetSubmitTimeRoundValue(1);
    Start();
    Choose(kStartTimer);
    Choose(kStartNewTimer);
    for (CSkinedTimerDlg* window : app->Windows()) {
        auto* projects = timertest::Control<QComboBox>(*window, CSkinedTimerDlg::kProjectList);
        ASSERT_TRUE(QTest::qWaitFor([&] { return projects->findText(QStringLiteral("Website")) >= 0; }, 10000));
        ASSERT_TRUE(timertest::Choose(projects, QStringLiteral("Website")));
        ASSERT_TRUE(timertest::Choose(timertest::Control<QComboBox>(*window, CSkinedTimerDlg::kTaskList),
                                      QStringLiteral("Design")));
    }
    ASSERT_EQ(Running(app->Windows()) + 1, 2) << "the first timer paused for the second";

    CloseBoxAnswers logAll({CloseAnswer::Yes, false, true}, 200);
    Choose(kExit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000)) << "Exit ends";
    EXPECT_EQ(logAll.Asked(), 1);
    const auto entries = service.List("acme", testsupport::FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries)
        EXPECT_EQ(entry.at("hours"), "0.00");
    EXPECT_TRUE(SavedRows().empty());
}

// A timer kept at Disconnect stays as it was kept when the window that ran it starts a new timer.
TEST_F(TimerAppTest, ATimerKeptAtDisconnectIsNotOverwrittenByTheNextTimer) {
    Start();
    CSkinedTimerDlg* window = app->MainWindow();
    Choose(kStartTimer);
    ASSERT_TRUE(WaitForRows(1));
    {
        CloseBoxAnswers keep({CloseAnswer::No, true, false}, 0);
        Choose(kDisconnect);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.HasOnlineConnection(); }, 5000));
        EXPECT_EQ(keep.Asked(), 1);
    }
    const auto kept = SavedRows();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second.state, kTimerKept);
    EXPECT_FALSE(window->IsStarted()) << "the disconnecting window is reset";

    manager.ConnectStoredLogin(L"acme");
    ASSERT_TRUE(manager.HasOnlineConnection());
    Choose(kStartTimer);
    ASSERT_TRUE(window->Clock().IsRunning());
    ASSERT_TRUE(WaitForRows(2)) << "the new timer gets a row of its own";
    const auto rows = SavedRows();
    ASSERT_EQ(rows.count(kept.begin()->first), 1u);
    const TimeCounterRecord& still = rows.at(kept.begin()->first);
    EXPECT_EQ(still.state, kTimerKept);
    EXPECT_EQ(still.start, kept.begin()->second.start);
}

// What a window shows as its timer's client, project and task.
std::vector<std::wstring> Shown(CSkinedTimerDlg* window) {
    return {window->GetSelClient(), window->GetSelProject(), window->GetSelTask()};
}

// Chooses a client, project and task in a window's lists as the user does.
void ChooseInLists(CSkinedTimerDlg* window, const char* client, const char* project, const char* task) {
    using timertest::Control;
    auto* clients = Control<QComboBox>(*window, CSkinedTimerDlg::kClientList);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients->findText(client) >= 0; }, 5000));
    ASSERT_TRUE(timertest::Choose(clients, client));
    ASSERT_TRUE(timertest::Choose(Control<QComboBox>(*window, CSkinedTimerDlg::kProjectList), project));
    ASSERT_TRUE(timertest::Choose(Control<QComboBox>(*window, CSkinedTimerDlg::kTaskList), task));
}

// Disconnect keeping the timers of three windows (one running and one paused go on in their
// windows, the third is the one that disconnects): each kept timer keeps its client, project and
// task, in its window and in its saved row, while the connection is closed, after connecting
// again, and after the next start; a task that FreshBooks no longer lists for its project is
// shown as gone and stays saved.
TEST_F(TimerAppTest, TimersKeptAtDisconnectKeepTheirClientProjectAndTask) {
    using testsupport::FbKind;
    const std::string acme = service.Add("acme", FbKind::Client, {{"organization", "Acme Corp"}});
    const std::string website = service.Add("acme", FbKind::Project, {{"name", "Website"}, {"client_id", acme}});
    const std::string audit = service.Add("acme", FbKind::Project, {{"name", "Audit"}, {"client_id", acme}});
    const std::string design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
    const std::string review = service.Add("acme", FbKind::Task, {{"name", "Review"}});
    service.SetProjectTasks("acme", website, {design, review});
    service.SetProjectTasks("acme", audit, {review});
    SetRunMultipleTimersAtSameTime(true);

    using Choice = std::vector<std::wstring>;
    const Choice websiteDesign{L"Acme Corp", L"Website", L"Design"}, auditReview{L"Acme Corp", L"Audit", L"Review"},
        websiteReview{L"Acme Corp", L"Website", L"Review"};
    // The saved rows as (state, client id, project id, task id).
    using Row = std::vector<long>;
    const auto savedRows = [&] {
        std::multiset<Row> rows;
        for (const auto& [id, row] : SavedRows())
            rows.insert({row.state, row.clientId, row.projectId, row.taskId});
        return rows;
    };
    const long client = std::stol(acme);
    const Row runningRow{kTimerKept, client, std::stol(website), std::stol(design)};
    Row runningOnRow = runningRow;  // saved again by its window, which goes on counting
    runningOnRow[0] = kTimerRunning;
    const Row pausedRow{kTimerPaused, client, std::stol(audit), std::stol(review)};
    const Row disconnectingRow{kTimerKept, client, std::stol(website), std::stol(review)};

    Start();
    CSkinedTimerDlg* running = app->MainWindow();
    ChooseInLists(running, "Acme Corp", "Website", "Design");
    Choose(kStartTimer);
    Choose(kStartNewTimer);
    CSkinedTimerDlg* paused = app->Windows().back();
    ChooseInLists(paused, "Acme Corp", "Audit", "Review");
    timertest::Click(*paused, CSkinedTimerDlg::kStartPause);  // paused, and it owns the tray now
    ASSERT_TRUE(paused->IsPaused());
    Choose(kStartNewTimer);
    CSkinedTimerDlg* disconnecting = app->Windows().back();
    ChooseInLists(disconnecting, "Acme Corp", "Website", "Review");
    ASSERT_EQ(app->Windows().size(), 3u);
    ASSERT_TRUE(WaitForRows(3));

    {
        CloseBoxAnswers keepAll({CloseAnswer::No, true, true}, 0);
        Choose(kDisconnect);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.HasOnlineConnection(); }, 5000));
        EXPECT_EQ(keepAll.Asked(), 1);
    }
    EXPECT_FALSE(disconnecting->IsStarted());
    // The windows see the closed connection within a second; the paused one saves itself each
    // second meanwhile.
    QTest::qWait(2500);
    ASSERT_TRUE(running->Clock().IsRunning());
    ASSERT_TRUE(paused->IsPaused());
    EXPECT_EQ(Shown(running), websiteDesign) << "while the connection is closed";
    EXPECT_EQ(Shown(paused), auditReview) << "while the connection is closed";
    timertest::Shoot(paused, "timer_kept_while_disconnected");
    EXPECT_EQ(savedRows(), (std::multiset<Row>{runningOnRow, pausedRow, disconnectingRow}));

    manager.ConnectStoredLogin(L"acme");
    ASSERT_TRUE(manager.HasOnlineConnection());
    for (CSkinedTimerDlg* window : {running, paused}) {
        window->WakeTicks();
        auto* projects = timertest::Control<QComboBox>(*window, CSkinedTimerDlg::kProjectList);
        EXPECT_TRUE(QTest::qWaitFor([&] { return projects->findText(QStringLiteral("[new project]")) >= 0; }, 5000))
            << "the lists are filled again";
    }
    QTest::qWait(1500);
    EXPECT_EQ(Shown(running), websiteDesign) << "after connecting again";
    EXPECT_EQ(Shown(paused), auditReview) << "after connecting again";

    {
        CloseBoxAnswers keepAll({CloseAnswer::No, true, true}, 0);
        Choose(kExit);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
    }
    EXPECT_EQ(savedRows(), (std::multiset<Row>{runningRow, pausedRow, disconnectingRow}));

    // The next start, on lists loaded afresh; meanwhile "Review" went from the project "Audit".
    service.SetProjectTasks("acme", audit, {});
    app.reset();
    FreshbooksDataCache restartedCache{manager, [] { return platform::OleDateNowLocal(); }};
    app = std::make_unique<TimerApplication>(ProgramServices{manager, restartedCache, store, tallyport, clock, nullptr});
    ASSERT_TRUE(app->Start());
    const auto windows = app->Windows();
    ASSERT_EQ(windows.size(), 3u) << "one window for each kept timer";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(windows.begin(), windows.end(), [](CSkinedTimerDlg* w) { return w->IsStarted(); }); },
        10000));
    QTest::qWait(1500);
    std::multiset<Choice> runningChoices;
    CSkinedTimerDlg* backPaused = nullptr;
    for (CSkinedTimerDlg* window : windows) {
        if (window->IsPaused())
            backPaused = window;
        else
            runningChoices.insert(Shown(window));
    }
    EXPECT_EQ(runningChoices, (std::multiset<Choice>{websiteDesign, websiteReview})) << "after the next start";
    ASSERT_TRUE(backPaused);
    EXPECT_EQ(Shown(backPaused), (Choice{L"Acme Corp", L"Audit", L"No Task"})) << "the task is gone from the project";
    EXPECT_NE(backPaused->GetInfoText().find(L"task"), std::wstring::npos) << backPaused->GetInfoText();
    timertest::Shoot(backPaused, "timer_kept_task_gone");
    // The paused window saves itself each second: the gone task stays saved.
    EXPECT_EQ(savedRows().count(pausedRow), 1u);
    app.reset();
    restartedCache.StopLoader(true);
}

// Going offline answers the synchronisation with "Don't synchronize": the local store holds none
// of the account's lists.
class NoSyncDialogs : public ProgramDialogs {
public:
    NoSyncDialogs() { SetProgramDialogs(this); }
    ~NoSyncDialogs() override { SetProgramDialogs(nullptr); }
    void RunSettings(QWidget*) override {}
    bool RunSync(bool, bool) override { return true; }
    void RunTimeEntriesBrowser(QWidget*) override {}
};

// A running timer goes offline with a local store that lacks its client, project and task, is
// kept at Exit and comes back at the next start, which is offline: the window names what the
// lists lost, the saved row keeps it, and the timer comes back with its time.
TEST_F(TimerAppTest, ATimerKeptOfflineComesBackAtTheNextOfflineStartWithItsChoicesKept) {
    using testsupport::FbKind;
    const std::string acme = service.Add("acme", FbKind::Client, {{"organization", "Acme Corp"}});
    const std::string website = service.Add("acme", FbKind::Project, {{"name", "Website"}, {"client_id", acme}});
    const std::string design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
    service.SetProjectTasks("acme", website, {design});
    const std::vector<long> choice{std::stol(acme), std::stol(website), std::stol(design)};
    const auto savedChoices = [&] {
        std::vector<std::vector<long>> rows;
        for (const auto& [id, row] : SavedRows())
            rows.push_back({row.clientId, row.projectId, row.taskId});
        return rows;
    };
    // Where the project is lost, no task shows beside it: both are named. The line stands
    // while the list tick runs on, in turn with the default line (the running timer's state);
    // the loader's texts do not take its place.
    const auto linesSeen = [&](CSkinedTimerDlg* window, const std::string& lostLine) {
        std::vector<std::string> seen;
        const auto look = [&] {
            const std::string line = platform::WideToUtf8(window->GetInfoText());
            if (seen.empty() || seen.back() != line)
                seen.push_back(line);
            return line == lostLine;
        };
        if (QTest::qWaitFor(look, 5000)) {
            seen = {seen.back()};
            for (int i = 0; i < 32; ++i) {  // eight ticks of the lists
                QTest::qWait(250);
                look();
            }
        }
        return seen;
    };
    const auto expectTurns = [](const std::vector<std::string>& seen, const std::string& lostLine) {
        ASSERT_GE(seen.size(), 2u) << "the default line takes its turn";
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (i % 2 == 0) {
                EXPECT_EQ(seen[i], lostLine) << i;
            } else {
                EXPECT_EQ(seen[i], seen[1]) << i;
                EXPECT_TRUE(seen[i].ends_with(" (running)")) << seen[i];
            }
        }
    };
    NoSyncDialogs dialogs;

    Start();
    CSkinedTimerDlg* window = app->MainWindow();
    ChooseInLists(window, "Acme Corp", "Website", "Design");
    Choose(kStartTimer);
    ASSERT_TRUE(WaitForRows(1));
    Choose(kOnline);
    ASSERT_TRUE(store.GetHourGlintOffline());
    const std::string lostOffline = "Not in the lists: client, project, task (kept saved).";
    expectTurns(linesSeen(window, lostOffline), lostOffline);  // going offline names the lost choices
    timertest::Shoot(window, "timer_offline_choices_lost");
    EXPECT_EQ(savedChoices(), std::vector<std::vector<long>>{choice}) << "the saved timer keeps them";

    {
        CloseBoxAnswers keep({CloseAnswer::No, true, false}, 0);
        Choose(kExit);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
        EXPECT_EQ(keep.Asked(), 1);
    }
    const auto kept = SavedRows();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second.state, kTimerKept);
    const long keptSeconds = SecondsBetween(kept.begin()->second.start, kept.begin()->second.lastActive);
    ASSERT_GE(keptSeconds, 2);

    // The next start is offline.
    app.reset();
    manager.DisconnectAll();
    FreshbooksDataCache restartedCache{manager, [] { return platform::OleDateNowLocal(); }};
    app = std::make_unique<TimerApplication>(ProgramServices{manager, restartedCache, store, tallyport, clock, nullptr});
    ASSERT_TRUE(app->Start());
    ASSERT_EQ(app->Windows().size(), 1u) << "a window for the kept timer";
    CSkinedTimerDlg* back = app->Windows().front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return back->IsStarted(); }, 10000));
    EXPECT_TRUE(back->Clock().IsRunning());
    EXPECT_GE(back->Clock().ElapsedSeconds(), keptSeconds) << "with its time";
    // Restored by ids alone, the same.
    const std::string lostAtStart = "Not in the lists: client, project, task (kept saved).";
    expectTurns(linesSeen(back, lostAtStart), lostAtStart);
    timertest::Shoot(back, "timer_kept_offline_back");
    EXPECT_EQ(savedChoices(), std::vector<std::vector<long>>{choice}) << "saved again, the choices kept";
    app.reset();
    restartedCache.StopLoader(true);
    store.SetHourGlintOffline(false);
}

// A started timer whose project or task the lists lack keeps them when it comes back at the next
// start, after Exit with "Keep the timer" and after a kill alike (the row as the running timer's
// save wrote it; nothing at the end). Two such timers: a hotkey's (preset Website - Design) that
// took the project Portal, whose only task is Support; and an ordinary one on Website - Design
// whose task then went from Website at FreshBooks, leaving Testing its only task. Back, the list
// chooses nothing, not its only row: the line names the kept task as lost in turn with the
// default line, the saved row keeps the ids, and a Log refuses and sends nothing.
struct KeptChoiceCase {
    const char* name;
    bool hotkey;  // else the ordinary timer whose task goes at FreshBooks
    bool kill;    // else Exit, keeping the timer
};

void PrintTo(const KeptChoiceCase& c, std::ostream* out) { *out << c.name; }

class KeptChoiceBackTest : public TimerAppTest, public ::testing::WithParamInterface<KeptChoiceCase> {};

TEST_P(KeptChoiceBackTest, TheListsChooseNoOtherRowAndALogRefuses) {
    using testsupport::FbKind;
    using timertest::Control;
    namespace lw = quillmere::ledgerWeave;
    const KeptChoiceCase& c = GetParam();
    const std::string website = service.Add("acme", FbKind::Project, {{"name", "Website"}});
    const std::string portal = service.Add("acme", FbKind::Project, {{"name", "Portal"}});
    const std::string design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
    const std::string testing = service.Add("acme", FbKind::Task, {{"name", "Testing"}});
    const std::string support = service.Add("acme", FbKind::Task, {{"name", "Support"}});
    service.SetProjectTasks("acme", website, {design, testing});
    service.SetProjectTasks("acme", portal, {support});
    const std::string project = c.hotkey ? "Portal" : "Website";
    const char* onlyTask = c.hotkey ? "Support" : "Testing";  // the only task of the project's list when back
    using Choice = std::vector<long>;  // project id, task id
    const Choice kept{std::stol(c.hotkey ? portal : website), std::stol(design)};
    const auto savedChoices = [&] {
        std::vector<Choice> rows;
        for (const auto& [id, row] : SavedRows())
            rows.push_back({row.projectId, row.taskId});
        return rows;
    };
    // Exit, keeping the timer; the titles that its question named.
    const auto exitKeeping = [&] {
        CloseBoxAnswers keep({CloseAnswer::No, true, false}, 0);
        Choose(kExit);
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
        return keep.Titles();
    };
    const auto trayNames = [&](const std::string& names) {
        const auto rows = TrayRows();
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& row) { return row.find(". " + names + " - ") != std::string::npos; });
    };

    lw::TMR_HOTKEY hotkey;
    hotkey.Shortcut = L"Ctrl+Alt+K";
    hotkey.Key = lw::TMR_HOTKEY::JoinKey('K', lw::kHotkeyCtrl | lw::kHotkeyAlt);
    hotkey.ProjectId = platform::Utf8ToWide(website);
    hotkey.TaskId = platform::Utf8ToWide(design);
    hotkey.Active = true;
    if (c.hotkey)
        SetHotkey(0, hotkey);
    struct Unset {
        ~Unset() { SetHotkey(0, {}); }
    } unset;

    Start();
    CSkinedTimerDlg* window = app->MainWindow();
    auto* projects = Control<QComboBox>(*window, CSkinedTimerDlg::kProjectList);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projects->findText(QStringLiteral("Portal")) >= 0; }, 10000));
    if (c.hotkey) {
        app->OnHotkey(hotkey.Key);
        timertest::AwaitLists();  // the preset's tasks
        ASSERT_EQ(app->Windows().size(), 2u) << "the hotkey opened a window of its own";
        window = app->Windows().back();
        ASSERT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Website - Design");
        const Choice preset{std::stol(website), std::stol(design)};
        ASSERT_TRUE(QTest::qWaitFor([&] { return savedChoices() == std::vector<Choice>{preset}; }, 5000))
            << "the running timer is saved";
        ASSERT_TRUE(timertest::Choose(Control<QComboBox>(*window, CSkinedTimerDlg::kProjectList),
                                      QStringLiteral("Portal")));
    } else {
        ASSERT_TRUE(timertest::Choose(projects, QStringLiteral("Website")));
        ASSERT_TRUE(
            timertest::Choose(Control<QComboBox>(*window, CSkinedTimerDlg::kTaskList), QStringLiteral("Design")));
        Choose(kStartTimer);
    }
    ASSERT_TRUE(window->Clock().IsRunning());
    // The line, the tray and the saved timer agree.
    const std::string names = project + " - Design";
    EXPECT_EQ(platform::WideToUtf8(window->GetSelProject() + L" - " + window->GetSelTask()), names);
    const auto line = [](CSkinedTimerDlg* w) { return platform::WideToUtf8(w->GetInfoText()); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return line(window) == names + " (running)"; }, 15000)) << line(window);
    EXPECT_TRUE(trayNames(names)) << ::testing::PrintToString(TrayRows());
    // The pick reaches the saved timer with the next tick, not with the next save of the minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedChoices() == std::vector<Choice>{kept}; }, 5000))
        << ::testing::PrintToString(savedChoices());

    if (c.kill) {
        const auto left = SavedRows();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.begin()->second.state, kTimerRunning);
        app.reset();  // nothing of the program's end runs
        const auto after = SavedRows();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after.begin()->second.state, kTimerRunning) << "left as the save of the running timer wrote it";
        EXPECT_EQ(after.begin()->second.lastActive, left.begin()->second.lastActive);
        // "didn't exit properly": the timer resumes with the time in between.
        boxes.Answer({platform::BoxAnswer::No});
    } else {
        const auto titles = exitKeeping();
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_TRUE(titles[0].starts_with(names + " - ")) << titles[0];
        ASSERT_EQ(SavedRows().size(), 1u);
        EXPECT_EQ(SavedRows().begin()->second.state, kTimerKept);
    }
    EXPECT_EQ(savedChoices(), std::vector<Choice>{kept});
    if (!c.hotkey)
        service.SetProjectTasks("acme", website, {testing});

    Restart();
    ASSERT_EQ(app->Windows().size(), 1u) << "a window for the kept timer";
    CSkinedTimerDlg* back = app->Windows().front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return back->IsStarted(); }, 10000));
    EXPECT_TRUE(back->Clock().IsRunning());
    const auto asked = boxes.Boxes();
    const auto restartQuestion = [](const auto& box) {
        return box.text.find(L"didn't exit properly") != std::wstring::npos;
    };
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), restartQuestion), c.kill ? 1 : 0) << "asked after a kill only";
    // The lost line stands in turn with the default line, which shows no task.
    const std::string lost = "Not in the lists: task (kept saved).";
    std::vector<std::string> lines;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const std::string shown = line(back);
            if ((lines.empty() && shown != lost) || (!lines.empty() && lines.back() == shown))
                return false;
            if (lines.empty())
                timertest::Shoot(back, (std::string("timer_kept_choice_back_") + c.name).c_str());
            lines.push_back(shown);
            return lines.size() == 3;
        },
        20000));
    EXPECT_EQ(lines, (std::vector<std::string>{lost, project + " - No Task (running)", lost}));
    auto* tasks = Control<QComboBox>(*back, CSkinedTimerDlg::kTaskList);
    EXPECT_EQ(tasks->currentText().toStdString(), "- select a task -");
    EXPECT_GE(tasks->findText(QString::fromLatin1(onlyTask)), 0) << "listed, not chosen";
    EXPECT_EQ(platform::WideToUtf8(back->GetSelProject()), project);
    EXPECT_EQ(back->GetSelTask(), L"No Task");
    EXPECT_TRUE(trayNames(project + " - No Task")) << ::testing::PrintToString(TrayRows());
    EXPECT_EQ(savedChoices(), std::vector<Choice>{kept});

    EXPECT_FALSE(back->LogHours(true));
    EXPECT_EQ(line(back), "Please, select a Task. The timer is paused.");
    EXPECT_TRUE(back->IsPaused());
    EXPECT_EQ(service.RequestCount("time_entry.create"), 0u);
    EXPECT_TRUE(service.List("acme", FbKind::TimeEntry).empty());
    EXPECT_EQ(savedChoices(), std::vector<Choice>{kept}) << "saved paused, as kept";

    // Exit asks about the timer as the line names it, and keeps what the timer keeps.
    const auto titles = exitKeeping();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_TRUE(titles[0].starts_with(project + " - No Task - ")) << titles[0];
    EXPECT_EQ(savedChoices(), std::vector<Choice>{kept});
}

INSTANTIATE_TEST_SUITE_P(Restore, KeptChoiceBackTest,
                         ::testing::Values(KeptChoiceCase{"HotkeyTimerOnAnotherProjectAfterExit", true, false},
                                           KeptChoiceCase{"HotkeyTimerOnAnotherProjectAfterAKill", true, true},
                                           KeptChoiceCase{"TaskGoneAtFreshBooksAfterExit", false, false},
                                           KeptChoiceCase{"TaskGoneAtFreshBooksAfterAKill", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A timer whose send went unanswered, found at FreshBooks after the timer counted on (here: it
// comes back from its saved row holding 1232 s, of which the send carried 602): the seconds sent
// are taken off, and the time since reaches the saved row before the send's note is struck out,
// also when the log is Exit's ("Yes", whose save used to wait for the end of Exit; the time since
// is logged after it) and while saving is off (when the row used to stay as it was). A kill right
// after leaves the time since.
struct SettledRowCase {
    const char* name;
    bool autoSave;
    bool atExit;  // the restore cannot look the send up; Exit answered "Yes" finds it
};

void PrintTo(const SettledRowCase& c, std::ostream* out) { *out << c.name; }

class SettledRowTest : public TimerAppTest, public ::testing::WithParamInterface<SettledRowCase> {};

TEST_P(SettledRowTest, TheTimeSinceTheSendIsInTheSavedRowBeforeTheNoteIsStruck) {
    using testsupport::FbFault;
    const SettledRowCase& c = GetParam();
    const long id = SavedTimerWithALostSend();
    ASSERT_EQ(OpenNotes(), 1u);

    // The saved row as the strike-out of the send's note finds it.
    std::optional<long> rowAtStrike;
    const auto journal = timer::ProcessUploadJournal();
    journal->OnStrikeOut([&](std::uint64_t) {
        if (const auto rows = SavedRows(); !rowAtStrike && rows.count(id))
            rowAtStrike = SecondsBetween(rows.at(id).start, rows.at(id).lastActive);
    });
    struct Unhook {
        std::shared_ptr<syncrun::WriteBackJournal> journal;
        ~Unhook() { journal->OnStrikeOut(nullptr); }
    } unhook{journal};

    SetAutoSaveTimers(c.autoSave);
    if (c.atExit)
        RefuseEntryLists();
    Start();
    CSkinedTimerDlg* window = app->MainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->IsStarted(); }, 15000)) << "the saved timer comes back";
    if (c.atExit) {
        ASSERT_EQ(OpenNotes(), 1u) << "the restore could not look it up";
        service.ClearFaults();
        CloseBoxAnswers logIt({CloseAnswer::Yes, false, false}, 0);
        Choose(kExit);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
        EXPECT_EQ(logIt.Asked(), 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowAtStrike.has_value(); }, 15000));
    EXPECT_EQ(rowAtStrike, 1232 - 602) << "the row held the time since when the note was struck out";
    if (c.atExit) {
        EXPECT_TRUE(SavedRows().empty()) << "the time since was logged";
        EXPECT_EQ(service.List("acme", testsupport::FbKind::TimeEntry).size(), 2u);
        EXPECT_EQ(service.RequestCount("time_entry.create"), 2u);
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenNotes() == 0; }, 15000));
    // What a kill at this moment leaves for the next start.
    const auto rows = SavedRows();
    ASSERT_EQ(rows.count(id), 1u);
    EXPECT_EQ(SecondsBetween(rows.at(id).start, rows.at(id).lastActive), 1232 - 602);
    EXPECT_TRUE(window->IsStarted());
    EXPECT_EQ(window->Clock().ElapsedSeconds(), 1232 - 602);
    EXPECT_EQ(service.List("acme", testsupport::FbKind::TimeEntry).size(), 1u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Settle, SettledRowTest,
                         ::testing::Values(SettledRowCase{"AtTheRestoreWhileSavingIsOff", false, false},
                                           SettledRowCase{"AtExit", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Exit answered "Yes" for a timer whose earlier send is then found at FreshBooks: the time since
// that send is logged too, and the next timer is asked in turn; the program ends.
TEST_F(TimerAppTest, ExitYesOnAFoundSendLogsTheTimeSinceAndAsksTheNextTimer) {
    SavedTimerWithALostSend();
    RefuseEntryLists();
    Start();
    CSkinedTimerDlg* restored = app->MainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored->IsStarted(); }, 15000));
    ASSERT_EQ(OpenNotes(), 1u) << "the restore could not look it up";
    service.ClearFaults();
    Choose(kStartNewTimer);
    CSkinedTimerDlg* second = app->Windows().back();
    ASSERT_NE(second, restored);
    auto* projects = timertest::Control<QComboBox>(*second, CSkinedTimerDlg::kProjectList);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projects->findText(QStringLiteral("Website")) >= 0; }, 10000));
    ASSERT_TRUE(timertest::Choose(projects, QStringLiteral("Website")));
    ASSERT_TRUE(timertest::Choose(timertest::Control<QComboBox>(*second, CSkinedTimerDlg::kTaskList),
                                  QStringLiteral("Design")));

    CloseBoxAnswers logEach({CloseAnswer::Yes, false, false}, 0);
    Choose(kExit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000)) << "Exit ends";
    EXPECT_EQ(logEach.Asked(), 2) << "the second timer is asked";
    EXPECT_EQ(service.List("acme", testsupport::FbKind::TimeEntry).size(), 3u)
        << "the send found, the time since, the second timer";
    EXPECT_EQ(service.RequestCount("time_entry.create"), 3u);
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_TRUE(SavedRows().empty());
}

// A timer whose log went out while saving was off, and whose answer was lost after FreshBooks
// stored the entry, has no saved row: its note is under a key of its own. Saving is then on and
// Exit, "No" with the keep box, saves the timer: the note goes with it. At the next start the
// restored timer settles the note as its own, the seconds sent coming off, and its next Log sends
// only the time counted since: the seconds sent reach FreshBooks once.
TEST_F(TimerAppTest, ATimerSavedAfterItsLostSendTakesTheNoteAlongAndSendsTheSecondsOnce) {
    using testsupport::FbFault;
    const std::string project = service.Add("acme", testsupport::FbKind::Project, {{"name", "Website"}});
    const std::string task = service.Add("acme", testsupport::FbKind::Task, {{"name", "Design"}});
    service.SetProjectTasks("acme", project, {task});
    SetAutoSaveTimers(false);
    Start();
    CSkinedTimerDlg* window = app->MainWindow();
    auto* projects = timertest::Control<QComboBox>(*window, CSkinedTimerDlg::kProjectList);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projects->findText(QStringLiteral("Website")) >= 0; }, 10000));
    ASSERT_TRUE(timertest::Choose(projects, QStringLiteral("Website")));
    ASSERT_TRUE(timertest::Choose(timertest::Control<QComboBox>(*window, CSkinedTimerDlg::kTaskList),
                                  QStringLiteral("Design")));
    Choose(kStartTimer);
    Choose(kStartTimer);
    ASSERT_TRUE(window->IsPaused());
    auto* editor = timertest::Control<CEditTimeCtrl>(*window, CSkinedTimerDlg::kDurationEditor);
    editor->SetSeconds(602);

    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
    EXPECT_FALSE(window->LogHours(true));
    ASSERT_EQ(OpenNotes(), 1u);
    ASSERT_TRUE(SavedRows().empty()) << "saving is off";
    editor->SetSeconds(1322);  // the timer counted on since the send

    SetAutoSaveTimers(true);
    {
        CloseBoxAnswers keep({CloseAnswer::No, true, false}, 0);
        Choose(kExit);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
        EXPECT_EQ(keep.Asked(), 1);
    }
    ASSERT_EQ(SavedRows().size(), 1u);
    ASSERT_EQ(OpenNotes(), 1u);

    app.reset();
    FreshbooksDataCache restartedCache{manager, [] { return platform::OleDateNowLocal(); }};
    app = std::make_unique<TimerApplication>(ProgramServices{manager, restartedCache, store, tallyport, clock, nullptr});
    ASSERT_TRUE(app->Start());
    CSkinedTimerDlg* restored = app->MainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored->IsStarted(); }, 15000)) << "the kept timer comes back";
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenNotes() == 0; }, 15000)) << "its note is settled";
    EXPECT_EQ(restored->Clock().ElapsedSeconds(), 1322 - 602) << "the seconds sent came off, once";

    EXPECT_TRUE(restored->LogHours(true));
    const auto entries = service.List("acme", testsupport::FbKind::TimeEntry);
    std::multiset<std::string> hours;
    for (const auto& entry : entries)
        hours.insert(entry.at("hours"));
    EXPECT_EQ(hours, (std::multiset<std::string>{"0.17", "0.20"})) << "602 s, then the 720 s since";
    EXPECT_EQ(service.RequestCount("time_entry.create"), 2u);
    EXPECT_TRUE(SavedRows().empty());
    app.reset();
    restartedCache.StopLoader(true);
}

// Exit or Disconnect answered "Yes" for a timer whose earlier send is found at FreshBooks among
// equal entries that came after it: the take is a guess. The window that said so closes at Exit,
// and the log of the time since takes its line at either: the guess goes to the log file, and a
// window that stays says it again.
struct GuessCase {
    const char* name;
    int command;
    bool windowStays;
};

void PrintTo(const GuessCase& c, std::ostream* out) { *out << c.name; }

class GuessAtClosingTest : public TimerAppTest, public ::testing::WithParamInterface<GuessCase> {};

TEST_P(GuessAtClosingTest, TheGuessLineReachesTheLogFileAndAWindowThatStays) {
    const GuessCase& c = GetParam();
    const std::wstring guess = L"Taken as logged: check at FreshBooks that none is missing.";
    SavedTimerWithALostSend();
    const auto sent = service.List("acme", testsupport::FbKind::TimeEntry);
    ASSERT_EQ(sent.size(), 1u);
    service.Add("acme", testsupport::FbKind::TimeEntry,
                {{"project_id", sent[0].at("project_id")}, {"task_id", sent[0].at("task_id")},
                 {"hours", sent[0].at("hours")}, {"notes", sent[0].at("notes")}, {"date", sent[0].at("date")}});
    RefuseEntryLists();
    Start();
    CSkinedTimerDlg* window = app->MainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->IsStarted(); }, 15000));
    ASSERT_EQ(OpenNotes(), 1u) << "the restore could not look it up";
    service.ClearFaults();

    CloseBoxAnswers logIt({CloseAnswer::Yes, false, false}, 0);
    Choose(c.command);
    if (c.windowStays)
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.HasOnlineConnection(); }, 15000));
    else
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
    EXPECT_EQ(logIt.Asked(), 1);
    EXPECT_EQ(OpenNotes(), 0u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 2u) << "the send found, then the time since";
    const std::string logged = apptest::ReadFile(GetFailureLogPath());
    EXPECT_NE(logged.find(platform::WideToUtf8(guess)), std::string::npos) << logged;
    if (c.windowStays) {
        EXPECT_EQ(window->GetInfoText(), guess);
        timertest::Shoot(window, "timer_guess_after_disconnect");
    }
}

INSTANTIATE_TEST_SUITE_P(Closing, GuessAtClosingTest,
                         ::testing::Values(GuessCase{"Exit", kExit, false}, GuessCase{"Disconnect", kDisconnect, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A note whose timer is gone is not settled inside a window's log: a wake of the windows
// meanwhile (here a change of the settings) leaves it until no log waits. Then, while it is looked
// up, the wait cursor shows and the tray's window says what the program waits for.
TEST_F(TimerAppTest, ALeftOverNoteIsSettledOnlyOnceNoLogWaitsAndItsWaitShows) {
    using testsupport::FbFault;
    const std::string project = service.Add("acme", testsupport::FbKind::Project, {{"name", "Website"}});
    const std::string task = service.Add("acme", testsupport::FbKind::Task, {{"name", "Design"}});
    service.SetProjectTasks("acme", project, {task});
    manager.ConnectStoredLogin(L"acme");
    {
        service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));
        timer::LogSender gone(manager);
        gone.SetSavedTimerSource([] { return 999L; });
        const timer::LogEntry sent{platform::Utf8ToWide(project), platform::Utf8ToWide(task), L"0.17", L"menu",
                                   L"2024-03-05", false, 602, std::nullopt};
        ASSERT_EQ(gone.Log(manager.GetDataConnection(false), sent, [](timer::LogOutcome, const timer::Arrival&) {})
                      .outcome,
                  timer::LogOutcome::Unknown);
    }
    manager.DisconnectAll();
    // Offline at the start, nothing is settled; the window's place is stored meanwhile.
    SetTimerAutoLoginAccountName(L"nobody");
    Start();
    CSkinedTimerDlg* window = app->MainWindow();
    QTest::qWait(1500);
    manager.ConnectStoredLogin(L"acme");
    window->WakeTicks();
    auto* projects = timertest::Control<QComboBox>(*window, CSkinedTimerDlg::kProjectList);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projects->findText(QStringLiteral("Website")) >= 0; }, 10000));
    ASSERT_TRUE(timertest::Choose(projects, QStringLiteral("Website")));
    ASSERT_TRUE(timertest::Choose(timertest::Control<QComboBox>(*window, CSkinedTimerDlg::kTaskList),
                                  QStringLiteral("Design")));
    timertest::Click(*window, CSkinedTimerDlg::kStartPause);
    ASSERT_EQ(OpenNotes(), 1u);

    service.InjectFault(FbFault::Slow("time_entry.create", 1000ms));
    QTimer::singleShot(200ms, [] { SetLastCheckedOnlineVersion(L"9.9"); });
    // The end of the log takes longer than the retry's interval (as on a busy machine): the retry
    // is due while the window still hands on the input held during the wait.
    const QMetaObject::Connection slowEnd = QObject::connect(
        window, &CSkinedTimerDlg::timeCounterCleared, [] { std::this_thread::sleep_for(700ms); });
    EXPECT_TRUE(window->LogHours(true));
    QObject::disconnect(slowEnd);
    EXPECT_EQ(OpenNotes(), 1u) << "not settled inside the log's wait";

    service.InjectFault(FbFault::Slow("time_entry.list", 600ms));
    bool waitShown = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (waitShown || !cursor || cursor->shape() != Qt::WaitCursor ||
            window->GetInfoText().find(L"Asking FreshBooks") == std::wstring::npos)
            return;
        waitShown = true;
        timertest::Shoot(window, "timer_left_over_note_looked_up");
    });
    probe.start(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenNotes() == 0; }, 10000)) << "settled after the log";
    EXPECT_TRUE(waitShown);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(service.List("acme", testsupport::FbKind::TimeEntry).size(), 2u);
}

// Without a notification area nothing hides a window for good: minimising leaves the main window
// in the taskbar, and closing it leaves it there too.
TEST_F(TimerAppTest, WithoutATrayHostTheMainWindowStaysReachable) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    Start();
    CSkinedTimerDlg* window = app->MainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    window->showMinimized();
    QTest::qWait(100);
    EXPECT_TRUE(window->isVisible()) << "minimised to the taskbar, not hidden";
    EXPECT_TRUE(window->isMinimized());

    window->showNormal();
    Choose(kStartTimer);
    CloseBoxAnswers drop({CloseAnswer::No, false, false}, 0);
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drop.Asked() == 1 && !window->IsStarted(); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(window->isVisible()) << "the closed main window is still in the taskbar";
    EXPECT_EQ(app->MainWindow(), window);
}

// Tray hosts of the StatusNotifier kind report a single activation for a click on the icon: it
// shows the timer, as a double click does.
TEST_F(TimerAppTest, AClickOnTheTrayIconShowsTheTimer) {
    Start();
    CSkinedTimerDlg* window = app->MainWindow();
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}) {
        window->hide();
        emit app->GetTray().Icon()->activated(reason);
        EXPECT_TRUE(window->isVisible()) << reason;
    }
    window->hide();
    emit app->GetTray().Icon()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(window->isVisible()) << "the menu's click shows nothing";
}

// The program ends (the session's end, a termination signal) while a window waits for a task
// list: the end waits for no answer, the windows go, and the answer that comes later touches
// nothing. The request's thread is still counted then, so the process would end without
// unloading the library it runs in.
TEST_F(TimerAppTest, TheEndDuringATaskListLeavesItsAnswerAlone) {
    const std::string project = service.Add("acme", testsupport::FbKind::Project, {{"name", "Website"}});
    const std::string task = service.Add("acme", testsupport::FbKind::Task, {{"name", "Design"}});
    service.SetProjectTasks("acme", project, {task});
    auto gate = std::make_shared<timertest::Gate>();
    service.WhenRequested("task.list", [gate] { gate->Pass(); });
    Start();
    QComboBox* projects = timertest::Control<QComboBox>(*app->MainWindow(), CSkinedTimerDlg::kProjectList);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projects->findText(QStringLiteral("Website")) >= 0; }, 10000));
    const int row = projects->findText(QStringLiteral("Website"));
    projects->setCurrentIndex(row);
    emit projects->activated(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Arrived() == 1; }, 10000)) << "the task list was asked for";
    ASSERT_TRUE(app->MainWindow()->TasksComing());

    app->EndNow();
    EXPECT_TRUE(finished) << "the end waited for the task list";
    app.reset();
    EXPECT_EQ(TaskListRequest::RunningAfter(std::chrono::milliseconds(0)), 1);
    gate->Open();
    EXPECT_EQ(TaskListRequest::RunningAfter(std::chrono::seconds(30)), 0);
    QCoreApplication::processEvents();
    service.WhenRequested("", {});
}

}  // namespace
}  // namespace program
