// The run planner: which phases, connections and sync ids a choice leads to, and when a run is
// refused before anything is opened.
#include <gtest/gtest.h>

#include "app/connection_manager.h"
#include "sync/dialog/sync_plan.h"

namespace {

using syncrun::PhaseId;
using syncrun::SyncDirection;
using P = PhaseId;

// One choice of what to sync and how many online connections there are, with the refusal, phases,
// connection kinds and sync ids the planner must give back for it.
struct PlanCase {
    const char* name;
    bool projects, tasks, timeEntries;
    SyncDirection direction;
    // In the table, 0 and 2 online connections are refused and only 1 lets a run be planned.
    std::size_t online;
    // Empty when the run goes ahead. Otherwise it holds one of the planner's refusal texts, and
    // the three lists below stay empty.
    std::wstring refusal;
    std::vector<PhaseId> phases;
    // Provider kinds in the order the connections are opened. FreshBooks download comes before the
    // local store, and FreshBooks upload comes after it.
    std::vector<int> kinds;
    // 0 stands for a download and 1 for an upload, so a run both ways gives {0, 1}.
    std::vector<int> syncIds;
};

constexpr int kDown = PROVIDER_FRESHBOOKS_DOWNLOAD, kLocal = PROVIDER_LOCAL_STORE, kUp = PROVIDER_FRESHBOOKS_UPLOAD;

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

// Every field of the plan is compared, so a refused run must also come back with no phases,
// connections or sync ids.
TEST_P(PlanTest, PhasesConnectionsAndSyncIds) {
    const PlanCase& c = GetParam();
    const syncrun::SyncPlan plan = syncrun::PlanSync({c.projects, c.tasks, c.timeEntries, c.direction}, c.online);
    EXPECT_EQ(plan.refusal, c.refusal);
    EXPECT_EQ(plan.phases, c.phases);
    EXPECT_EQ(plan.connectionKinds, c.kinds);
    EXPECT_EQ(plan.syncIdArguments, c.syncIds);
}

// The vectors are compared in order, so each row fixes the phase sequence and not only which
// phases run.
const PlanCase kPlans[] = {
    {"all_down", true, true, true, SyncDirection::Download, 1, L"",
     {P::DownloadClients, P::DownloadTasks, P::DownloadProjects, P::DownloadTimeEntries}, {kDown, kLocal}, {0}},
    {"all_up", true, true, true, SyncDirection::Upload, 1, L"",
     {P::UploadProjects, P::UploadTasks, P::UploadTimeEntries}, {kLocal, kUp}, {1}},
    {"all_both", true, true, true, SyncDirection::BothWays, 1, L"",
     {P::DownloadClients, P::DownloadTasks, P::DownloadProjects, P::DownloadTimeEntries, P::UploadProjects,
      P::UploadTasks, P::UploadTimeEntries},
     {kDown, kLocal, kUp}, {0, 1}},
    // Clients come down first whatever is chosen, and never go up.
    {"entries_down", false, false, true, SyncDirection::Download, 1, L"",
     {P::DownloadClients, P::DownloadTimeEntries}, {kDown, kLocal}, {0}},
    {"entries_up", false, false, true, SyncDirection::Upload, 1, L"", {P::UploadTimeEntries}, {kLocal, kUp}, {1}},
    {"tasks_without_projects_both", false, true, false, SyncDirection::BothWays, 1, L"",
     {P::DownloadClients, P::DownloadTasks, P::UploadTasks}, {kDown, kLocal, kUp}, {0, 1}},
    {"projects_down", true, false, false, SyncDirection::Download, 1, L"",
     {P::DownloadClients, P::DownloadProjects}, {kDown, kLocal}, {0}},
    {"nothing_chosen", false, false, false, SyncDirection::BothWays, 1, syncrun::GetNothingSelectedText(), {}, {}, {}},
    // Nothing chosen is said first, even with no connection.
    {"nothing_chosen_offline", false, false, false, SyncDirection::Download, 0, syncrun::GetNothingSelectedText(),
     {}, {}, {}},
    {"no_online_connection", true, true, true, SyncDirection::Download, 0, syncrun::GetNoOnlineConnectionText(),
     {}, {}, {}},
    {"two_online_connections", true, true, true, SyncDirection::Upload, 2,
     syncrun::GetSeveralOnlineConnectionsText(), {}, {}, {}},
};

// Each row's name becomes its test name, so names must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Choices, PlanTest, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
