// Runs of the real phases on a real store file against the local FreshBooks service while it
// fails in the ways a network and a service fail: whatever the user answers, once a clean run
// has followed, every item made here is exactly once at the service and once in the local store,
// every local edit has reached the service and no upload note is left open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "platform/numbers.h"
#include "store/db/object.h"
#include "store/db/session.h"
#include "store_file_change.h"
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
    // Time entries besides the scene's, as notes and hours: each once at the service and once here.
    std::vector<std::pair<std::string, std::string>> more = {};
    std::map<std::string, std::string> descriptions = {};  // projects' descriptions at the service, by name
    std::wstring says = {};  // a line of the clean run's summary
    std::wstring stopsWith = {};  // the first run stops with this failure (none: either way)
    // Unanswered creates taken as arrived among equal items, as the two runs' summaries count
    // them: every other case's summaries have no look-alike line.
    int takenAmongEqual = 0;
    // Tasks of Site besides Design, in order: each once at the service and once here.
    std::vector<std::string> siteTasks = {};
    // Whether each question says the item may already be at the service, where they differ.
    std::vector<bool> arrived = {};
    std::wstring asks = {};  // a text that the first question holds
};

// A failing case names its row.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// The count of the summary's look-alike line; 0 without the line.
int LookAlikesTaken(const std::wstring& summary) {
    const std::wstring line = L"\nItems whose answer was lost and taken as arrived among look-alike items at FreshBooks "
                              L"(check at FreshBooks that none is missing): ";
    const std::size_t at = summary.find(line);
    return at == std::wstring::npos ? 0 : static_cast<int>(platform::ParseLong(summary.substr(at + line.size())));
}

class SyncFaultsTest : public SyncFixture, public ::testing::WithParamInterface<FaultCase> {
public:
    SyncFaultsTest() { setenv("HG_FRESHBOOKS_TIMEOUT_MS", "1000", 1); }

    using SyncFixture::SaveDownloaded;
    using SyncFixture::SaveOffline;
    using SyncFixture::service;
    using SyncFixture::Local;
    using SyncFixture::Database;

    // The journal the runs use: the fixture's, or the one a later process opened on its file.
    syncrun::WriteBackJournal& Journal() { return reopened ? *reopened : journal; }
    // A new process reads the journal file.
    void Reopen() {
        reopened.reset();
        reopened = std::make_unique<syncrun::WriteBackJournal>(journal.Path());
    }
    std::unique_ptr<syncrun::WriteBackJournal> reopened;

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
        syncrun::SyncRun download(manager, Journal(), progress);
        download.Run({true, true, true, syncrun::SyncDirection::Download});

        offlineTask = SaveOffline(lw::kFreshbooksTask, {{2, L"Offline task"}});
        offlineProject = SaveOfflineProject(L"Offline project", {offlineTask});
        e1 = SaveOffline(lw::kFreshbooksTimeEntry, {{2, W(site)}, {3, W(design)}, {4, L"1.00"}, {5, L"e1"}, {6, L"2024-03-01"}});
        SaveOffline(lw::kFreshbooksTimeEntry, {{2, W(site)}, {3, W(design)}, {4, L"2.00"}, {5, L"e2"}, {6, L"2024-03-02"}});
        SaveOffline(lw::kFreshbooksTimeEntry,
                    {{2, offlineProject}, {3, offlineTask}, {4, L"3.00"}, {5, L"e3"}, {6, L"2024-03-03"}});
        service.ClearRequests();
    }

    // A task made here offline and added to a project that came down, with a time entry on it.
    void AddOfflineTask(const std::string& project, const std::wstring& name, const std::wstring& notes) {
        const std::wstring task = SaveOffline(lw::kFreshbooksTask, {{2, name}});
        auto row = Local<lw::FreshbooksProject>(W(project));
        for (const std::wstring& id : LocalIds(lw::kFreshbooksTasks, W(project)))
            row->SetTaskId(row->InsertTask(-1), id);
        row->SetTaskId(row->InsertTask(-1), task);
        row->Save();
        SaveOffline(lw::kFreshbooksTimeEntry, {{2, W(project)}, {3, task}, {4, L"0.50"}, {5, notes}, {6, L"2024-03-04"}});
    }

    // A task of Site made at the service since the last download, with a time entry on it.
    void AddServiceTask(const std::string& name, const std::string& notes) {
        const std::string task = service.Add("acme", FbKind::Task, {{"name", name}});
        service.SetProjectTasks("acme", site, {design, task});
        service.Add("acme", FbKind::TimeEntry, {{"project_id", site}, {"task_id", task}, {"hours", "0.25"},
                                                {"notes", notes}, {"date", "2024-03-04"}});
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

    // The id of the item of the kind named so at the service.
    std::wstring ServiceId(FbKind kind, const std::string& name) {
        for (const auto& item : service.List("acme", kind))
            if (item.at("name") == name)
                return W(item.at(kind == FbKind::Project ? "project_id" : "task_id"));
        ADD_FAILURE() << "no " << name << " at the service";
        return {};
    }

    // Moves the entry to the project and task named so, both at the service by now.
    void Move(const std::wstring& id, const std::string& project, const std::string& task) {
        auto entry = Local<lw::FreshbooksTimeEntry>(id);
        ASSERT_NE(entry->GetLocalId(), 0) << platform::WideToUtf8(id);
        entry->SetProjectId(ServiceId(FbKind::Project, project));
        entry->SetTaskId(ServiceId(FbKind::Task, task));
        entry->Save();
    }

    void EditDate(const std::wstring& id, const std::wstring& date) {
        auto entry = Local<lw::FreshbooksTimeEntry>(id);
        ASSERT_NE(entry->GetLocalId(), 0) << platform::WideToUtf8(id);
        entry->SetDate(date);
        entry->Save();
    }

    // Runs the choice; false when it stopped, and `failure` tells why.
    bool Run(syncrun::SyncDirection direction, std::wstring* summary = nullptr, std::wstring* failure = nullptr) {
        syncrun::SyncRun run(manager, Journal(), progress);
        bool finished = true;
        try {
            run.Run({true, true, true, direction});
        } catch (const std::wstring& message) {
            finished = false;
            if (failure)
                *failure = message;
        }
        if (summary)
            *summary = syncrun::SummaryText(run.Tally(), finished);
        return finished;
    }

    // Each item once on both sides, linked to each other, stamped, with the hours expected.
    void ExpectEveryItemOnceOnBothSides(const std::map<std::string, std::string>& hours,
                                        const std::vector<std::pair<std::string, std::string>>& more = {},
                                        const std::vector<std::string>& siteTasks = {}) {
        std::map<std::string, std::multiset<double>> expected;
        for (const auto& [notes, value] : hours)
            expected[notes].insert(platform::ParseDoubleA(value));
        for (const auto& [notes, value] : more)
            expected[notes].insert(platform::ParseDoubleA(value));
        std::map<std::string, std::multiset<double>> atService;
        for (const auto& entry : service.List("acme", FbKind::TimeEntry)) {
            atService[entry.at("notes")].insert(platform::ParseDoubleA(entry.at("hours")));
            auto local = Local<lw::FreshbooksTimeEntry>(W(entry.at("time_entry_id")));
            EXPECT_EQ(platform::WideToUtf8(local->GetNotes()), entry.at("notes")) << "not linked";
            EXPECT_EQ(platform::ParseDouble(local->GetHours()), platform::ParseDoubleA(entry.at("hours")))
                << entry.at("notes") << " linked to an entry of other hours";
            EXPECT_EQ(platform::WideToUtf8(local->GetProjectId()), entry.at("project_id")) << entry.at("notes");
        }
        EXPECT_EQ(atService, expected);
        std::map<std::string, int> names;
        for (const auto& task : service.List("acme", FbKind::Task))
            ++names["task " + task.at("name")];
        for (const auto& project : service.List("acme", FbKind::Project))
            ++names["project " + project.at("name")];
        // Each project keeps its task at the service.
        std::map<std::string, std::string> taskIds;
        for (const auto& task : service.List("acme", FbKind::Task))
            taskIds[task.at("name")] = task.at("task_id");
        std::vector<std::string> atSite{taskIds["Design"]};
        std::map<std::string, int> expectedNames{
            {"project Offline project", 1}, {"project Site", 1}, {"task Design", 1}, {"task Offline task", 1}};
        for (const std::string& task : siteTasks) {
            atSite.push_back(taskIds[task]);
            ++expectedNames["task " + task];
        }
        for (const auto& project : service.List("acme", FbKind::Project))
            EXPECT_EQ(service.ProjectTasks("acme", project.at("project_id")),
                      project.at("name") == "Site" ? atSite : std::vector<std::string>{taskIds["Offline task"]})
                << project.at("name");
        EXPECT_EQ(names, expectedNames);

        const auto rows = Rows();
        EXPECT_EQ(rows.size(), 8u + more.size() + siteTasks.size()) << Print(rows);
        for (const std::string& row : rows)
            EXPECT_TRUE(row.find("sync sync local 0") != std::string::npos) << row;
        EXPECT_TRUE(Journal().Open(kAccount, Database()).empty());
    }

    // Runs a statement on the store's file through a session of the test's own while the store
    // has given the file up; the store attaches again to the file so changed.
    void ChangeStoreFile(const std::wstring& statement) {
        apptest::RunOnStoreFile(manager, database_, statement);
        ASSERT_NE(database_.HoldRegisteredStream(store, kAccount, kToken), nullptr);
        manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
    }

    // Each time entry at the service is held by a local row, or waits for its write-back in an
    // open note: a note is never struck out before its write-back is stored.
    void ExpectEachServiceEntryHeldHereOrNoted() {
        const auto notes = Journal().Open(kAccount, Database());
        for (const auto& entry : service.List("acme", FbKind::TimeEntry)) {
            const std::wstring id = W(entry.at("time_entry_id"));
            const bool noted = std::any_of(notes.begin(), notes.end(), [&](const auto& n) { return n.serviceId == id; });
            EXPECT_TRUE(noted || Local<lw::FreshbooksTimeEntry>(id)->GetLocalId() != 0) << entry.at("notes");
        }
    }

    // Makes `n` time entries at the service and deletes them again, so that the service's next
    // time entry gets a higher id.
    void UseUpServiceIds(int n) {
        lw::Connection& online = *Conn(PROVIDER_FRESHBOOKS)->GetConnection();
        for (int i = 0; i < n; ++i) {
            auto entry = online.Create<lw::FreshbooksTimeEntry>();
            entry->SetProjectId(W(site));
            entry->SetTaskId(W(design));
            entry->SetHours(L"0.25");
            entry->SetNotes(L"gone");
            entry->SetDate(L"2024-01-02");
            entry->Save();
            entry->Delete();
        }
    }

    // The journal file's last record, cut right after `keep` characters of its last word but
    // one (the answer's id, as hex digits), as a crash in the middle of the write leaves it.
    void CutLastRecordInsideItsId(std::size_t keep) {
        std::string text;
        {
            std::ifstream in(Journal().Path(), std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_FALSE(text.empty());
        const std::size_t lineStart = text.rfind('\n', text.size() - 2) + 1;
        const std::string line = text.substr(lineStart);
        ASSERT_EQ(line.rfind("A ", 0), 0u) << line;
        const std::size_t id = line.find(' ', 2) + 1;
        std::filesystem::resize_file(Journal().Path(), lineStart + id + keep);
    }

    // Changes one hex digit of the id in the journal's last answer record, its line kept whole.
    void DamageLastAnswer() {
        std::fstream file(Journal().Path(), std::ios::in | std::ios::out | std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), {});
        const std::size_t at = text.rfind("\nA ");
        ASSERT_NE(at, std::string::npos);
        const std::size_t id = text.find(' ', at + 3) + 1;
        const std::size_t digit = text.find(' ', id) - 1;
        text[digit] = text[digit] == '0' ? '1' : '0';
        file.seekp(0);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    std::string site, design;
    std::wstring s1, offlineTask, offlineProject, e1;
    std::wstring web;  // an entry made on the web
};

class SyncStrayNotesTest : public SyncFaultsTest {};
class SyncLookAlikeTest : public SyncFaultsTest {};

const Action kNothing = [](SyncFaultsTest&) {};

// A stale row holds the id the service gives the next new time entry: the write-back fails.
void StaleRowHoldsTheNextId(SyncFaultsTest& t) {
    t.SaveDownloaded(lw::kFreshbooksTimeEntry,
                     {{1, L"2"}, {2, W(t.site)}, {3, W(t.design)}, {4, L"9.00"}, {5, L"stale"}, {6, L"2024-01-01"}});
}

FbFault Times(FbFault fault, int times) {
    fault.times = times;
    return fault;
}

// Time entries made offline in the scene's project and task.
Action Offline(std::vector<std::pair<std::wstring, std::wstring>> notesAndHours, std::wstring date) {
    return [=](SyncFaultsTest& t) {
        for (const auto& [notes, hours] : notesAndHours)
            t.SaveOffline(lw::kFreshbooksTimeEntry, {{2, W(t.site)}, {3, W(t.design)}, {4, hours}, {5, notes}, {6, date}});
    };
}

// The first new time entry at the service gets id 11, which a stale local row holds.
void StaleRowHoldsId11(SyncFaultsTest& t) {
    t.UseUpServiceIds(9);
    t.SaveDownloaded(lw::kFreshbooksTimeEntry,
                     {{1, L"11"}, {2, W(t.site)}, {3, W(t.design)}, {4, L"9.00"}, {5, L"stale"}, {6, L"2024-01-01"}});
}

// The engine refuses every commit that would leave each local time entry stamped by a run: the
// commit holding the last write-back of the time entries' upload fails.
const wchar_t* const kRefused = L"The commit is refused.";
void RefuseCommitsOnceEveryEntryIsStamped(SyncFaultsTest& t) {
    t.ChangeStoreFile(L"CREATE EXCEPTION HG_COMMIT_REFUSED '" + std::wstring(kRefused) + L"'");
    t.ChangeStoreFile(L"CREATE TRIGGER HG_REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                      L"IF (NOT EXISTS (SELECT 1 FROM FB_TIME_ENTRIES WHERE COALESCE(SYNC_ID, 0) = 0)) "
                      L"THEN EXCEPTION HG_COMMIT_REFUSED; END");
}

std::vector<FaultCase> Cases() {
    const Action twins = Offline({{L"twin", L"1.50"}, {L"twin", L"1.50"}}, L"2024-03-05");
    const Action likeS1 = Offline({{L"s1", L"1.00"}}, L"2024-03-01");
    // An entry made on the web since the last download, and three made here just like it.
    const Action webAndTriplets = [](SyncFaultsTest& t) {
        t.service.Add("acme", FbKind::TimeEntry, {{"project_id", t.site}, {"task_id", t.design}, {"hours", "0.75"},
                                                 {"notes", "look"}, {"date", "2024-03-06"}});
        Offline({{L"look", L"0.75"}, {L"look", L"0.75"}, {L"look", L"0.75"}}, L"2024-03-06")(t);
    };
    // An entry made on the web since the last download, and one made here just like it.
    const Action equalOnTheWeb = [](SyncFaultsTest& t) {
        t.web = W(t.service.Add("acme", FbKind::TimeEntry, {{"project_id", t.site}, {"task_id", t.design},
                                                          {"hours", "0.25"}, {"notes", "web"}, {"date", "2024-03-06"}}));
        Offline({{L"web", L"0.25"}}, L"2024-03-06")(t);
    };
    // The uploads have settled the offline entry on an entry of its own: no row holds the web one
    // before a download brings it, and no note is left open.
    const Action webNotTaken = [](SyncFaultsTest& t) {
        EXPECT_EQ(t.Local<lw::FreshbooksTimeEntry>(t.web)->GetLocalId(), 0) << "the web entry taken for the send";
        EXPECT_TRUE(t.Journal().Open(kAccount, t.Database()).empty());
    };
    const Action uploadThenWebNotTaken = [=](SyncFaultsTest& t) {
        std::wstring summary;
        EXPECT_TRUE(t.Run(syncrun::SyncDirection::Upload, &summary));
        EXPECT_EQ(LookAlikesTaken(summary), 0) << platform::WideToUtf8(summary);
        webNotTaken(t);
    };
    const Action editSite = [](SyncFaultsTest& t) { t.EditProject(W(t.site), L"Edited offline"); };
    const Action uploadOnly = [](SyncFaultsTest& t) { t.Run(syncrun::SyncDirection::Upload); };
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
        // The look-up cannot ask for the day the row holds now: the entry went with the one before.
        {"lost answer of a time entry, its date edited here, then an upload",
         {FbFault::StoresThenHangsUp("time_entry.create")}, kNothing, {{BoxAnswer::Cancel, {}}},
         syncrun::SyncDirection::Upload,
         [](SyncFaultsTest& t) {
             t.EditDate(t.e1, L"2024-03-09");
             t.Run(syncrun::SyncDirection::Upload);
             for (const auto& stored : t.service.List("acme", FbKind::TimeEntry))
                 EXPECT_TRUE(stored.at("notes") != "e1" || stored.at("date") == "2024-03-09") << stored.at("date");
         },
         true, {}},
        // Nor in the project the row holds now: the entry went to the one before, and the move
        // goes as an update.
        {"lost answer of a time entry, moved here to another project, then an upload",
         {FbFault::StoresThenHangsUp("time_entry.create")}, kNothing, {{BoxAnswer::Cancel, {}}},
         syncrun::SyncDirection::Upload,
         [](SyncFaultsTest& t) {
             t.Move(t.e1, "Offline project", "Offline task");
             t.Run(syncrun::SyncDirection::Upload);
             for (const auto& stored : t.service.List("acme", FbKind::TimeEntry)) {
                 if (stored.at("notes") == "e1")
                     EXPECT_EQ(W(stored.at("project_id")), t.ServiceId(FbKind::Project, "Offline project"));
             }
             EXPECT_EQ(t.service.RequestCount("time_entry.update"), 1u);
         },
         true, {}},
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
             const auto n = t.Journal().Note(lw::kFreshbooksTimeEntry, syncrun::UploadKind::Create, kAccount,
                                           L"another-database", t.e1, "0.0");
             t.Journal().NoteAnswer(n, W(t.design));
         },
         {}, syncrun::SyncDirection::Upload, kNothing, false, {}},
        {"offline edit through a run both ways",
         {}, [](SyncFaultsTest& t) { t.Edit(t.s1, L"5.00"); }, {}, syncrun::SyncDirection::BothWays, kNothing, false,
         {{"s1", "5.00"}}},
        {"an update lost before the service stored it, then an upload",
         {FbFault::HangsUp("project.update")}, editSite, {{BoxAnswer::Continue, {}}}, syncrun::SyncDirection::Upload,
         uploadOnly, true, {}, {}, {{"Site", "Edited offline"}}},
        {"an update lost after the service stored it, then an upload",
         {FbFault::StoresThenHangsUp("project.update")}, editSite, {{BoxAnswer::Continue, {}}},
         syncrun::SyncDirection::Upload, uploadOnly, true, {}, {}, {{"Site", "Edited offline"}}},
        {"two look-alike entries, both answers lost, Try Again",
         {Times(FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3), 2)}, twins,
         {{BoxAnswer::TryAgain, {}}, {BoxAnswer::TryAgain, {}}}, syncrun::SyncDirection::Upload, kNothing, true, {},
         {{"twin", "1.50"}, {"twin", "1.50"}}},
        {"two look-alike entries, both answers lost, then a run both ways",
         {Times(FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3), 2)}, twins,
         {{BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}}, syncrun::SyncDirection::Upload, kNothing, true, {},
         {{"twin", "1.50"}, {"twin", "1.50"}}},
        {"a look-alike of a synced entry, its answer lost, Try Again",
         {FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3)}, likeS1, {{BoxAnswer::TryAgain, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {}, {{"s1", "1.00"}}},
        {"a look-alike of a synced entry, its answer lost, then a run both ways",
         {FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3)}, likeS1, {{BoxAnswer::Continue, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {}, {{"s1", "1.00"}}},
        {"two look-alike entries, the second's create lost unstored, Try Again",
         {FbFault::HangsUp("time_entry.create").AfterSkipping(4)}, twins, {{BoxAnswer::TryAgain, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {}, {{"twin", "1.50"}, {"twin", "1.50"}}},
        {"three look-alike sends, answers lost, linked among four equal entries, one made on the web",
         {Times(FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3), 3)}, webAndTriplets,
         {{BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {},
         {{"look", "0.75"}, {"look", "0.75"}, {"look", "0.75"}, {"look", "0.75"}}},
        {"three look-alikes and one equal entry made on the web, one create lost unstored, Try Again",
         {FbFault::HangsUp("time_entry.create").AfterSkipping(4)}, webAndTriplets, {{BoxAnswer::TryAgain, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {},
         {{"look", "0.75"}, {"look", "0.75"}, {"look", "0.75"}, {"look", "0.75"}}},
        {"three look-alikes and one equal entry made on the web, the second create lost unstored and the others' "
         "answers lost, then a run both ways",
         {Times(FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3), 1),
          Times(FbFault::HangsUp("time_entry.create").AfterSkipping(3), 1),
          Times(FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3), 1)},
         webAndTriplets, {{BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}},
         syncrun::SyncDirection::Upload, kNothing, true, {},
         {{"look", "0.75"}, {"look", "0.75"}, {"look", "0.75"}, {"look", "0.75"}}},
        // The entries of a project's day are listed before the first create there: a list that
        // fails sends none of that day's entries, and Try Again lists anew.
        {.name = "the list of a day before its creates fails, Try Again",
         .faults = {FbFault::HttpFails("time_entry.list", 500)}, .before = Offline({{L"d1", L"0.50"}}, L"2024-03-01"),
         .replies = {{BoxAnswer::TryAgain, {}}}, .direction = syncrun::SyncDirection::Upload, .between = kNothing,
         .mayHaveArrived = false, .more = {{"d1", "0.50"}},
         .asks = L"FreshBooks could not list the time entries of its project on 2024-03-01, so it was not sent"},
        {.name = "the list of a day before its creates fails, Continue for both of its entries",
         .faults = {FbFault::HttpFails("time_entry.list", 500)}, .before = Offline({{L"d1", L"0.50"}}, L"2024-03-01"),
         .replies = {{BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}},
         .direction = syncrun::SyncDirection::Upload,
         .between =
             [](SyncFaultsTest& t) {
                 EXPECT_EQ(t.service.RequestCount("time_entry.list"), 3u) << "the failed day listed once";
                 EXPECT_EQ(t.service.RequestCount("time_entry.create"), 2u);
             },
         .mayHaveArrived = false, .more = {{"d1", "0.50"}},
         .asks = L"FreshBooks could not list the time entries of its project on 2024-03-01, so it was not sent"},
        // An equal entry made on the web before the upload, which no local row holds, is never
        // taken for the offline entry's lost create: the offline entry reaches FreshBooks too.
        {"an equal entry made on the web, the create lost unstored, Try Again",
         {FbFault::HangsUp("time_entry.create").AfterSkipping(3)}, equalOnTheWeb, {{BoxAnswer::TryAgain, {}}},
         syncrun::SyncDirection::Upload, webNotTaken, true, {}, {{"web", "0.25"}, {"web", "0.25"}}},
        {"an equal entry made on the web, the create lost unstored, Continue, then an upload",
         {FbFault::HangsUp("time_entry.create").AfterSkipping(3)}, equalOnTheWeb, {{BoxAnswer::Continue, {}}},
         syncrun::SyncDirection::Upload, uploadThenWebNotTaken, true, {}, {{"web", "0.25"}, {"web", "0.25"}}},
        {"an equal entry made on the web, the create's answer lost, Try Again",
         {FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3)}, equalOnTheWeb,
         {{BoxAnswer::TryAgain, {}}}, syncrun::SyncDirection::Upload, webNotTaken, true, {},
         {{"web", "0.25"}, {"web", "0.25"}}},
        {"an equal entry made on the web, the create's answer lost, Continue, then an upload",
         {FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3)}, equalOnTheWeb,
         {{BoxAnswer::Continue, {}}}, syncrun::SyncDirection::Upload, uploadThenWebNotTaken, true, {},
         {{"web", "0.25"}, {"web", "0.25"}}},
        {"like a service entry in all but hours, its create lost unstored, Try Again",
         {FbFault::HangsUp("time_entry.create").AfterSkipping(3)},
         [](SyncFaultsTest& t) {
             t.service.Add("acme", FbKind::TimeEntry, {{"project_id", t.site}, {"task_id", t.design}, {"hours", "1.00"},
                                                      {"notes", "h"}, {"date", "2024-03-05"}});
             Offline({{L"h", L"2.00"}}, L"2024-03-05")(t);
         },
         {{BoxAnswer::TryAgain, {}}}, syncrun::SyncDirection::Upload, kNothing, true, {},
         {{"h", "1.00"}, {"h", "2.00"}}},
        {.name = "notes with a CR LF line break at a service that keeps line feeds only",
         .faults = {FbFault::KeepsLineFeedsOnly("time_entry.create")},
         .before = Offline({{L"two\r\nlines", L"0.50"}}, L"2024-03-08"), .replies = {},
         .direction = syncrun::SyncDirection::Upload, .between = kNothing, .mayHaveArrived = false,
         .more = {{"two\nlines", "0.50"}}},
        // The connector sends a blank for each character XML cannot carry: the look-up of a lost
        // create finds the entry so.
        {.name = "lost answers of notes with a form feed, ESC and U+FFFF, Try Again",
         .faults = {Times(FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3), 3)},
         .before = Offline({{L"form\ffeed", L"0.50"}, {L"esc\x1b" L"ape", L"0.50"},
                            {std::wstring(L"non") + wchar_t(0xFFFF) + L"char", L"0.50"}},
                           L"2024-03-08"),
         .replies = {{BoxAnswer::TryAgain, {}}, {BoxAnswer::TryAgain, {}}, {BoxAnswer::TryAgain, {}}},
         .direction = syncrun::SyncDirection::Upload, .between = kNothing, .mayHaveArrived = true,
         .more = {{"form feed", "0.50"}, {"esc ape", "0.50"}, {"non char", "0.50"}}},
        // An edit at FreshBooks between the create and its read-back: the answer is taken.
        {.name = "a new entry edited at the service right before its read-back",
         .faults = {FbFault::EditedFirst("time_entry.get", "hours", "1.50")}, .before = kNothing, .replies = {},
         .direction = syncrun::SyncDirection::Upload, .between = kNothing, .mayHaveArrived = false,
         .hours = {{"e1", "1.50"}}},
        // The same beside an equal entry made on the web before the send: that entry is no copy of
        // the send made elsewhere, and the answer is taken.
        {.name = "a new entry edited at the service right before its read-back, beside an equal entry made on the web",
         .faults = {FbFault::EditedFirst("time_entry.get", "hours", "0.50").AfterSkipping(3)},
         .before = equalOnTheWeb, .replies = {}, .direction = syncrun::SyncDirection::Upload,
         .between = webNotTaken, .mayHaveArrived = false, .more = {{"web", "0.25"}, {"web", "0.50"}}},
        {"edited while its write-back is pending, then an upload",
         {}, StaleRowHoldsTheNextId, {{BoxAnswer::Continue, {}}}, syncrun::SyncDirection::Upload,
         [](SyncFaultsTest& t) {
             t.Delete(lw::kFreshbooksTimeEntry, L"2");
             t.Edit(t.e1, L"4.50");
             t.Run(syncrun::SyncDirection::Upload);
         },
         false, {{"e1", "4.50"}}},
        {"the answered id held by a stale local row",
         {}, StaleRowHoldsTheNextId, {{BoxAnswer::Continue, {}}}, syncrun::SyncDirection::Upload, kNothing, false, {},
         {}, {}, L"\nLocal copies of items sent from here removed (each is once at FreshBooks): 1."},
        {"the journal's last record cut by a crash, read by two processes in turn",
         {}, StaleRowHoldsId11, {{BoxAnswer::Cancel, {}}}, syncrun::SyncDirection::Upload,
         [](SyncFaultsTest& t) {
             t.Delete(lw::kFreshbooksTimeEntry, L"11");
             t.CutLastRecordInsideItsId(2);  // "11" cut to "1": the id of another entry
             t.Reopen();
             t.Run(syncrun::SyncDirection::Download);
             t.Reopen();
         },
         false, {}},
        {"a damaged answer in the journal",
         {}, StaleRowHoldsId11, {{BoxAnswer::Cancel, {}}}, syncrun::SyncDirection::Upload,
         [](SyncFaultsTest& t) {
             t.Delete(lw::kFreshbooksTimeEntry, L"11");
             t.DamageLastAnswer();  // "11" read as "10", an id the service has given up
             t.Reopen();
         },
         false, {}},
        {"the final commit of the time entries' upload refused",
         {}, RefuseCommitsOnceEveryEntryIsStamped, {}, syncrun::SyncDirection::Upload,
         [](SyncFaultsTest& t) {
             t.ExpectEachServiceEntryHeldHereOrNoted();
             t.ChangeStoreFile(L"DROP TRIGGER HG_REFUSE_COMMIT");
         },
         false, {}, {}, {}, {}, kRefused},
        // FreshBooks answers a task with no id, another task's id or an id it does not hold.
        {.name = "a new task of a synced project answered with another task's id, Continue",
         .faults = {FbFault::ShowsTaskIdAs("task.create", "Build", "1")},
         .before = [](SyncFaultsTest& t) { t.AddOfflineTask(t.site, L"Build", L"b1"); },
         .replies = {{BoxAnswer::Continue, {}}}, .direction = syncrun::SyncDirection::Upload, .between = kNothing,
         .mayHaveArrived = true, .more = {{"b1", "0.50"}}, .siteTasks = {"Build"},
         .asks = L"Upload of project 'Site' failed with error:\r\n"
                 L"task 'Build': FreshBooks answered with the id of task 'Design'\r\n"},
        {.name = "a new project's task answered with another task's id, Try Again",
         .faults = {FbFault::ShowsTaskIdAs("task.create", "Offline task", "1")}, .before = kNothing,
         .replies = {{BoxAnswer::TryAgain, {}}}, .direction = syncrun::SyncDirection::Upload, .between = kNothing,
         .mayHaveArrived = true,
         .asks = L"task 'Offline task': FreshBooks answered with the id of task 'Design'"},
        {.name = "a new project's task answered with the id of a task not downloaded yet, Try Again",
         .faults = {FbFault::ShowsTaskIdAs("task.create", "Offline task", "2")},
         .before = [](SyncFaultsTest& t) { t.AddServiceTask("Web", "w1"); },
         .replies = {{BoxAnswer::TryAgain, {}}}, .direction = syncrun::SyncDirection::Upload, .between = kNothing,
         .mayHaveArrived = true, .more = {{"w1", "0.25"}}, .siteTasks = {"Web"},
         .asks = L"task 'Offline task': FreshBooks answered with the id '2' of another task"},
        {.name = "a new project's task answered with an id FreshBooks does not hold, Cancel",
         .faults = {FbFault::ShowsTaskIdAs("task.create", "Offline task", "999")}, .before = kNothing,
         .replies = {{BoxAnswer::Cancel, {}}}, .direction = syncrun::SyncDirection::Upload, .between = kNothing,
         .mayHaveArrived = true, .asks = L"task 'Offline task': FreshBooks answered with the id '999'"},
        {.name = "a new project's task answered with no id, Continue",
         .faults = {FbFault::ShowsTaskIdAs("task.create", "Offline task", "")}, .before = kNothing,
         .replies = {{BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}},
         .direction = syncrun::SyncDirection::Upload, .between = kNothing, .mayHaveArrived = true,
         .arrived = {true, false},
         .asks = L"Upload of project 'Offline project' failed with error:\r\n"
                 L"task 'Offline task': FreshBooks did not send the id of the new task."},
        {.name = "a task listed with no id, Continue",
         .faults = {FbFault::ShowsTaskIdAs("", "Web", "")},
         .before = [](SyncFaultsTest& t) { t.AddServiceTask("Web", "w1"); },
         .replies = {{BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}},
         .direction = syncrun::SyncDirection::BothWays, .between = kNothing, .mayHaveArrived = false,
         .more = {{"w1", "0.25"}}, .siteTasks = {"Web"},
         .asks = L"Download of task 'Web' failed with error:\r\ntask 'Web' of project 'Site': FreshBooks gave no id\r\n"},
        {.name = "a task listed with no id, Cancel",
         .faults = {FbFault::ShowsTaskIdAs("", "Web", "")},
         .before = [](SyncFaultsTest& t) { t.AddServiceTask("Web", "w1"); },
         .replies = {{BoxAnswer::Cancel, {}}}, .direction = syncrun::SyncDirection::Download, .between = kNothing,
         .mayHaveArrived = false, .more = {{"w1", "0.25"}}, .siteTasks = {"Web"},
         .asks = L"Download of task 'Web' failed with error:\r\ntask 'Web' of project 'Site': FreshBooks gave no id\r\n"},
        {.name = "a task listed with another task's id, Cancel",
         .faults = {FbFault::ShowsTaskIdAs("", "Web", "1")},
         .before = [](SyncFaultsTest& t) { t.AddServiceTask("Web", "w1"); },
         .replies = {{BoxAnswer::Cancel, {}}}, .direction = syncrun::SyncDirection::BothWays, .between = kNothing,
         .mayHaveArrived = false, .more = {{"w1", "0.25"}}, .siteTasks = {"Web"},
         .asks = L"task 'Web' of project 'Site': FreshBooks gave it the id of task 'Design'"},
        {.name = "a task listed with an id FreshBooks does not hold, Continue",
         .faults = {FbFault::ShowsTaskIdAs("", "Web", "999")},
         .before = [](SyncFaultsTest& t) { t.AddServiceTask("Web", "w1"); },
         .replies = {{BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}},
         .direction = syncrun::SyncDirection::Download, .between = kNothing, .mayHaveArrived = false,
         .more = {{"w1", "0.25"}}, .siteTasks = {"Web"},
         .asks = L"Download of task 'Web' failed with error:\r\ntask 'Web' of project 'Site': FreshBooks refused"},
        // A task that only failed to come down is still the project's at FreshBooks after an
        // offline change of the project goes up.
        {.name = "a task of a project not answered in time, Continue, then the project edited and uploaded",
         .faults = {Times(FbFault::Slow("task.get", 1500ms).AfterSkipping(1), 2)},
         .before = [](SyncFaultsTest& t) { t.AddServiceTask("Web", "w1"); },
         .replies = {{BoxAnswer::Continue, {}}, {BoxAnswer::Continue, {}}},
         .direction = syncrun::SyncDirection::Download,
         .between =
             [](SyncFaultsTest& t) {
                 t.EditProject(W(t.site), L"Edited offline");
                 t.Run(syncrun::SyncDirection::Upload);
             },
         .mayHaveArrived = false, .more = {{"w1", "0.25"}}, .descriptions = {{"Site", "Edited offline"}},
         .siteTasks = {"Web"},
         .asks = L"Download of project 'Site' failed with error:\r\ntask 'Web': FreshBooks did not answer in time."},
        // The task list of a project is read only to send the project: an unchanged one asks nothing.
        {.name = "every task list unreadable while no project changed",
         .faults = {Times(FbFault::HttpFails("task.list", 500), 100)}, .before = kNothing, .replies = {},
         .direction = syncrun::SyncDirection::Upload,
         .between =
             [](SyncFaultsTest& t) {
                 EXPECT_EQ(t.service.List("acme", FbKind::TimeEntry).size(), 4u) << "the run stopped early";
             },
         .mayHaveArrived = false},
        // A project edited here while a task was added to it at FreshBooks, whose task list then
        // misnames that task: the update would take it off the project.
        {.name = "an edited project whose task list names a task with no id, Try Again",
         .faults = {Times(FbFault::ShowsTaskIdAs("task.list", "Web", ""), 1)},
         .before =
             [](SyncFaultsTest& t) {
                 t.AddServiceTask("Web", "w1");
                 t.EditProject(W(t.site), L"Edited offline");
             },
         .replies = {{BoxAnswer::TryAgain, {}}}, .direction = syncrun::SyncDirection::Upload, .between = kNothing,
         .mayHaveArrived = false, .more = {{"w1", "0.25"}}, .descriptions = {{"Site", "Edited offline"}},
         .siteTasks = {"Web"},
         .asks = L"Upload of project 'Site' failed with error:\r\ntask 'Web' of project 'Site': FreshBooks gave no id\r\n"},
        {.name = "an edited project whose task list names a task with another task's id, Continue",
         .faults = {FbFault::ShowsTaskIdAs("task.list", "Web", "1")},
         .before =
             [](SyncFaultsTest& t) {
                 t.AddServiceTask("Web", "w1");
                 t.EditProject(W(t.site), L"Edited offline");
             },
         .replies = {{BoxAnswer::Continue, {}}}, .direction = syncrun::SyncDirection::Upload,
         .between = [](SyncFaultsTest& t) { t.Run(syncrun::SyncDirection::Upload); }, .mayHaveArrived = false,
         .more = {{"w1", "0.25"}}, .descriptions = {{"Site", "Edited offline"}}, .siteTasks = {"Web"},
         .asks = L"Upload of project 'Site' failed with error:\r\n"
                 L"task 'Web' of project 'Site': FreshBooks gave it the id of task 'Design'\r\n"},
    };
}

TEST_P(SyncFaultsTest, EndsWithEachItemOnceOnBothSides) {
    const FaultCase& c = GetParam();
    std::wstring firstSummary;
    Arrange();
    c.before(*this);
    for (const FbFault& fault : c.faults)
        service.InjectFault(fault);
    {
        ActingBoxes answers(c.replies);
        std::wstring failure;
        const bool finished = Run(c.direction, &firstSummary, &failure);
        if (!c.stopsWith.empty()) {
            EXPECT_FALSE(finished) << "the run said it finished";
            EXPECT_NE(failure.find(c.stopsWith), std::wstring::npos) << platform::WideToUtf8(failure);
        }
        ASSERT_EQ(answers.asked.size(), c.replies.size());
        for (std::size_t i = 0; i < answers.asked.size(); ++i)
            EXPECT_EQ(answers.asked[i].find(L"may already have reached FreshBooks") != std::wstring::npos,
                      c.arrived.empty() ? c.mayHaveArrived : bool(c.arrived.at(i)))
                << platform::WideToUtf8(answers.asked[i]);
        for (const std::wstring& question : answers.asked)  // the engine's texts name its tables and keys
            for (const wchar_t* engine : {L"\"FB_", L"\"UQ_FB_"})
                EXPECT_EQ(question.find(engine), std::wstring::npos) << platform::WideToUtf8(question);
        if (!answers.asked.empty())
            EXPECT_NE(answers.asked[0].find(c.asks), std::wstring::npos) << platform::WideToUtf8(answers.asked[0]);
    }
    service.ClearFaults();
    c.between(*this);
    std::wstring summary;
    ASSERT_TRUE(Run(syncrun::SyncDirection::BothWays, &summary));
    EXPECT_NE(summary.find(c.says), std::wstring::npos) << platform::WideToUtf8(summary);
    EXPECT_EQ(LookAlikesTaken(firstSummary) + LookAlikesTaken(summary), c.takenAmongEqual)
        << platform::WideToUtf8(firstSummary) << "\n" << platform::WideToUtf8(summary);

    std::map<std::string, std::string> hours{{"e1", "1.00"}, {"e2", "2.00"}, {"e3", "3.00"}, {"s1", "1.00"}};
    for (const auto& [notes, value] : c.hours)
        hours[notes] = value;
    ExpectEveryItemOnceOnBothSides(hours, c.more, c.siteTasks);
    for (const auto& [name, description] : c.descriptions)
        for (const auto& project : service.List("acme", FbKind::Project))
            if (project.at("name") == name)
                EXPECT_EQ(project.at("description"), description) << name;

    // A further run changes nothing anywhere.
    const std::size_t writes = Writes();
    const auto rows = Rows();
    ASSERT_TRUE(Run(syncrun::SyncDirection::BothWays));
    EXPECT_EQ(Writes(), writes);
    EXPECT_EQ(Rows(), rows);
    for (const auto& box : boxes.Boxes())
        ADD_FAILURE() << "box: " << platform::WideToUtf8(box.text);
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

// A send whose answer was lost, and more items like it at the service than sends waiting for
// them that did not stand there before the send: one of them was made elsewhere since, so taking
// one as arrived is a guess that may drop an entry. The run takes one, and says so; the equal
// entries that stood before the send count nothing.
TEST_F(SyncLookAlikeTest, ALookUpAmongMoreLookAlikesThanSendsSaysSoInTheSummary) {
    Arrange();
    const testsupport::FbFields same{{"project_id", site}, {"task_id", design}, {"hours", "1.00"},
                                     {"notes", "same"}, {"date", "2024-03-07"}};
    std::vector<std::wstring> standing;
    for (int i = 0; i < 2; ++i)
        standing.push_back(W(service.Add("acme", FbKind::TimeEntry, same)));
    SaveOffline(lw::kFreshbooksTimeEntry, {{2, W(site)}, {3, W(design)}, {4, L"1.00"}, {5, L"same"}, {6, L"2024-03-07"}});
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create").AfterSkipping(3));
    std::wstring summary;
    {
        ActingBoxes answers({{BoxAnswer::Continue, {}}});
        ASSERT_TRUE(Run(syncrun::SyncDirection::Upload, &summary));
        EXPECT_EQ(answers.asked.size(), 1u);
    }
    EXPECT_EQ(LookAlikesTaken(summary), 0);
    service.Add("acme", FbKind::TimeEntry, same);  // made on the web after the send
    ASSERT_TRUE(Run(syncrun::SyncDirection::Upload, &summary));
    EXPECT_EQ(LookAlikesTaken(summary), 1) << platform::WideToUtf8(summary);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 4u);  // not sent again
    for (const std::wstring& id : standing)
        EXPECT_EQ(Local<lw::FreshbooksTimeEntry>(id)->GetLocalId(), 0) << "an entry that stood before was taken";
    EXPECT_TRUE(Journal().Open(kAccount, Database()).empty());
}

// The look-up of a time entry whose answer was lost asks FreshBooks for the project's entries of
// the entry's day only: one request, however many other days the project holds, beside the list
// of each of the run's three project days before their sends.
TEST_F(SyncLookAlikeTest, TheLookUpOfALostTimeEntryAsksForItsDayInOneRequest) {
    Arrange();
    for (int month = 4; month <= 12; ++month)
        for (int day = 1; day <= 28; ++day)
            service.Add("acme", FbKind::TimeEntry,
                        {{"project_id", site}, {"task_id", design}, {"hours", "1.00"}, {"notes", "e1"},
                         {"date", "2024-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" +
                                      (day < 10 ? "0" : "") + std::to_string(day)}});
    service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));  // e1's, in Site
    {
        ActingBoxes answers({{BoxAnswer::TryAgain, {}}});
        ASSERT_TRUE(Run(syncrun::SyncDirection::Upload));
        EXPECT_EQ(answers.asked.size(), 1u);
    }
    EXPECT_EQ(service.RequestCount("time_entry.list"), 4u);
    EXPECT_EQ(service.RequestCount("time_entry.create"), 3u) << "the lost one not sent again";
    EXPECT_TRUE(Journal().Open(kAccount, Database()).empty());
}

}  // namespace
