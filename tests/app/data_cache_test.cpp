/*
 * Exercises FreshbooksDataCache against a ConnectionFixture that supplies a connection manager, a
 * scripted service, recorders for dialogs and message boxes, and a login store. Each test seeds
 * the service, connects, and runs the cache's loader to completion by starting it and then
 * stopping it with a wait. It then checks the cached lists, their stamp texts, the status text and
 * how many requests reached the service. The cache's clock is an atomic day-count that the test
 * advances by hand, so freshness limits are checked to the second. The last tests cover shutdown
 * order in a death-test child and the login choice made by ConnectToFreshBooks::Connect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/account_dialogs.h"
#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/file_log.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "connection_fixture.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "testsupport/fb_service.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FbFault;
using testsupport::FbKind;
using ::testing::ElementsAre;
using ::testing::Pair;

const fs::path kBin = HG_TEST_BIN_DIR;
// Clock values are counted in days, so one minute is 1/1440 and one second 1/86400; adding these
// to `now` moves the cache's clock by that much.
constexpr double kMinute = 1.0 / 1440.0;
constexpr double kSecond = 1.0 / 86400.0;

class DataCacheTest : public apptest::ConnectionFixture {
protected:
    // Uses the same token that the last test checks never reaches the failure log.
    void Connect() { manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L""); }

    // Runs the loader to its end.
    void RunLoader() {
        cache.StartLoader();
        // Passing true makes StopLoader wait for the loader, so checks made after RunLoader see
        // everything that run wrote.
        cache.StopLoader(true);
    }

    // Counts the service's recorded calls for one method over the whole test, not just since the
    // last run.
    std::size_t Requests(const char* method) const { return service.Requests(method).size(); }

    // 2024-03-05 09:04:02
    std::atomic<double> now{platform::OleDateFromCalendar({2024, 3, 5, 9, 4, 2})};
    // The cache takes its time only from this lambda, so changing `now` shifts every freshness
    // check; `now` is atomic because the loader may read it on its own thread while the test
    // writes it.
    FreshbooksDataCache cache{manager, [this] { return now.load(); }};
};

TEST_F(DataCacheTest, TheLoaderFillsClientsAndProjectsFromTheDataConnection) {
    const std::string client = service.Add("acme", FbKind::Client, {{"organization", "Acme Ltd"}});
    service.Add("acme", FbKind::Project, {{"name", "Website"}, {"description", "New site"}, {"client_id", client}});
    service.Add("acme", FbKind::Project, {{"name", "Audit"}});
    Connect();
    RunLoader();
    EXPECT_EQ(cache.GetStatusText(), L"Projects loaded.");
    const CachedClients clients = cache.GetClients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients.begin()->second.displayName, L"Acme Ltd");
    const CachedProjects projects = cache.GetProjects();
    ASSERT_EQ(projects.size(), 2u);
    // The first project the service adds gets the id "1".
    const CachedProject& website = projects.at(L"1");
    EXPECT_EQ(website.name, L"Website");
    EXPECT_EQ(website.description, L"New site");
    EXPECT_EQ(website.clientId, platform::Utf8ToWide(client));
    // The stamp text is the load time with dashes in place of colons.
    EXPECT_EQ(cache.GetClientsStamp(), L"2024-03-05 09-04-02");
    EXPECT_EQ(cache.GetProjectsStamp(), L"2024-03-05 09-04-02");

    // Fresh lists are not loaded again; after Invalidate both are, with new stamp texts.
    now = now + kMinute;
    // One minute after loading, both lists are still fresh, so this run asks the service for
    // nothing.
    RunLoader();
    EXPECT_EQ(Requests("client.list"), 1u);
    // Invalidate makes both lists stale at once, so the next run reloads clients and projects.
    cache.Invalidate();
    RunLoader();
    EXPECT_EQ(Requests("client.list"), 2u);
    EXPECT_EQ(Requests("project.list"), 2u);
    // The new stamp text is one minute after the first.
    EXPECT_EQ(cache.GetClientsStamp(), L"2024-03-05 09-05-02");
}

TEST_F(DataCacheTest, AFailedLoadKeepsTheOldListAndTellsWhy) {
    service.Add("acme", FbKind::Client, {{"organization", "Kept"}});
    service.Add("acme", FbKind::Project, {{"name", "P"}});
    Connect();
    RunLoader();
    const std::wstring stamp = cache.GetClientsStamp();

    service.Add("acme", FbKind::Client, {{"organization", "Not seen"}});
    // Only client.list fails, so the project load in the same run is unaffected.
    service.InjectFault(FbFault::ServiceFails("client.list", "Clients are resting."));
    cache.Invalidate();
    now = now + 10 * kMinute;
    RunLoader();
    ASSERT_EQ(cache.GetClients().size(), 1u);
    EXPECT_EQ(cache.GetClients().begin()->second.displayName, L"Kept");
    // A failed load leaves the old stamp in place as well as the old list.
    EXPECT_EQ(cache.GetClientsStamp(), stamp);
    EXPECT_THAT(cache.GetStatusText(), ::testing::HasSubstr(L"Clients are resting."));
    // The projects were still loaded, and their success did not hide the failure.
    EXPECT_EQ(Requests("project.list"), 2u);
    // The loader reports this failure through the status text and the log only, never through a
    // message box.
    EXPECT_TRUE(boxes.Boxes().empty());
    const std::string log = apptest::ReadFile(GetFailureLogPath());
    EXPECT_NE(log.find("Clients are resting."), std::string::npos) << log;
    EXPECT_EQ(log.find("["), std::string::npos) << log;  // the bare message, no tag
}

// With no connection made, the loader still finishes: it empties the lists, stamps them with the
// current time and reports success.
TEST_F(DataCacheTest, WithoutADataConnectionTheListsAreEmptiedAndStamped) {
    RunLoader();
    EXPECT_TRUE(cache.GetClients().empty());
    EXPECT_EQ(cache.GetClientsStamp(), L"2024-03-05 09-04-02");
    EXPECT_EQ(cache.GetStatusText(), L"Projects loaded.");
    EXPECT_EQ(dialogs.connectRuns, 0);  // the loader never asks the user
}

TEST_F(DataCacheTest, ProjectTasksLoadWhenAskedAndStayFreshForFiveMinutes) {
    const std::string project = service.Add("acme", FbKind::Project, {{"name", "Website"}});
    const std::string design = service.Add("acme", FbKind::Task, {{"name", "Design"}, {"description", "Pixels"}});
    const std::string build = service.Add("acme", FbKind::Task, {{"name", "Build"}});
    service.Add("acme", FbKind::Task, {{"name", "Elsewhere"}});
    service.SetProjectTasks("acme", project, {design, build});
    Connect();
    RunLoader();
    const std::wstring projectId = platform::Utf8ToWide(project);

    // AreTasksFresh tells beforehand whether asking for the tasks makes a request.
    EXPECT_TRUE(cache.AreTasksFresh(L"-1"));
    // Both "-1" and an unknown id count as fresh, so asking for their tasks never makes a request:
    // "-1" gives an empty list and an unknown id throws.
    EXPECT_TRUE(cache.AreTasksFresh(L"404"));
    EXPECT_TRUE(cache.GetProjectTasks(L"-1").empty());
    EXPECT_EQ(Requests("task.list"), 0u);
    // A project's client, without a copy of the lists: none for this one; an unknown project has
    // no answer.
    EXPECT_EQ(cache.GetProjectClient(projectId), std::optional<std::wstring>(L""));
    EXPECT_EQ(cache.GetProjectClient(L"404"), std::nullopt);
    try {
        cache.GetProjectTasks(L"404");
        FAIL() << "an unknown project gave tasks";
    } catch (const std::wstring& message) {
        // The failure comes back as a thrown std::wstring carrying the text shown to the user.
        EXPECT_EQ(message, L"Project not found!");
    }

    EXPECT_FALSE(cache.AreTasksFresh(projectId)) << "never loaded";
    const CachedTasks tasks = cache.GetProjectTasks(projectId);
    EXPECT_TRUE(cache.AreTasksFresh(projectId));
    ASSERT_EQ(tasks.size(), 2u);
    const CachedTask& first = tasks.at(platform::Utf8ToWide(design));
    EXPECT_EQ(first.name, L"Design");
    EXPECT_EQ(first.description, L"Pixels");
    EXPECT_EQ(first.projectId, projectId);
    EXPECT_EQ(Requests("task.list"), 1u);
    // Each project keeps its own task stamp, set when its tasks were loaded.
    EXPECT_EQ(cache.GetProjects().at(projectId).tasksStampText, L"2024-03-05 09-04-02");

    // Five minutes 59 seconds after the load the tasks are still fresh, so asking again uses the
    // cached list.
    now = now + 5 * kMinute + 59 * kSecond;
    EXPECT_TRUE(cache.AreTasksFresh(projectId));
    cache.GetProjectTasks(projectId);
    EXPECT_EQ(Requests("task.list"), 1u);
    // One more second makes six whole minutes, the first stale age, so the next ask makes a second
    // request.
    now = now + kSecond;
    EXPECT_FALSE(cache.AreTasksFresh(projectId));
    cache.GetProjectTasks(projectId);
    EXPECT_EQ(Requests("task.list"), 2u);

    // A failed task load passes its message on and keeps the old list.
    service.InjectFault(FbFault::ServiceFails("task.list", "Tasks are resting."));
    now = now + 10 * kMinute;
    // A failed task load throws the service's message and leaves the earlier two tasks in the
    // project.
    EXPECT_THROW(cache.GetProjectTasks(projectId), std::wstring);
    EXPECT_EQ(cache.GetProjects().at(projectId).tasks.size(), 2u);
    EXPECT_FALSE(cache.AreTasksFresh(projectId)) << "the next asking makes a request again";
}

// IsFresh counts whole minutes of age: 5 minutes 59 seconds is still fresh, 6 minutes is not, and
// any stamp later than now is fresh.
TEST_F(DataCacheTest, FreshnessCountsWholeMinutes) {
    const double t = now.load();
    const struct {
        double stamp;
        bool fresh;
    } cases[] = {
        {t, true},
        {t - 5 * kMinute - 59 * kSecond, true},
        {t - 6 * kMinute, false},
        {t + 60 * kMinute, true},  // a stamp in the future
        {2.0, false},              // 1900-01-01: invalidated
        {0.0, false},              // never loaded
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache.IsFresh(c.stamp), c.fresh) << c.stamp;
}

// client.list answers after 800 ms, so the loader is still busy during the checks below.
TEST_F(DataCacheTest, OneLoaderRunsAtATimeAndStoppingWithoutWaitingIsBrief) {
    service.InjectFault(FbFault::Slow("client.list", std::chrono::milliseconds(800)));
    Connect();
    cache.StartLoader();
    cache.StartLoader();  // the first one is still reading: no second one
    const auto before = std::chrono::steady_clock::now();
    cache.StopLoader(false);
    // Without waiting, StopLoader returns well before the slow request ends, and the loader is
    // still running afterwards.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_TRUE(cache.IsLoaderRunning());
    cache.StopLoader(true);
    EXPECT_FALSE(cache.IsLoaderRunning());
    // A single client.list request shows the second StartLoader started no second loader.
    EXPECT_EQ(Requests("client.list"), 1u);
    // Asked to stop, it finished its step and left the projects for the next run.
    EXPECT_EQ(Requests("project.list"), 0u);
    RunLoader();
    EXPECT_EQ(Requests("project.list"), 1u);
}

// The threadsafe style re-runs this test in a child process. There the child installs the fake
// libraries, connects, starts the loader and calls ShutDownCore. It exits with 0 only if the
// loader has stopped and no data connection is left.
TEST(ShutDownCoreDeathTest, StopsTheLoaderClosesConnectionsThenUnloads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start, so the log has a fixed place.
    const fs::path log = kBin / "cache_test_shutdown.log";
    fs::remove(log);
    EXPECT_EXIT(
        {
            apptest::UserFolders folders;
            setenv("HG_TEST_UNLOAD_LOG", log.c_str(), 1);
            StowkeeperDLL::Holder().Set(new StowkeeperDLL(apptest::FakeLibrary("stowkeeper")));
            TallyportDLL::Holder().Set(new TallyportDLL(apptest::FakeLibrary("tallyport")));
            ConnectionManager::GetInstance().Connect(PROVIDER_LOCAL_STORE, L"acme", L"tok", L"");
            FreshbooksDataCache::GetInstance().StartLoader();
            ShutDownCore();
            const bool stopped = !FreshbooksDataCache::GetInstance().IsLoaderRunning();
            std::exit(stopped && !ConnectionManager::GetInstance().HasDataConnection() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The log's order shows both streams are released before the release hook runs, and the
    // library is unloaded last.
    EXPECT_EQ(apptest::ReadFile(log),
              "stowkeeper stream released\nstowkeeper stream released\n"
              "stowkeeper release\nstowkeeper unloaded\n");
}

class ConnectToFreshBooksTest : public DataCacheTest {};

TEST_F(ConnectToFreshBooksTest, FollowsTheStoredAccountsAndTheAutoLoginSetting) {
    // No stored account: the wizard, never the chooser.
    EXPECT_FALSE(ConnectToFreshBooks::Connect(manager));
    EXPECT_EQ(dialogs.wizardRuns, 1);
    EXPECT_EQ(dialogs.connectRuns, 0);

    // Stores one login for "acme" so the later steps have an account to choose.
    store.RememberLogin(0, 0, L"freshbooks", L"acme", L"tok-acme-1234", L"", L"acme", true, false, true);
    // Auto-login off: the connect dialog.
    EXPECT_FALSE(ConnectToFreshBooks::Connect(manager));
    EXPECT_EQ(dialogs.connectRuns, 1);

    // Auto-login on to a name that is not stored: nothing connects and nothing asks.
    SetTimerAutoLoginToFreshBooks(true);
    SetTimerAutoLoginAccountName(L"nobody");
    EXPECT_FALSE(ConnectToFreshBooks::Connect(manager));
    EXPECT_EQ(dialogs.connectRuns, 1);

    // An empty name asks.
    SetTimerAutoLoginAccountName(L"");
    EXPECT_FALSE(ConnectToFreshBooks::Connect(manager));
    EXPECT_EQ(dialogs.connectRuns, 2);

    // "Acme" finds the stored "acme": account names are matched without regard to case.
    SetTimerAutoLoginAccountName(L"Acme");
    EXPECT_TRUE(ConnectToFreshBooks::Connect(manager));
    EXPECT_EQ(dialogs.connectRuns, 2);
    EXPECT_EQ(dialogs.wizardRuns, 1);
    EXPECT_TRUE(dialogs.chooserFilters.empty());

    // A failing auto-login is reported by its own block and the dialog opens.
    manager.DisconnectAll();
    // Every request now fails with HTTP 500, so the automatic login attempt fails.
    service.InjectFault(FbFault::HttpFails("", 500));
    EXPECT_FALSE(ConnectToFreshBooks::Connect(manager));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.connectRuns, 3);
    const std::string log = apptest::ReadFile(GetFailureLogPath());
    // The failure is logged under its own tag, and the token given at connect time never appears
    // in the log.
    EXPECT_NE(log.find("[AutoLogin(0)]"), std::string::npos) << log;
    EXPECT_EQ(log.find("tok-acme-1234"), std::string::npos) << log;
}

}  // namespace
