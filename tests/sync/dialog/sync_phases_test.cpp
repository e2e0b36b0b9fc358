// The phases of a synchronisation run against the local FreshBooks service and a real local
// store file: what comes down, what goes up, what is kept, and what happens when an item fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>

#include "app/file_log.h"
#include "app/texts.h"
#include "platform/qt/message_box.h"
#include "sync_fixture.h"

namespace {

using namespace synctest;
using syncrun::PhaseId;
using platform::BoxAnswer;

// Counts the loads that pass through to a real stream, by object type.
class CountingStream : public lw::DataStream {
public:
    // Wraps a stream it does not own: every call goes straight through to the inner stream, and
    // only Load is counted, so a test sees how often each object type was read and nothing about
    // saves or deletes.
    explicit CountingStream(lw::DataStream* inner) : inner_(inner) {}
    int Save(lw::Object* object) override { return inner_->Save(object); }
    int Delete(lw::Object* object) override { return inner_->Delete(object); }
    void Load(lw::Object* object, lw::RequestParams* params) override {
        // The count goes up before the inner load runs, so a load that throws is still counted.
        ++loads[object->GetType()];
        inner_->Load(object, params);
    }
    lw::ObjectProviderData* CreateProviderData(int type) override { return inner_->CreateProviderData(type); }
    void Release() override {}  // the inner stream stays its connection's
    // Keyed by the object's type; reading a type that was never loaded gives 0 through std::map's
    // operator[], which is what the zero checks below rely on.
    std::map<int, int> loads;

private:
    // Left alone by Release, so the connection that made the stream keeps it.
    lw::DataStream* inner_;
};

// Adds small helpers over SyncFixture; every service call goes to the account "acme", the one the
// fixture's connections use.
class SyncPhasesTest : public SyncFixture {
protected:
    // Service ids as wide texts.
    std::wstring AddService(FbKind kind, testsupport::FbFields fields) { return W(service.Add("acme", kind, fields)); }

    // How many requests of one method the service has logged, counting from its last ClearRequests
    // where a test calls it.
    std::size_t Count(const std::string& method) const { return service.Requests(method).size(); }

    // Removes a local-store row by id, used by tests to clear a stale row that blocks a write-back
    // before the next attempt.
    void Delete(int type, const std::wstring& id) {
        auto object = Conn(PROVIDER_LOCAL_STORE)->GetConnection()->CreateObject(type);
        // Field 1 is the one SaveDownloaded fills with the item's id, so this names the row to
        // delete.
        object->GetWriteData()->SetValue(1, 0, id);
        object->Delete();
    }

    // Sorted so the expected lists can be written in plain string order, whatever order Rows
    // gives.
    std::vector<std::string> SortedRows() {
        auto rows = Rows();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// A download phase with nothing at the service still shows its start and finished texts, but no
// counter text, no question box and no count in the tally.
TEST_F(SyncPhasesTest, AnEmptyListShowsStartAndEndAndAsksNothing) {
    // Download phases in these tests run with Context(false), upload phases with Context(true).
    auto context = Context(false);
    syncrun::RunPhase(PhaseId::DownloadTimeEntries, context);
    EXPECT_EQ(progress.texts,
              (std::vector<std::wstring>{L"Downloading time entries ...", L"Downloading time entries ... finished"}));
    // The bar is recorded call by call; with no items it is never set to a position other than 0.
    EXPECT_EQ(progress.bar, (std::vector<std::string>{"range 0", "range 0", "at 0", "range 0"}));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(tally.downloaded + tally.failedAttempts, 0);
}

// The counter text starts at 1: with two tasks the texts read "1/2" then "2/2". The client phase
// takes texts 0 to 2 (start, "1/1", finished), so the task phase's counters are texts 4 and 5.
TEST_F(SyncPhasesTest, DownloadStampsEveryItemAndCountsFromOne) {
    const std::wstring c = AddService(FbKind::Client, {{"organization", "Acme Org"}});
    const std::wstring t1 = AddService(FbKind::Task, {{"name", "Design"}});
    const std::wstring t2 = AddService(FbKind::Task, {{"name", "Build"}});
    auto context = Context(false);
    syncrun::RunPhase(PhaseId::DownloadClients, context);
    syncrun::RunPhase(PhaseId::DownloadTasks, context);
    EXPECT_EQ(progress.texts[1], L"Downloading clients ... 1/1");
    EXPECT_EQ(progress.texts[4], L"Downloading tasks ... 1/2");
    EXPECT_EQ(progress.texts[5], L"Downloading tasks ... 2/2");
    for (const std::wstring& id : {t1, t2}) {
        auto task = Local<lw::FreshbooksTask>(id);
        // Each task row carries the sync id of the run that brought it down and is no longer
        // marked local-only.
        EXPECT_EQ(task->GetSyncId(), context.syncId) << platform::WideToUtf8(id);
        EXPECT_FALSE(task->IsLocalOnly());
    }
    EXPECT_EQ(Local<lw::FreshbooksClient>(c)->GetOrganization(), L"Acme Org");
    EXPECT_EQ(Local<lw::FreshbooksClient>(c)->GetSyncId(), context.syncId);
    // The tally is shared by both phases: one client plus two tasks makes 3.
    EXPECT_EQ(tally.downloaded, 3);
}

// One task is already stored under its service id with a local name; the project lists it and a
// second task the store lacks.
TEST_F(SyncPhasesTest, AProjectLinksATaskHeldLocallyWithoutDownloadingItAndLoadsNoClientListWithoutAClient) {
    const std::wstring held = AddService(FbKind::Task, {{"name", "Design"}});
    const std::wstring fresh = AddService(FbKind::Task, {{"name", "Build"}});
    const std::wstring project = AddService(FbKind::Project, {{"name", "Website"}});
    service.SetProjectTasks("acme", platform::WideToUtf8(project), {platform::WideToUtf8(held), platform::WideToUtf8(fresh)});
    SaveDownloaded(lw::kFreshbooksTask, {{1, held}, {2, L"Design (as kept here)"}});

    // The local store's side of the step, counted on its way through.
    lw::Connection* real = Conn(PROVIDER_LOCAL_STORE)->GetConnection();
    // Both wrappers sit on the real connection's streams, so rows land in the real store while
    // reads are counted.
    CountingStream writes(real->GetWriteStream()), reads(real->GetReadStream());
    // Built with the same provider, account and token as the real connection; it replaces the
    // context's local connection so DownloadProject reads only through the counters.
    lw::Connection counted(&writes, &reads, PROVIDER_LOCAL_STORE, kAccount, kToken);
    auto context = Context(false);
    context.local = &counted;
    // Cleared so the request counts below cover only what DownloadProject asks.
    service.ClearRequests();

    syncrun::DownloadProject(context, project);

    // The held task is linked from the store; asking for it as well would make this 2.
    EXPECT_EQ(Count("task.get"), 1u);  // only the task the store did not hold
    EXPECT_EQ(Count("client.get"), 0u);
    // The project names no client, so the local client list is never loaded.
    EXPECT_EQ(reads.loads[lw::kFreshbooksClients], 0);
    EXPECT_EQ(reads.loads[lw::kFreshbooksTasks], 1);  // the local task list, once
    EXPECT_EQ(LocalIds(lw::kFreshbooksTasks, project), (std::vector<std::wstring>{held, fresh}));
    // The local name survives, which shows the held task was not written over by a download.
    EXPECT_EQ(Local<lw::FreshbooksTask>(held)->GetName(), L"Design (as kept here)");
    EXPECT_EQ(Local<lw::FreshbooksProject>(project)->GetSyncId(), context.syncId);
    // The project and the one fetched task; the held task is not counted.
    EXPECT_EQ(tally.downloaded, 2);
}

// The project names a client the store lacks, so the project download fetches and stores that
// client before linking it.
TEST_F(SyncPhasesTest, AProjectBringsItsClientAlongWhenTheStoreLacksIt) {
    const std::wstring client = AddService(FbKind::Client, {{"organization", "Brought Along"}});
    const std::wstring project = AddService(FbKind::Project, {{"name", "Website"}, {"client_id", platform::WideToUtf8(client)}});
    auto context = Context(false);
    syncrun::DownloadProject(context, project);
    EXPECT_EQ(Local<lw::FreshbooksClient>(client)->GetOrganization(), L"Brought Along");
    EXPECT_EQ(Local<lw::FreshbooksProject>(project)->GetClientId(), client);
    // No tasks at the service, yet the project's task list is still asked for once.
    EXPECT_TRUE(LocalIds(lw::kFreshbooksTasks, project).empty());
    EXPECT_EQ(Count("task.list"), 1u);
}

// Projects that came down and have not changed since cost an upload no request: new time entries
// beside them go up with one list of their project's day per project and day (what stood there
// before them), and a create and its read-back each.
TEST_F(SyncPhasesTest, AnUploadAsksFreshBooksOnlyAboutWhatItSends) {
    // One task per project, kept as pairs in the order Site, Shop, Blog.
    std::vector<std::pair<std::string, std::string>> projects;  // with their task
    for (const char* name : {"Site", "Shop", "Blog"}) {
        const std::string project = service.Add("acme", FbKind::Project, {{"name", name}});
        const std::string task = service.Add("acme", FbKind::Task, {{"name", std::string(name) + " work"}});
        service.SetProjectTasks("acme", project, {task});
        projects.emplace_back(project, task);
    }
    // A first download brings the projects and tasks here unchanged, so the upload below has no
    // reason to send them.
    syncrun::SyncRun(manager, journal, progress).Run({true, true, true, syncrun::SyncDirection::Download});
    // 10 entries on 5 days of projects: Site on the 1st to 3rd, Shop on the 1st and 2nd.
    const int entries = 10, days = 5;
    // day = i % 5 gives 0..4 twice; days 0 to 2 use Site and days 3, 4 use Shop, dated the (1 +
    // day % 3)th: Site on the 1st, 2nd, 3rd, Shop on the 1st and 2nd. That is five project-day
    // pairs with two entries each, which is why time_entry.list is expected five times; Blog gets
    // none.
    for (int i = 0; i < entries; ++i) {
        const int day = i % days;
        const auto& [project, task] = projects[day < 3 ? 0 : 1];
        SaveOffline(lw::kFreshbooksTimeEntry, {{2, W(project)}, {3, W(task)}, {4, L"0.25"}, {5, L"same"},
                                               {6, L"2024-03-0" + std::to_wstring(1 + day % 3)}});
    }
    // The download's requests are cleared so the tally below shows the upload alone.
    service.ClearRequests();

    syncrun::SyncRun(manager, journal, progress).Run({true, true, true, syncrun::SyncDirection::Upload});

    std::map<std::string, int> methods;
    for (const auto& request : service.Requests())
        ++methods[request.method];
    // The run's connection to FreshBooks opens with the user's look-up, whatever it sends.
    EXPECT_EQ(methods, (std::map<std::string, int>{{"staff.current", 1},
                                                   {"time_entry.list", days},
                                                   {"time_entry.create", entries},
                                                   {"time_entry.get", entries}}));
    // All ten entries arrived, none dropped or doubled.
    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), std::size_t(entries));
}

TEST_F(SyncPhasesTest, ALocalOnlyTaskGetsTheServicesIdAndTheRunsSyncIdAndASecondRunSendsNothing) {
    // Field 2 carries the name and field 5 the description, as the checks on what was sent
    // confirm.
    const std::wstring offline = SaveOffline(lw::kFreshbooksTask, {{2, L"Offline task"}, {5, L"Made on the train"}});
    ASSERT_TRUE(Local<lw::FreshbooksTask>(offline)->IsLocalOnly());

    auto context = Context(true);
    syncrun::RunPhase(PhaseId::UploadTasks, context);
    const auto sent = service.List("acme", FbKind::Task);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("name"), "Offline task");
    EXPECT_EQ(sent[0].at("description"), "Made on the train");
    // After the write-back the row is keyed by the service's id; the offline id no longer appears
    // among the local tasks.
    const std::wstring id = W(sent[0].at("task_id"));
    EXPECT_EQ(LocalIds(lw::kFreshbooksTasks), std::vector<std::wstring>{id});
    auto task = Local<lw::FreshbooksTask>(id);
    EXPECT_FALSE(task->IsLocalOnly());
    EXPECT_EQ(task->GetSyncId(), context.syncId);
    EXPECT_EQ(tally.uploaded, 1);

    // A second run over an already sent task must not write at all, and the row keeps the first
    // run's sync id.
    const std::size_t writes = Writes();
    auto again = Context(true);
    syncrun::RunPhase(PhaseId::UploadTasks, again);
    EXPECT_EQ(Writes(), writes);
    EXPECT_EQ(Local<lw::FreshbooksTask>(id)->GetSyncId(), context.syncId);
}

TEST_F(SyncPhasesTest, AnUploadedProjectKeepsItsLinksAndItsTimeEntriesGoWithItsNewId) {
    const std::wstring a = SaveOffline(lw::kFreshbooksTask, {{2, L"Sketch"}});
    const std::wstring b = SaveOffline(lw::kFreshbooksTask, {{2, L"Ink"}});
    // A local-only project linked to the two local-only tasks, in the order a, b.
    const std::wstring project = SaveOfflineProject(L"Comic", {a, b});
    ASSERT_EQ(LocalIds(lw::kFreshbooksTasks, project), (std::vector<std::wstring>{a, b}));
    // The entry points at the project and task b by their offline ids.
    SaveOffline(lw::kFreshbooksTimeEntry, {{2, project}, {3, b}, {4, L"2.25"}, {6, L"2024-03-02"}});

    auto context = Context(true);
    // Only the project and time entry phases run, yet both tasks reach the service: the project
    // upload sends its local-only tasks along.
    syncrun::RunPhase(PhaseId::UploadProjects, context);
    syncrun::RunPhase(PhaseId::UploadTimeEntries, context);

    const auto projects = service.List("acme", FbKind::Project);
    ASSERT_EQ(projects.size(), 1u);
    const std::string projectId = projects[0].at("project_id");
    const auto tasks = service.List("acme", FbKind::Task);
    ASSERT_EQ(tasks.size(), 2u);
    // The project's links keep the order a, b at the service and here, with the service's ids.
    EXPECT_EQ(service.ProjectTasks("acme", projectId),
              (std::vector<std::string>{tasks[0].at("task_id"), tasks[1].at("task_id")}));
    EXPECT_EQ(LocalIds(lw::kFreshbooksTasks, W(projectId)),
              (std::vector<std::wstring>{W(tasks[0].at("task_id")), W(tasks[1].at("task_id"))}));
    const auto entries = service.List("acme", FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("project_id"), projectId);
    // The entry goes up with the new ids of its project and of task b, not the offline ones.
    EXPECT_EQ(entries[0].at("task_id"), tasks[1].at("task_id"));
    // One project, two tasks and one entry make 4.
    EXPECT_EQ(tally.uploaded, 4);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SyncPhasesTest, TryAgainAfterAFailedWriteBackRepeatsOnlyTheWriteBack) {
    AddService(FbKind::Task, {{"name", "At the service"}});  // the service's next task id is 2
    const std::wstring offline = SaveOffline(lw::kFreshbooksTask, {{2, L"Offline task"}});
    // A stale row already holds id 2: the write-back of the new id meets the store's refusal.
    SaveDownloaded(lw::kFreshbooksTask, {{1, L"2"}, {2, L"Stale"}});

    // On the one expected question the action deletes the stale row first and then answers Try
    // Again, so the retry's write-back finds id 2 free.
    ActingBoxes answers({{BoxAnswer::TryAgain, [&] { Delete(lw::kFreshbooksTask, L"2"); }}});
    auto context = Context(true);
    syncrun::RunPhase(PhaseId::UploadTasks, context);

    ASSERT_EQ(answers.asked.size(), 1u);
    // rfind at position 0 returning 0 means the question starts with this text.
    EXPECT_EQ(answers.asked[0].rfind(L"Upload of task 'Offline task' failed with error:\r\n", 0), 0u);
    EXPECT_NE(answers.asked[0].find(L"\r\n\r\nHow would you like to proceed?"), std::wstring::npos);
    EXPECT_EQ(Count("task.create"), 1u);  // sent once, whatever the attempts
    // The task that was there before and the one sent.
    EXPECT_EQ(service.List("acme", FbKind::Task).size(), 2u);
    auto task = Local<lw::FreshbooksTask>(L"2");
    EXPECT_EQ(task->GetName(), L"Offline task");
    EXPECT_EQ(task->GetSyncId(), context.syncId);
    EXPECT_FALSE(task->IsLocalOnly());
    // A local id of 0 means the offline row no longer loads; tests that expect a row to stay check
    // for non-zero.
    EXPECT_EQ(Local<lw::FreshbooksTask>(offline)->GetLocalId(), 0);
    // Once written back, the upload note for the offline id is gone.
    EXPECT_FALSE(journal.Find(lw::kFreshbooksTask, kAccount, Database(), offline));
    EXPECT_EQ(tally.uploaded, 1);
    // The failed write-back counts as one failed attempt even though the retry succeeded.
    EXPECT_EQ(tally.failedAttempts, 1);
    // The failure log tags the entry with the phase name.
    EXPECT_NE(apptest::ReadFile(GetFailureLogPath()).find("[UploadTasks(0)]"), std::string::npos);
}

TEST_F(SyncPhasesTest, ContinueAfterAFailedWriteBackLeavesTheEntryAndTheNextRunOnlyWritesBack) {
    const std::wstring project = AddService(FbKind::Project, {{"name", "Site"}});
    const std::wstring task = AddService(FbKind::Task, {{"name", "Design"}});
    SaveDownloaded(lw::kFreshbooksTask, {{1, task}, {2, L"Design"}});
    SaveDownloaded(lw::kFreshbooksProject, {{1, project}, {2, L"Site"}});
    const std::wstring offline =
        SaveOffline(lw::kFreshbooksTimeEntry, {{2, project}, {3, task}, {4, L"2.00"}, {6, L"2024-03-04"}});
    // The service holds no time entries, so it will give the new entry id 1, which this stale row
    // already holds.
    SaveDownloaded(lw::kFreshbooksTimeEntry, {{1, L"1"}, {2, project}, {3, task}, {4, L"9.00"}, {6, L"2024-03-01"}});  // stale, holds 1

    {
        // Continue with no action: the stale row stays and the write-back is left undone.
        ActingBoxes answers({{BoxAnswer::Continue, {}}});
        auto first = Context(true);
        syncrun::RunPhase(PhaseId::UploadTimeEntries, first);
        ASSERT_EQ(answers.asked.size(), 1u);
        // The question names the entry's project and task by their names.
        EXPECT_NE(answers.asked[0].find(L"\r\nProject: 'Site'\r\nTask: 'Design'\r\n\r\n"), std::wstring::npos);
        EXPECT_EQ(tally.passedOver, 1);
    }
    // The offline row still has sync id 0 and its upload note stays open, so the next run knows
    // the entry was sent.
    EXPECT_EQ(Local<lw::FreshbooksTimeEntry>(offline)->GetSyncId(), 0);  // still unsent here
    ASSERT_TRUE(journal.Find(lw::kFreshbooksTimeEntry, kAccount, Database(), offline));

    // With the blocking row gone, the next run writes back the id from the note instead of
    // creating again.
    Delete(lw::kFreshbooksTimeEntry, L"1");
    auto next = Context(true);
    syncrun::RunPhase(PhaseId::UploadTimeEntries, next);
    // Across both runs the entry was created at the service only once.
    EXPECT_EQ(Count("time_entry.create"), 1u);
    const auto entries = service.List("acme", FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 1u);
    // The service holds the offline entry's 2.00, not the stale row's 9.00.
    EXPECT_EQ(entries[0].at("hours"), "2.00");
    auto entry = Local<lw::FreshbooksTimeEntry>(W(entries[0].at("time_entry_id")));
    EXPECT_EQ(entry->GetSyncId(), next.syncId);
    EXPECT_EQ(entry->GetHours(), L"2.00");
    EXPECT_FALSE(journal.Find(lw::kFreshbooksTimeEntry, kAccount, Database(), offline));
}

TEST_F(SyncPhasesTest, ContinuePastAFailedDownloadLeavesItForTheNextRun) {
    const std::wstring first = AddService(FbKind::Task, {{"name", "First"}});
    const std::wstring second = AddService(FbKind::Task, {{"name", "Second"}});
    // Only the first task, First, fails here; Second is stored, as the id check below shows.
    service.InjectFault(testsupport::FbFault::ServiceFails("task.get", "Task is locked."));
    boxes.Answer({BoxAnswer::Continue});
    auto context = Context(false);
    syncrun::RunPhase(PhaseId::DownloadTasks, context);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The question offers Cancel, Try Again and Continue, with a warning icon and the
    // application's name as caption.
    EXPECT_EQ(boxes.Boxes()[0].buttons, platform::BoxButtons::CancelTryContinue);
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::BoxIcon::Warning);
    EXPECT_EQ(boxes.Boxes()[0].caption, GetAppName());
    EXPECT_NE(boxes.Boxes()[0].text.find(L"Task is locked."), std::wstring::npos);
    EXPECT_EQ(LocalIds(lw::kFreshbooksTasks), std::vector<std::wstring>{second});
    // The bar moves on only once an item is left behind.
    EXPECT_EQ(progress.bar, (std::vector<std::string>{"range 0", "range 2", "at 0", "at 1", "at 2", "range 0"}));
    // Continue counts the item as passed over, and its text is kept in the tally's failures.
    EXPECT_EQ(tally.passedOver, 1);
    EXPECT_NE(tally.failures.find(L"Download of task 'First' failed with error: "), std::wstring::npos);

    // A new run with the fault gone brings First down and stamps it with that run's sync id.
    auto next = Context(false);
    syncrun::RunPhase(PhaseId::DownloadTasks, next);
    EXPECT_EQ(LocalIds(lw::kFreshbooksTasks).size(), 2u);
    EXPECT_EQ(Local<lw::FreshbooksTask>(first)->GetSyncId(), next.syncId);
}

TEST_F(SyncPhasesTest, ADownloadCancelledMidwayKeepsWhatItSavedAcrossARestartOfTheStore) {
    for (int i = 0; i < 5; ++i)
        AddService(FbKind::Task, {{"name", "Task " + std::to_string(i)}});
    // Reset to -1 afterwards so later checks never cancel.
    progress.cancelAfterChecks = 3;  // before the fourth item
    auto context = Context(false);
    // A cancel arrives as a thrown std::wstring, not as a return.
    try {
        syncrun::RunPhase(PhaseId::DownloadTasks, context);
        ADD_FAILURE() << "not cancelled";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Operation cancelled.");
    }
    progress.cancelAfterChecks = -1;
    // The store gives its database file up and reads it afresh: only what was committed is there.
    manager.DisconnectAll();
    database_.ShutDownStore();
    ASSERT_NE(database_.HoldRegisteredStream(store, kAccount, kToken), nullptr);
    manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
    // Three tasks were saved before the cancel and all three survive the restart.
    EXPECT_EQ(LocalIds(lw::kFreshbooksTasks).size(), 3u);
    EXPECT_EQ(tally.downloaded, 3);
}

TEST_F(SyncPhasesTest, CancelStopsTheLaterItemsAndPhases) {
    const std::wstring task = AddService(FbKind::Task, {{"name", "Design"}});
    const std::wstring project = AddService(FbKind::Project, {{"name", "Site"}});
    // The project and task are stored as downloaded, so the entry below has only itself to send.
    SaveDownloaded(lw::kFreshbooksTask, {{1, task}, {2, L"Design"}});
    SaveDownloaded(lw::kFreshbooksProject, {{1, project}, {2, L"Site"}});
    SaveOffline(lw::kFreshbooksTask, {{2, L"Offline A"}});
    SaveOffline(lw::kFreshbooksTask, {{2, L"Offline B"}});
    SaveOffline(lw::kFreshbooksTimeEntry, {{2, project}, {3, task}, {4, L"1.00"}, {6, L"2024-03-04"}});
    // Every task upload fails, and the single question is answered Cancel.
    service.InjectFault(testsupport::FbFault::ServiceFails("task.create"));
    boxes.Answer({BoxAnswer::Cancel});

    syncrun::SyncRun run(manager, journal, progress);
    try {
        run.Run({false, true, true, syncrun::SyncDirection::Upload});
        ADD_FAILURE() << "the run went on";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Operation cancelled.");
    }
    // Only Offline A was tried; Offline B was never sent.
    EXPECT_EQ(Count("task.create"), 1u);
    // Cancel also stops the time entry phase, so the entry is never sent.
    EXPECT_EQ(Count("time_entry.create"), 0u);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    // One attempt failed before the cancel.
    EXPECT_EQ(run.Tally().failedAttempts, 1);
}

TEST_F(SyncPhasesTest, AFailureWithAnEmptyMessageIsStillAFailure) {
    // Each case pairs a step with the text CaptureItemFailure must return: empty when nothing was
    // thrown, the message for a wide text or a standard exception, and the catch-all text when the
    // message is empty or the thrown value is of any other type.
    const struct {
        const char* name;
        std::function<void()> step;
        std::wstring text;
    } cases[] = {
        {"ran through", [] {}, L""},
        {"empty wide text", [] { throw std::wstring(); }, GetCatchAllErrorText()},
        {"wide text", [] { throw std::wstring(L"Disk full."); }, L"Disk full."},
        {"owned wide text", [] { throw new std::wstring(L"Gone."); }, L"Gone."},
        {"standard exception", [] { throw std::runtime_error("Bad alloc."); }, L"Bad alloc."},
        {"empty standard exception", [] { throw std::runtime_error(""); }, GetCatchAllErrorText()},
        {"anything else", [] { throw 42; }, GetCatchAllErrorText()},
    };
    // SCOPED_TRACE names the case in any failure message from the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(syncrun::CaptureItemFailure(L"DownloadTasks", c.step), c.text);
    }
    // The failure log holds the phase tag followed by the text logged for the catch-all cases.
    EXPECT_NE(apptest::ReadFile(GetFailureLogPath()).find("[DownloadTasks(0)]Unexpected error occurred."),
              std::string::npos);
}

TEST_F(SyncPhasesTest, WithoutANewSyncIdTheRunStopsWithAMessageAndWritesNoRow) {
    AddService(FbKind::Client, {{"organization", "Acme Org"}});
    AddService(FbKind::Task, {{"name", "Design"}});
    // The three connections are opened before the store loses its file.
    Conn(PROVIDER_FRESHBOOKS_DOWNLOAD);
    Conn(PROVIDER_LOCAL_STORE);
    Conn(PROVIDER_FRESHBOOKS_UPLOAD);
    // The store loses its database file.
    ASSERT_TRUE(database_.LoseDatabase());

    syncrun::SyncRun run(manager, journal, progress);
    try {
        run.Run({true, true, true, syncrun::SyncDirection::BothWays});
        ADD_FAILURE() << "the run went on";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, syncrun::GetNoSyncIdText());
    }
    // The run stops before its first phase: no client list asked for, no progress text shown.
    EXPECT_TRUE(service.Requests("client.list").empty());
    EXPECT_TRUE(progress.texts.empty());

    // With the file given back, neither clients nor tasks were written while it was gone.
    database_.GiveDatabaseBack();
    EXPECT_TRUE(LocalIds(lw::kFreshbooksClients).empty());
    EXPECT_TRUE(LocalIds(lw::kFreshbooksTasks).empty());
}

TEST_F(SyncPhasesTest, AnOfflineEditSurvivesARunBothWaysAndReachesTheService) {
    const std::wstring project = AddService(FbKind::Project, {{"name", "Site"}});
    const std::wstring task = AddService(FbKind::Task, {{"name", "Design"}});
    service.SetProjectTasks("acme", platform::WideToUtf8(project), {platform::WideToUtf8(task)});
    const std::wstring entry = AddService(FbKind::TimeEntry, {{"project_id", platform::WideToUtf8(project)},
                                                              {"task_id", platform::WideToUtf8(task)},
                                                              {"hours", "1.00"},
                                                              {"date", "2024-03-01"}});
    syncrun::SyncRun download(manager, journal, progress);
    download.Run({true, true, true, syncrun::SyncDirection::Download});
    ASSERT_EQ(Local<lw::FreshbooksTimeEntry>(entry)->GetHours(), L"1.00");

    // Offline the user corrects the hours.
    auto edit = Local<lw::FreshbooksTimeEntry>(entry);
    // Saving an edit sets the row's sync id back to 0, the mark that it holds work not sent yet.
    edit->SetHours(L"3.50");
    edit->Save();
    ASSERT_EQ(Local<lw::FreshbooksTimeEntry>(entry)->GetSyncId(), 0);

    syncrun::SyncRun run(manager, journal, progress);
    run.Run({true, true, true, syncrun::SyncDirection::BothWays});
    // The download half keeps the local edit rather than overwriting it with 1.00, and the upload
    // half sends it.
    EXPECT_EQ(run.Tally().localChangesKept, 1);
    EXPECT_EQ(run.Tally().uploaded, 1);
    EXPECT_EQ(service.Get("acme", FbKind::TimeEntry, platform::WideToUtf8(entry))->at("hours"), "3.50");
    // The edit updates the existing entry at the service; no second entry is created.
    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), 1u);
    auto after = Local<lw::FreshbooksTimeEntry>(entry);
    EXPECT_EQ(after->GetHours(), L"3.50");
    EXPECT_NE(after->GetSyncId(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A project's task list names a task that FreshBooks then answers without an id, or with
// another task's id: the user is asked once about that task, named with its project (with tasks
// chosen too, the task's own download leaves the question to its project), Continue goes on, and
// everything else comes down, the project with its other task.
struct TaskWithoutIdCase {
    // Whether the broken answer carries Design's id or no id at all.
    bool tasksChosen;
    bool anotherId;
};

class SyncTaskWithoutIdTest : public SyncPhasesTest, public ::testing::WithParamInterface<TaskWithoutIdCase> {};

TEST_P(SyncTaskWithoutIdTest, IsNamedInTheQuestionAndContinueKeepsEverythingElse) {
    // Design is listed by both projects, Build by Website only; each project gets one entry on
    // Design.
    const TaskWithoutIdCase c = GetParam();
    const std::string design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
    const std::string build = service.Add("acme", FbKind::Task, {{"name", "Build"}});
    const std::string website = service.Add("acme", FbKind::Project, {{"name", "Website"}});
    const std::string other = service.Add("acme", FbKind::Project, {{"name", "Other"}});
    service.SetProjectTasks("acme", website, {design, build});
    service.SetProjectTasks("acme", other, {design});
    for (const std::string& project : {website, other})
        service.Add("acme", FbKind::TimeEntry,
                    {{"project_id", project}, {"task_id", design}, {"hours", "1.00"}, {"date", "2024-03-01"}});
    // Every task the run asks for after the first (Design) comes without an id or with Design's.
    auto fault = testsupport::FbFault::AnswersWith(
        "task.get", R"(<?xml version="1.0" encoding="utf-8"?><response status="ok"><task>)" +
                        (c.anotherId ? "<task_id>" + design + "</task_id>" : std::string()) +
                        "<name>Build</name><billable>1</billable><rate></rate><description></description>"
                        "</task></response>");
    // 100 times so that every task.get after the first gets the broken answer.
    fault.times = 100;
    // Skipping one lets the first task.get, for Design, through untouched.
    service.InjectFault(fault.AfterSkipping(1));
    boxes.Answer({BoxAnswer::Continue});

    syncrun::SyncRun run(manager, journal, progress);
    // Only the second Run option varies with the case; downloads are always on.
    run.Run({true, c.tasksChosen, true, syncrun::SyncDirection::Download});

    // Exactly one question in all four cases, naming Build with its project Website.
    const std::vector<std::wstring> questions{
        L"Download of task 'Build' failed with error:\r\ntask 'Build' of project 'Website': FreshBooks gave no id"};
    ASSERT_EQ(boxes.Boxes().size(), questions.size());
    for (std::size_t i = 0; i < questions.size(); ++i)
        EXPECT_EQ(boxes.Boxes()[i].text, questions[i] + L"\r\n\r\nHow would you like to proceed?");
    EXPECT_EQ(run.Tally().passedOver, static_cast<int>(questions.size()));
    // Build is absent, and Website keeps only task 1 (Design) in its list.
    EXPECT_EQ(SortedRows(), (std::vector<std::string>{
                                "entry 1 project 1 task 1 hours 1.00 sync sync local 0",
                                "entry 2 project 2 task 1 hours 1.00 sync sync local 0",
                                "project 1 'Website' sync sync local 0 tasks [1]",
                                "project 2 'Other' sync sync local 0 tasks [1]",
                                "task 1 'Design' sync sync local 0",
                            }));
}

// All four combinations of the two flags.
INSTANTIATE_TEST_SUITE_P(Answers, SyncTaskWithoutIdTest,
                         ::testing::Values(TaskWithoutIdCase{false, false}, TaskWithoutIdCase{false, true},
                                           TaskWithoutIdCase{true, false}, TaskWithoutIdCase{true, true}),
                         [](const ::testing::TestParamInfo<TaskWithoutIdCase>& info) {
                             // Names the instances, for example "TasksChosen_NoId".
                             return std::string(info.param.tasksChosen ? "TasksChosen_" : "ProjectsOnly_") +
                                    (info.param.anotherId ? "AnotherTasksId" : "NoId");
                         });

// A task of a project that fails to come down for another reason than its id (no answer in time,
// an HTTP error, an answer that is not XML) fails the whole project: the project stays as the
// last download left it, and the next run brings it with the task.
struct TaskFailureCase {
    const char* name;
    // The fault injected into the task.get that fails.
    testsupport::FbFault fault;
    // The text the question must show for that fault after "task 'Web': ".
    std::wstring says;
};

// Lets gtest print a case by its name.
void PrintTo(const TaskFailureCase& c, std::ostream* out) { *out << c.name; }

class SyncTaskFailureTest : public SyncPhasesTest, public ::testing::WithParamInterface<TaskFailureCase> {
protected:
    // Set in the constructor so the value is in place before the fixture's SetUp runs; 1000 ms is
    // below the 1500 ms delay of the Slow case.
    SyncTaskFailureTest() { setenv("HG_FRESHBOOKS_TIMEOUT_MS", "1000", 1); }
};

TEST_P(SyncTaskFailureTest, FailsItsProjectWhichStaysAsItWas) {
    const std::string design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
    const std::string site = service.Add("acme", FbKind::Project, {{"name", "Site"}});
    service.SetProjectTasks("acme", site, {design});
    auto first = Context(false);
    // A first download stores Site with Design under this run's sync id.
    syncrun::RunPhase(PhaseId::DownloadProjects, first);
    ASSERT_EQ(Local<lw::FreshbooksProject>(W(site))->GetSyncId(), first.syncId);

    // Since then a task was added to the project at FreshBooks; its download fails.
    const std::string web = service.Add("acme", FbKind::Task, {{"name", "Web"}});
    service.SetProjectTasks("acme", site, {design, web});
    // Only Web's download is meant to fail; Design is already held here.
    service.InjectFault(GetParam().fault);
    boxes.Answer({BoxAnswer::Continue});
    auto second = Context(false);
    syncrun::RunPhase(PhaseId::DownloadProjects, second);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The question is about the project, with the failed task named inside it.
    EXPECT_EQ(boxes.Boxes()[0].text, L"Download of project 'Site' failed with error:\r\ntask 'Web': " + GetParam().says +
                                         L"\r\n\r\nHow would you like to proceed?");
    EXPECT_EQ(tally.passedOver, 1);
    // The project keeps the first run's sync id: the second run saved none of it.
    EXPECT_EQ(Local<lw::FreshbooksProject>(W(site))->GetSyncId(), first.syncId) << "the project was saved";
    // Its task list is also unchanged, still just Design.
    EXPECT_EQ(LocalIds(lw::kFreshbooksTasks, W(site)), std::vector<std::wstring>{W(design)});

    auto third = Context(false);
    // The fault does not strike again: no new question, and the project comes down with both
    // tasks.
    syncrun::RunPhase(PhaseId::DownloadProjects, third);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(Local<lw::FreshbooksProject>(W(site))->GetSyncId(), third.syncId);
    EXPECT_EQ(LocalIds(lw::kFreshbooksTasks, W(site)), (std::vector<std::wstring>{W(design), W(web)}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SyncTaskFailureTest,
    ::testing::Values(
        TaskFailureCase{"NoAnswerInTime", testsupport::FbFault::Slow("task.get", std::chrono::milliseconds(1500)),
                        L"FreshBooks did not answer in time."},
        TaskFailureCase{"Http500", testsupport::FbFault::HttpFails("task.get", 500),
                        L"FreshBooks answered with the HTTP status 500."},
        TaskFailureCase{"NotXml", testsupport::FbFault::Garbled("task.get"),
                        L"FreshBooks sent an answer that is not a valid XML response."}),
    [](const ::testing::TestParamInfo<TaskFailureCase>& info) { return std::string(info.param.name); });

// A task that no project lists, listed by FreshBooks without an id: in a run that downloads
// projects too, it is asked about once, on its own, when the projects are down.
TEST_F(SyncPhasesTest, ATaskOfNoProjectListedWithoutAnIdIsAskedAboutOnceAfterTheProjects) {
    service.Add("acme", FbKind::Task, {{"name", "Loose"}});
    const std::string design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
    const std::string website = service.Add("acme", FbKind::Project, {{"name", "Website"}});
    service.SetProjectTasks("acme", website, {design});
    // Makes FreshBooks list Loose without an id.
    service.InjectFault(testsupport::FbFault::ShowsTaskIdAs("", "Loose", ""));
    boxes.Answer({BoxAnswer::Continue});

    syncrun::SyncRun run(manager, journal, progress);
    // Projects and tasks are downloaded, time entries are not.
    run.Run({true, true, false, syncrun::SyncDirection::Download});

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Download of task 'Loose' failed with error:\r\ntask 'Loose': FreshBooks gave no id"
                                     L"\r\n\r\nHow would you like to proceed?");
    EXPECT_EQ(run.Tally().passedOver, 1);
    // The one question comes from one failed attempt, answered Continue.
    EXPECT_EQ(run.Tally().failedAttempts, 1);
    // Loose is absent; Design has id 2 because Loose took id 1 at the service.
    EXPECT_EQ(SortedRows(), (std::vector<std::string>{"project 1 'Website' sync sync local 0 tasks [2]",
                                                      "task 2 'Design' sync sync local 0"}));
}

TEST_F(SyncPhasesTest, AFullRoundTripPrintedAsRows) {
    AddService(FbKind::Client, {{"organization", "Acme Org"}});
    const std::string task = service.Add("acme", FbKind::Task, {{"name", "Design"}});
    // The client added first holds id 1 at the service.
    const std::string project = service.Add("acme", FbKind::Project, {{"name", "Website"}, {"client_id", "1"}});
    service.SetProjectTasks("acme", project, {task});
    service.Add("acme", FbKind::TimeEntry,
                {{"project_id", project}, {"task_id", task}, {"hours", "1.50"}, {"date", "2024-03-01"}});

    // A local-only task, a local-only project linking it, and an entry on both, all with offline
    // ids.
    const std::wstring offlineTask = SaveOffline(lw::kFreshbooksTask, {{2, L"Offline task"}});
    const std::wstring offlineProject =
        SaveOfflineProject(L"Offline project", {offlineTask});
    SaveOffline(lw::kFreshbooksTimeEntry,
                {{2, offlineProject}, {3, offlineTask}, {4, L"2.25"}, {6, L"2024-03-02"}});

    const auto before = SortedRows();
    std::cout << "before:\n" << Print(before);
    // Before the run the store holds only the three offline rows, none with a sync id.
    EXPECT_EQ(before, (std::vector<std::string>{
                          "entry TimeEntry 1 project Project 1 task Task 1 hours 2.25 sync 0 local 1",
                          "project Project 1 'Offline project' sync 0 local 1 tasks [Task 1]",
                          "task Task 1 'Offline task' sync 0 local 1",
                      }));

    syncrun::SyncRun run(manager, journal, progress);
    run.Run({true, true, true, syncrun::SyncDirection::BothWays});

    const auto after = SortedRows();
    std::cout << "after:\n" << Print(after);
    // After one run both ways, downloaded and uploaded items sit side by side with service ids and
    // sync ids.
    EXPECT_EQ(after, (std::vector<std::string>{
                         "entry 1 project 1 task 1 hours 1.50 sync sync local 0",
                         "entry 2 project 2 task 2 hours 2.25 sync sync local 0",
                         "project 1 'Website' sync sync local 0 tasks [1]",
                         "project 2 'Offline project' sync sync local 0 tasks [2]",
                         "task 1 'Design' sync sync local 0",
                         "task 2 'Offline task' sync sync local 0",
                     }));
    // The offline project went up as project 2 with the offline task, now task 2.
    EXPECT_EQ(service.ProjectTasks("acme", "2"), std::vector<std::string>{"2"});
    // The offline entry went up as entry 2, pointing at project 2.
    EXPECT_EQ(service.Get("acme", FbKind::TimeEntry, "2")->at("project_id"), "2");
    // Down: client, task, project and entry; up: task, project and entry.
    EXPECT_EQ(run.Tally().downloaded, 4);
    EXPECT_EQ(run.Tally().uploaded, 3);

    // Nothing is left to send, nothing is sent twice.
    const std::size_t writes = Writes();
    syncrun::SyncRun again(manager, journal, progress);
    again.Run({true, true, true, syncrun::SyncDirection::BothWays});
    EXPECT_EQ(Writes(), writes);
    EXPECT_EQ(SortedRows(), after);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A local row that stands in the way of an item sent from here (it holds the id FreshBooks gave
// the item, or it is a copy of the item that came down after a lost answer) goes only when it
// holds nothing that FreshBooks lacks. One that holds work not sent yet stays, and the send
// waits for it, without sending again.
class SyncStaleRowTest : public SyncPhasesTest {
protected:
    // The failure of one upload step; empty when it went through.
    static std::wstring Failure(const std::function<void()>& step) {
        // Only a thrown std::wstring is caught; any other exception escapes to the test.
        try {
            step();
        } catch (const std::wstring& message) {
            return message;
        }
        return {};
    }

    void SetUp() override {
        // Stops this SetUp when the base SetUp failed fatally.
        ASSERT_NO_FATAL_FAILURE(SyncPhasesTest::SetUp());
        project = AddService(FbKind::Project, {{"name", "Site"}});
        task = AddService(FbKind::Task, {{"name", "Design"}});
        // The service's project and task stored as downloaded, for the entries each test makes.
        SaveDownloaded(lw::kFreshbooksTask, {{1, task}, {2, L"Design"}});
        SaveDownloaded(lw::kFreshbooksProject, {{1, project}, {2, L"Site"}});
    }

    std::wstring project, task;
};

TEST_F(SyncStaleRowTest, ARowHoldingTheAnsweredIdWithAnEditNotSentYetStays) {
    const std::wstring offline =
        SaveOffline(lw::kFreshbooksTimeEntry, {{2, project}, {3, task}, {4, L"2.00"}, {5, L"new"}, {6, L"2024-03-04"}});
    // Came down as entry 1 and was edited here since; FreshBooks gives id 1 to the next new entry.
    SaveDownloaded(lw::kFreshbooksTimeEntry,
                   {{1, L"1"}, {2, project}, {3, task}, {4, L"9.00"}, {5, L"stale"}, {6, L"2024-03-01"}});
    // The stale row is edited so that it holds work not sent yet.
    auto stale = Local<lw::FreshbooksTimeEntry>(L"1");
    stale->SetHours(L"9.50");
    stale->Save();
    ASSERT_EQ(Local<lw::FreshbooksTimeEntry>(L"1")->GetSyncId(), 0) << "an edit not sent yet";

    auto context = Context(true);
    // The first attempt fails because the id the service gave is taken here.
    EXPECT_NE(Failure([&] { syncrun::UploadTimeEntry(context, offline); })
                  .find(L"FreshBooks gave it the id that time entry '1' has here."),
              std::wstring::npos);
    // A second attempt, as Try Again would make it, refuses to remove the row because of its
    // unsent edit.
    const std::wstring again = Failure([&] { syncrun::UploadTimeEntry(context, offline); });  // Try Again
    EXPECT_NE(again.find(L"time entry '1' has here, which holds work not sent yet."), std::wstring::npos)
        << platform::WideToUtf8(again);

    // The stale row keeps its edit and unsent mark, the offline row stays, and the entry was
    // created only once.
    stale = Local<lw::FreshbooksTimeEntry>(L"1");
    EXPECT_EQ(stale->GetHours(), L"9.50");
    EXPECT_EQ(stale->GetSyncId(), 0);
    EXPECT_NE(Local<lw::FreshbooksTimeEntry>(offline)->GetLocalId(), 0);
    EXPECT_EQ(Count("time_entry.create"), 1u);
}

// FreshBooks answers a create, which it did not store, with the id of an entry that a stale
// local row holds and that differs from the one sent: the answer is refused as another item's
// and the send stays unknown. Nothing is noted, written back, removed or counted as uploaded.
TEST_F(SyncStaleRowTest, ACreateAnsweredWithTheIdOfAStaleRowsOtherEntryIsRefused) {
    // An entry already at the service, with a stale local copy of it below.
    const std::wstring other = AddService(
        FbKind::TimeEntry,
        {{"project_id", platform::WideToUtf8(project)}, {"task_id", platform::WideToUtf8(task)}, {"hours", "9.50"},
         {"notes", "other"}, {"date", "2024-03-01"}});
    SaveDownloaded(lw::kFreshbooksTimeEntry,
                   {{1, other}, {2, project}, {3, task}, {4, L"9.00"}, {5, L"other"}, {6, L"2024-03-01"}});
    const std::wstring offline =
        SaveOffline(lw::kFreshbooksTimeEntry, {{2, project}, {3, task}, {4, L"2.00"}, {5, L"new"}, {6, L"2024-03-04"}});
    // The create is answered with that entry's id, without storing anything new.
    service.InjectFault(testsupport::FbFault::AnswersWith(
        "time_entry.create", R"(<?xml version="1.0" encoding="utf-8"?><response status="ok"><time_entry_id>)" +
                                 platform::WideToUtf8(other) + "</time_entry_id></response>"));
    // Taken before the upload so the rows can be compared unchanged afterwards.
    const auto before = SortedRows();

    auto context = Context(true);
    const std::wstring failure = Failure([&] { syncrun::UploadTimeEntry(context, offline); });
    // The text names both ids and says the service will be asked before the entry is sent again.
    EXPECT_EQ(failure, L"time entry '" + offline + L"': FreshBooks answered with the id of time entry '" + other +
                           L"'\r\nThe item may already have reached FreshBooks: before it is sent again, FreshBooks "
                           L"is asked whether it holds it.");
    EXPECT_EQ(tally.uploaded, 0);
    EXPECT_EQ(tally.copiesRemoved, 0);
    const auto note = journal.Find(lw::kFreshbooksTimeEntry, kAccount, Database(), offline);
    ASSERT_TRUE(note);
    // The note stays open with no service id, so the send is still unknown.
    EXPECT_EQ(note->serviceId, L"");
    EXPECT_EQ(SortedRows(), before);
    // Only the earlier entry exists at the service.
    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), 1u);
}

TEST_F(SyncStaleRowTest, ACopyOfALostSendThatAnEntryHereUsesStays) {
    const std::wstring offline = SaveOffline(lw::kFreshbooksTask, {{2, L"Offline task"}});
    // The service stores the task and then hangs up, so the answer is lost.
    service.InjectFault(testsupport::FbFault::StoresThenHangsUp("task.create"));
    auto first = Context(true);
    EXPECT_NE(Failure([&] { syncrun::UploadTask(first, offline); }).find(L"may already have reached FreshBooks"),
              std::wstring::npos);
    // Faults cleared: the next attempt sees the service as it is.
    service.ClearFaults();
    // A later download brought the task here as a row of its own, and an entry made here uses it.
    const std::wstring copy = W(service.List("acme", FbKind::Task).back().at("task_id"));
    // The copy stored as a downloaded row, with a new entry that uses it.
    SaveDownloaded(lw::kFreshbooksTask, {{1, copy}, {2, L"Offline task"}});
    SaveOffline(lw::kFreshbooksTimeEntry, {{2, project}, {3, copy}, {4, L"1.00"}, {6, L"2024-03-04"}});

    auto next = Context(true);
    // The copy cannot be removed, since an entry here uses it, so the send waits.
    const std::wstring failure = Failure([&] { syncrun::UploadTask(next, offline); });
    EXPECT_NE(failure.find(L"FreshBooks holds it as task 'Offline task' here, which holds work not sent yet."),
              std::wstring::npos)
        << platform::WideToUtf8(failure);
    // Both the copy and the offline row stay, and the task was created only once.
    EXPECT_NE(Local<lw::FreshbooksTask>(copy)->GetLocalId(), 0);
    EXPECT_NE(Local<lw::FreshbooksTask>(offline)->GetLocalId(), 0);
    EXPECT_EQ(Count("task.create"), 1u);
}

}  // namespace
