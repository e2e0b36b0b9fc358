// The timer window offline: the lists come from the real libstowkeeper.so and a database file of
// the test's own, and a logged entry is read back from the store.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/oledate.h"
#include "own_store_database.h"
#include "test_clock.h"
#include "timer/hours.h"
#include "timer/timer_window.h"
#include "window_test_support.h"

namespace {

namespace lw = quillmere::ledgerWeave;
using W = CSkinedTimerDlg;

const std::wstring kAccount = L"acme";
const std::wstring kToken = L"tok-acme-1234";

class OfflineTimerWindowTest : public apptest::OwnStoreFixture {
protected:
    OfflineTimerWindowTest() : OwnStoreFixture("timer-offline") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnStoreFixture::SetUp());
        // Holding the first stream of the key makes the connections' streams their own, so that
        // one never given back shows as a leak in the sanitizer build.
        ASSERT_NE(database_.HoldRegisteredStream(store, kAccount, kToken), nullptr);
    }

    ~OfflineTimerWindowTest() override { cache.StopLoader(true); }

    // What a download left in the store.
    void FillStore() {
        const ConnectionEntry download = manager.GetConnection(PROVIDER_FRESHBOOKS_DOWNLOAD, kAccount, kToken);
        const auto save = [&](int type, const Fields& fields) { SaveObject(download, type, fields); };
        save(lw::kFreshbooksClient, {{1, L"c1"}, {4, L"Org One"}});
        save(lw::kFreshbooksTask, {{1, L"t1"}, {2, L"Design"}});
        save(lw::kFreshbooksTask, {{1, L"t2"}, {2, L"Build"}});
        save(lw::kFreshbooksProject, {{1, L"p1"}, {2, L"Site"}, {6, L"c1"}, {8, L"1"}, {7, L"t1"}, {9, L"tasks_modified"}});
    }

    timertest::ManualClock clock;
    std::atomic<double> oleNow{platform::OleDateFromCalendar({2024, 3, 5, 9, 4, 2})};
    FreshbooksDataCache cache{manager, [this] { return oleNow.load(); }};
};

TEST_F(OfflineTimerWindowTest, AScriptedSessionLogsIntoTheLocalStore) {
    FillStore();
    store.SetHourGlintOfflineAccount(kAccount, kToken);
    store.SetHourGlintOffline(true);
    SetLogHoursWarningON(false);
    SetSubmitTimeRoundingON(true);
    SetSubmitTimeRoundDown(1);  // down
    SetSubmitTimeRoundValue(6);
    SetNotesFormat(L"[[notes]] [[NOTES]]");

    W window(TimerServices{manager, cache, clock, nullptr, false});
    window.OnTimer(W::kConnectionTimer);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("hourGlint - offline"));
    cache.StopLoader(true);
    window.OnTimer(W::kListTimer);
    EXPECT_EQ(cache.GetStatusText(), L"");  // the window showed the loader's "Projects loaded."
    // Ticking on does not start the loader again every second: the connection was seen.
    window.OnTimer(W::kConnectionTimer);
    cache.StopLoader(true);
    EXPECT_EQ(cache.GetStatusText(), L"");
    auto* projects = timertest::Control<QComboBox>(window, W::kProjectList);
    auto* tasks = timertest::Control<QComboBox>(window, W::kTaskList);
    ASSERT_TRUE(timertest::Choose(projects, QStringLiteral("Site")));
    // The project's only task is chosen by itself.
    EXPECT_EQ(timertest::Rows(tasks), (QStringList{QStringLiteral("- select a task -"), QStringLiteral("[new task]"),
                                                   QStringLiteral("Design")}));
    ASSERT_TRUE(timertest::Choose(tasks, QStringLiteral("Design")));
    window.SetNotes(L"x");

    timertest::Click(window, W::kStartPause);
    clock.Advance(90);
    timertest::Click(window, W::kStartPause);
    auto* editor = timertest::Control<CEditTimeCtrl>(window, W::kDurationEditor);
    editor->SetSeconds(600);
    timertest::Click(window, W::kStartPause);
    clock.Advance(30 * 60 + 50);  // 40:50 in all
    window.OnTimer(W::kDisplayTimer);
    // A tick of the list timer in between must not disturb the choice.
    window.OnTimer(W::kListTimer);
    timertest::Click(window, W::kLog);
    EXPECT_EQ(window.GetInfoText(), L"00:36:00 logged");

    const ConnectionEntry local = manager.GetDataConnection(false);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->GetKind(), PROVIDER_LOCAL_STORE);
    lw::FreshbooksParams all;
    auto entries = local->GetConnection()->Create<lw::FreshbooksTimeEntries>();
    entries->Load(&all);
    ASSERT_EQ(entries->GetCount(), 1);
    EXPECT_EQ(entries->GetProjectId(0), L"p1");
    EXPECT_EQ(entries->GetTaskId(0), L"t1");
    EXPECT_EQ(entries->GetHours(0), L"0.60");
    EXPECT_EQ(entries->GetNotes(0), L"x x");
    EXPECT_EQ(entries->GetDate(0), timer::FormatEntryDate(clock.ToLocal(clock.NowUtc())));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The mode switches while the FreshBooks connection stays open: at its next tick the window
// reloads the cache and its lists from the store offline, and from FreshBooks back online.
TEST_F(OfflineTimerWindowTest, SwitchingBetweenOnlineAndOfflineReloadsTheLists) {
    FillStore();
    service.Add("acme", testsupport::FbKind::Project, {{"name", "Website"}});
    store.SetHourGlintOffline(false);
    // The store's client is not FreshBooks' one: no client filter carries from one list to the other.
    SetHideClientsFilter(true);
    manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
    ASSERT_TRUE(manager.HasOnlineConnection());

    W window(TimerServices{manager, cache, clock, nullptr, false});
    auto* projects = timertest::Control<QComboBox>(window, W::kProjectList);
    const auto tick = [&] {
        window.OnTimer(W::kConnectionTimer);
        cache.StopLoader(true);
        window.OnTimer(W::kListTimer);
        return timertest::Rows(projects);
    };
    struct Step {
        bool offline;
        const char* shown;
        const char* gone;
    };
    for (const Step& step : {Step{false, "Website", "Site"}, Step{true, "Site", "Website"}, Step{false, "Website", "Site"}}) {
        store.SetHourGlintOfflineAccount(step.offline ? kAccount : L"", step.offline ? kToken : L"");
        store.SetHourGlintOffline(step.offline);
        const QStringList rows = tick();
        EXPECT_TRUE(rows.contains(QString::fromLatin1(step.shown))) << step.offline << ": " << rows.join(',').toStdString();
        EXPECT_FALSE(rows.contains(QString::fromLatin1(step.gone))) << step.offline;
        EXPECT_TRUE(manager.HasOnlineConnection()) << "the connection stays open";
    }
    SetHideClientsFilter(false);
}

}  // namespace
