// Runs of the real phases on a real store file against the local FreshBooks service while it
// fails in the ways a network and a service fail: whatever the user answers, once a clean run
// has followed, every item made here is exactly once at the service and once in the local store,
// every local edit has reached the service and no upload note is left open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cctype>
#include <map>

#include "platform/numbers.h"
#include "sync_fixture.h"

namespace {

using namespace synctest;
using platform::BoxAnswer;
using testsupport::FbFault;
using namespace std::chrono_literals;

class SyncFaultsTest;
using Action = std::function<void(SyncFaultsTest&)>;
using Replies = std::deque<ActingBoxes::Reply>;

struct FaultCase {
    const char* name;
    std::vector<FbFault> faults;
    Action before;   // after the scene, before the first run
    Replies replies;
    syncrun::SyncDirection direction;
    Action between;  // between the first run and the clean one
    bool mayHaveArrived;  // the questions say the item may already be at the service
    std::map<std::string, std::string> hours;  // hours by notes that differ from the scene's
};

class SyncFaultsTest : public SyncFixture, public ::testing::WithParamInterface<FaultCase> {
public:
    SyncFaultsTest() { setenv("HG_FRESHBOOKS_TIMEOUT_MS", "1000", 1); }

    using SyncFixture::journal;
    using SyncFixture::SaveDownloaded;

    void Delete(int type, const std::wstring& id) {
        auto object = Conn(PROVIDER_LOCAL_STORE)->GetConnection()->CreateObject(type);
        object->GetWriteData()->SetValue(1, 0, id);
        object->Delete();
    }

    // At the service and downloaded: project "Site" with task "Design" and one time entry "s1".
    // Made here offline: task "Offline task", project "Offline project" with it, and the time
    // entries "e1" and "e2" under Site and "e3" under the offline project.
    void Arrange() {
        site = service.Add("acme", FbKind::Project, {{"name", "Site"}});
        design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
        service.SetProjectTasks("acme", site, {design});
        s1 = W(service.Add("acme", FbKind::TimeEntry,
                           {{"project_id", site}, {"task_id", design}, {"hours", "1.00"}, {"notes", "s1"}, {"date", "2024-03-01"}}));
        syncrun::SyncRun download(manager, journal, progress);
        download.Run({true, true, true, syncrun::SyncDirection::Download});

        offlineTask = SaveOffline(lw::kFreshbooksTask, {{2, L"Offline task"}});
        offlineProject = SaveOfflineProject(L"Offline project", {offlineTask});
        e1 = SaveOffline(lw::kFreshbooksTimeEntry, {{2, W(site)}, {3, W(design)}, {4, L"1.00"}, {5, L"e1"}, {6, L"2024-03-01"}});
        SaveOffline(lw::kFreshbooksTimeEntry, {{2, W(site)}, {3, W(design)}, {4, L"2.00"}, {5, L"e2"}, {6, L"2024-03-02"}});
        SaveOffline(lw::kFreshbooksTimeEntry,
                    {{2, offlineProject}, {3, offlineTask}, {4, L"3.00"}, {5, L"e3"}, {6, L"2024-03-03"}});
        service.ClearRequests();
    }

    // A new description, the project's task links kept (the store loads a project without them).
    void EditProject(const std::wstring& id, const std::wstring& description) {
        auto project = Local<lw::FreshbooksProject>(id);
        ASSERT_NE(project->GetLocalId(), 0) << platform::WideToUtf8(id);
        for (const std::wstring& task : LocalIds(lw::kFreshbooksTasks, id))
            project->SetTaskId(project->InsertTask(-1), task);
        project->SetDescription(description);
        project->Save();
    }

    void Edit(const std::wstring& id, const std::wstring& hours) {
        auto entry = Local<lw::FreshbooksTimeEntry>(id);
        ASSERT_NE(entry->GetLocalId(), 0) << platform::WideToUtf8(id);
        entry->SetHours(hours);
        entry->Save();
    }

    // Runs the choice; false when it stopped.
    bool Run(syncrun::SyncDirection direction, std::wstring* summary = nullptr) {
        syncrun::SyncRun run(manager, journal, progress);
        bool finished = true;
        try {
            run.Run({true, true, true, direction});
        } catch (const std::wstring&) {
            finished = false;
        }
        if (summary)
            *summary = syncrun::SummaryText(run.Tally(), finished);
        return finished;
    }

    // Each item once on both sides, linked to each other, stamped, with the hours expected.
    void ExpectEveryItemOnceOnBothSides(const std::map<std::string, std::string>& hours) {
        std::map<std::string, int> atService;
        for (const auto& entry : service.List("acme", FbKind::TimeEntry)) {
            ++atService[entry.at("notes")];
            EXPECT_EQ(platform::ParseDoubleA(entry.at("hours")), platform::ParseDoubleA(hours.at(entry.at("notes"))))
                << entry.at("notes");
            auto local = Local<lw::FreshbooksTimeEntry>(W(entry.at("time_entry_id")));
            EXPECT_EQ(platform::WideToUtf8(local->GetNotes()), entry.at("notes")) << "not linked";
            EXPECT_EQ(platform::WideToUtf8(local->GetProjectId()), entry.at("project_id")) << entry.at("notes");
        }
        EXPECT_EQ(atService, (std::map<std::string, int>{{"e1", 1}, {"e2", 1}, {"e3", 1}, {"s1", 1}}));
        std::map<std::string, int> names;
        for (const auto& task : service.List("acme", FbKind::Task))
            ++names["task " + task.at("name")];
        for (const auto& project : service.List("acme", FbKind::Project))
            ++names["project " + project.at("name")];
        // Each project keeps its task at the service.
        std::map<std::string, std::string> taskIds;
        for (const auto& task : service.List("acme", FbKind::Task))
            taskIds[task.at("name")] = task.at("task_id");
        for (const auto& project : service.List("acme", FbKind::Project))
            EXPECT_EQ(service.ProjectTasks("acme", project.at("project_id")),
                      std::vector<std::string>{taskIds[project.at("name") == "Site" ? "Design" : "Offline task"]})
                << project.at("name");
        EXPECT_EQ(names, (std::map<std::string, int>{
                             {"project Offline project", 1}, {"project Site", 1}, {"task Design", 1}, {"task Offline task", 1}}));

        const auto rows = Rows();
        EXPECT_EQ(rows.size(), 8u) << Print(rows);
        for (const std::string& row : rows)
            EXPECT_TRUE(row.find("sync sync local 0") != std::string::npos) << row;
        EXPECT_TRUE(journal.Open(kAccount, Database()).empty());
    }

    std::string site, design;
    std::wstring s1, offlineTask, offlineProject, e1;
};

class SyncStrayNotesTest : public SyncFaultsTest {};

const Action kNothing = [](SyncFaultsTest&) {};

// A stale row holds the id the service gives the next new time entry: the write-back fails.
void StaleRowHoldsTheNextId(SyncFaultsTest& t) {
    t.SaveDownloaded(lw::kFreshbooksTimeEntry,
                     {{1, L"2"}, {2, W(t.site)}, {3, W(t.design)}, {4, L"9.00"}, {5, L"stale"}, {6, L"2024-01-01"}});
}

std::vector<FaultCase> Cases() {
    return {
        {"clean run", {}, kNothing, {}, syncrun::SyncDirection::Upload, kNothing, false, {}},
        {"HTTP 500, Try Again",
         {FbFault::HttpFails("time_entry.create", 500)}, kNothing, {{BoxAnswer::TryAgain, {}}},
         syncrun::SyncDirection::Upload, kNothing, false, {}},
        {"fail answer of a task, Continue, and its project passed over too",
         {FbFault::ServiceFails("task.create", "Task is locked.")}, kNothing,
         {{BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}},
         syncrun::SyncDirection::Upload, kNothing, false, {}},
        {"fail answer, Cancel",
         {FbFault::ServiceFails("project.create")}, kNothing, {{BoxAnswer::Cancel, {}}},
         syncrun::SyncDirection::BothWays, kNothing, false, {}},
        {"lost answer (stored, connection dropped), Try Again",
         {FbFault::StoresThenHangsUp("time_entry.create")}, kNothing, {{BoxAnswer::TryAgain, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {}},
        {"late answer (stored, answered after the time-out), Try Again",
         {FbFault::StoresThenAnswersLate("time_entry.create", 1500ms)}, kNothing, {{BoxAnswer::TryAgain, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {}},
        {"lost answer of a project, stopped there, then a run both ways",
         {FbFault::StoresThenHangsUp("project.create")}, kNothing, {{BoxAnswer::Cancel, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {}},
        {"lost answer of a time entry, stopped there, then a run both ways",
         {FbFault::StoresThenHangsUp("time_entry.create")}, kNothing, {{BoxAnswer::Cancel, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {}},
        {"answered but not written back, then a run both ways",
         {},
         [](SyncFaultsTest& t) {
             // A stale row holds the id the service gives the first new entry: the write-back fails.
             t.SaveDownloaded(lw::kFreshbooksTimeEntry, {{1, L"2"}, {2, W(t.site)}, {3, W(t.design)}, {4, L"9.00"},
                                                        {5, L"stale"}, {6, L"2024-01-01"}});
         },
         {{BoxAnswer::Continue, {}}}, syncrun::SyncDirection::Upload,
         [](SyncFaultsTest& t) { t.Delete(lw::kFreshbooksTimeEntry, L"2"); }, false, {}},
        {"edited while its write-back is pending",
         {},
         StaleRowHoldsTheNextId,
         {{BoxAnswer::Continue, {}}}, syncrun::SyncDirection::Upload,
         [](SyncFaultsTest& t) {
             t.Delete(lw::kFreshbooksTimeEntry, L"2");
             t.Edit(t.e1, L"4.50");
         },
         false, {{"e1", "4.50"}}},
        {"a project edited while its write-back is pending",
         {},
         [](SyncFaultsTest& t) { t.SaveDownloaded(lw::kFreshbooksProject, {{1, L"2"}, {2, L"Stale"}}); },
         {{BoxAnswer::Continue, {}}}, syncrun::SyncDirection::Upload,
         [](SyncFaultsTest& t) {
             t.Delete(lw::kFreshbooksProject, L"2");
             t.EditProject(t.offlineProject, L"Edited offline");
         },
         false, {}},
        {"a note of another database file under the same settings",
         {},
         [](SyncFaultsTest& t) {
             const auto n = t.journal.Note(lw::kFreshbooksTimeEntry, syncrun::UploadKind::Create, kAccount,
                                           L"another-database", t.e1, "0.0");
             t.journal.NoteAnswer(n, W(t.design));
         },
         {}, syncrun::SyncDirection::Upload, kNothing, false, {}},
        {"offline edit through a run both ways",
         {}, [](SyncFaultsTest& t) { t.Edit(t.s1, L"5.00"); }, {}, syncrun::SyncDirection::BothWays, kNothing, false,
         {{"s1", "5.00"}}},
    };
}

TEST_P(SyncFaultsTest, EndsWithEachItemOnceOnBothSides) {
    const FaultCase& c = GetParam();
    Arrange();
    c.before(*this);
    for (const FbFault& fault : c.faults)
        service.InjectFault(fault);
    {
        ActingBoxes answers(c.replies);
        Run(c.direction);
        ASSERT_EQ(answers.asked.size(), c.replies.size());
        for (const std::wstring& question : answers.asked)
            EXPECT_EQ(question.find(L"may already have reached FreshBooks") != std::wstring::npos, c.mayHaveArrived)
                << platform::WideToUtf8(question);
    }
    service.ClearFaults();
    c.between(*this);
    ASSERT_TRUE(Run(syncrun::SyncDirection::BothWays));

    std::map<std::string, std::string> hours{{"e1", "1.00"}, {"e2", "2.00"}, {"e3", "3.00"}, {"s1", "1.00"}};
    for (const auto& [notes, value] : c.hours)
        hours[notes] = value;
    ExpectEveryItemOnceOnBothSides(hours);

    // A further run changes nothing anywhere.
    const std::size_t writes = Writes();
    const auto rows = Rows();
    ASSERT_TRUE(Run(syncrun::SyncDirection::BothWays));
    EXPECT_EQ(Writes(), writes);
    EXPECT_EQ(Rows(), rows);
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, SyncFaultsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(SyncStrayNotesTest, ANoteWhoseRowIsGoneIsClearedAndCounted) {
    Arrange();
    journal.Note(lw::kFreshbooksTimeEntry, syncrun::UploadKind::Create, kAccount, Database(), L"TimeEntry 99", "0.0");
    const auto other = journal.Note(lw::kFreshbooksTimeEntry, syncrun::UploadKind::Create, kAccount, L"another", e1, "0.0");
    std::wstring summary;
    ASSERT_TRUE(Run(syncrun::SyncDirection::Upload, &summary));
    EXPECT_NE(summary.find(L"\nItems an interrupted synchronization had left half sent, found already at FreshBooks or "
                           L"deleted here: 1."), std::wstring::npos)
        << platform::WideToUtf8(summary);
    EXPECT_TRUE(journal.Open(kAccount, Database()).empty());
    // The other database's note is its own.
    ASSERT_EQ(journal.Open(kAccount, L"another").size(), 1u);
    EXPECT_EQ(journal.Open(kAccount, L"another")[0].number, other);
    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), 4u);
}

}  // namespace
