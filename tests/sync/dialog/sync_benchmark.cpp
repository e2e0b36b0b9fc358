// Synchronisation throughput on the real libraries: downloading 5,000 time entries from the
// local FreshBooks service into the local store, uploading 1,000 time entries made offline,
// and, for comparison, the local store's own rate of saving time entries through its
// connection, and the cost of the upload journal's notes. Each reports items per second; every benchmark starts from a database of its own.
// Besides, the requests an upload of new time entries on some days makes beside many
// synchronised, unchanged projects: they do not grow with the projects.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app_test_support.h"
#include "own_store_database.h"
#include "ledgerweave/work_objects.h"
#include "quiet_progress.h"
#include "sync/dialog/sync_phases.h"
#include "testsupport/fb_service.h"
#include "testsupport/temp_dir.h"

namespace {

namespace lw = quillmere::ledgerWeave;
using synctest::QuietProgress;
using testsupport::FbKind;

const std::wstring kAccount = L"acme";
const std::wstring kToken = L"tok-acme-1234";

// A database of its own behind the real store, the service with one project and task, and the
// run's three connections.
class Setting {
public:
    Setting() {
        service.AddAccount("acme", "tok-acme-1234");
        setenv("HG_FRESHBOOKS_ENDPOINT", service.EndpointTemplate().c_str(), 1);
        setenv("HG_FRESHBOOKS_TIMEOUT_MS", "20000", 1);
        store.CheckDbVersion_HG();
        database_.HoldRegisteredStream(store, kAccount, kToken);
        manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
        project = service.Add("acme", FbKind::Project, {{"name", "Bench"}});
        task = service.Add("acme", FbKind::Task, {{"name", "Work"}});
        // Both as a download leaves them, stamped with its sync id.
        auto download = Conn(PROVIDER_FRESHBOOKS_DOWNLOAD);
        const std::wstring syncId = std::to_wstring(store.GetNewSyncID(false));
        for (auto [type, id, syncField] : {std::tuple{lw::kFreshbooksProject, project, int(lw::FreshbooksProject::kSyncId)},
                                           std::tuple{lw::kFreshbooksTask, task, int(lw::FreshbooksTask::kSyncId)}}) {
            auto object = download->GetConnection()->CreateObject(type);
            object->GetWriteData()->SetValue(1, 0, std::wstring(id.begin(), id.end()));
            object->GetWriteData()->SetValue(2, 0, L"Bench");
            object->GetWriteData()->SetValue(syncField, 0, syncId);
            object->Save();
        }
    }
    ~Setting() {
        manager.DisconnectAll();
        database_.Close();
    }

    ConnectionEntry Conn(int kind) { return manager.GetConnection(kind, kAccount, kToken); }

    syncrun::SyncContext Context(bool upload) {
        return {progress, journal, tally, store.GetNewSyncID(upload), store.GetDatabaseIdentity(),
                Conn(PROVIDER_FRESHBOOKS_DOWNLOAD)->GetConnection(), Conn(PROVIDER_FRESHBOOKS_UPLOAD)->GetConnection(),
                Conn(PROVIDER_LOCAL_STORE)->GetConnection(), &store};
    }

    // Time entries made offline, saved through the local-store connection, on `days` days.
    void SaveOffline(int n, int days = 1) {
        auto local = Conn(PROVIDER_LOCAL_STORE);
        const std::wstring p(project.begin(), project.end()), t(task.begin(), task.end());
        for (int i = 0; i < n; ++i) {
            auto entry = local->GetConnection()->Create<lw::FreshbooksTimeEntry>();
            entry->SetProjectId(p);
            entry->SetTaskId(t);
            entry->SetHours(L"1.25");
            entry->SetDate(L"2024-03-" + std::wstring(i % days < 9 ? L"0" : L"") + std::to_wstring(1 + i % days));
            entry->SetNotes(L"Offline " + std::to_wstring(i));
            entry->Save();
        }
    }

    apptest::OwnStoreDatabase database_{"sync-bench"};
    testsupport::FreshbooksService service;
    StowkeeperDLL store{std::filesystem::path(HG_TEST_BIN_DIR) / "libstowkeeper.so"};
    TallyportDLL tallyport{std::filesystem::path(HG_TEST_BIN_DIR) / "libtallyport.so"};
    BillportDLL billport{std::filesystem::path(HG_TEST_BIN_DIR) / "libbillport.so"};
    apptest::ScriptedDialogs dialogs;
    ConnectionManager manager{&store, &tallyport, &billport, &dialogs};
    QuietProgress progress;
    syncrun::SyncTally tally;
    syncrun::WriteBackJournal journal{database_.Folder() / "upload-journal"};
    std::string project, task;
};

apptest::ResidentStore& Resident() {
    static apptest::ResidentStore* resident = new apptest::ResidentStore;
    return *resident;
}

void Rate(benchmark::State& state, int items) {
    state.counters["items/s"] = benchmark::Counter(items, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(items);
}

void BM_StoreSavesTimeEntries(benchmark::State& state) {
    Resident();
    for (auto _ : state) {
        state.PauseTiming();
        Setting setting;
        state.ResumeTiming();
        setting.SaveOffline(static_cast<int>(state.range(0)));
    }
    Rate(state, static_cast<int>(state.range(0)));
}

void BM_DownloadTimeEntries(benchmark::State& state) {
    Resident();
    for (auto _ : state) {
        state.PauseTiming();
        Setting setting;
        for (int i = 0; i < state.range(0); ++i)
            setting.service.Add("acme", FbKind::TimeEntry,
                                {{"project_id", setting.project}, {"task_id", setting.task}, {"hours", "0.50"},
                                 {"date", "2024-03-01"}, {"notes", "Entry " + std::to_string(i)}});
        auto context = setting.Context(false);
        state.ResumeTiming();
        syncrun::RunPhase(syncrun::PhaseId::DownloadTimeEntries, context);
        if (setting.tally.downloaded != state.range(0))
            state.SkipWithError("not every entry came down");
    }
    Rate(state, static_cast<int>(state.range(0)));
}

void BM_UploadTimeEntries(benchmark::State& state) {
    Resident();
    for (auto _ : state) {
        state.PauseTiming();
        Setting setting;
        setting.SaveOffline(static_cast<int>(state.range(0)));
        auto context = setting.Context(true);
        state.ResumeTiming();
        syncrun::RunPhase(syncrun::PhaseId::UploadTimeEntries, context);
        if (setting.tally.uploaded != state.range(0))
            state.SkipWithError("not every entry went up");
    }
    Rate(state, static_cast<int>(state.range(0)));
}

// The upload phases of a run with `range(1)` time entries made offline on `range(2)` days of a
// project, beside `range(0)` projects (each with a task) that came down in an earlier run and
// have not changed since. Reports the requests the upload made of FreshBooks: a list of each day
// (what stood there before the entries), a create and a read-back per entry, whatever the
// projects.
void BM_UploadBesideUnchangedProjects(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(1)), days = static_cast<int>(state.range(2));
    Resident();
    std::size_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Setting setting;
        for (int i = 1; i < state.range(0); ++i) {  // the setting's own project is the first
            const std::string project =
                setting.service.Add("acme", FbKind::Project, {{"name", "Project " + std::to_string(i)}});
            const std::string task = setting.service.Add("acme", FbKind::Task, {{"name", "Task " + std::to_string(i)}});
            setting.service.SetProjectTasks("acme", project, {task});
        }
        {
            auto download = setting.Context(false);
            for (auto phase : {syncrun::PhaseId::DownloadTasks, syncrun::PhaseId::DownloadProjects})
                syncrun::RunPhase(phase, download);
        }
        setting.SaveOffline(entries, days);
        setting.service.ClearRequests();
        auto context = setting.Context(true);
        state.ResumeTiming();
        for (auto phase :
             {syncrun::PhaseId::UploadProjects, syncrun::PhaseId::UploadTasks, syncrun::PhaseId::UploadTimeEntries})
            syncrun::RunPhase(phase, context);
        requests = setting.service.Requests().size();
        if (setting.tally.uploaded != entries || requests != static_cast<std::size_t>(2 * entries + days)) {
            std::string methods;
            for (const auto& request : setting.service.Requests())
                methods += " " + request.method;
            state.SkipWithError(("sent " + std::to_string(setting.tally.uploaded) + ":" + methods).c_str());
        }
    }
    state.counters["requests"] = static_cast<double>(requests);
}

// The upload journal's records, in a file with another note kept open so that a strike-out
// appends instead of emptying the file: the intent, synced to the disk before a send, and the
// answer with the strike-out after it, written but not synced.
void BM_JournalIntent(benchmark::State& state) {
    testsupport::TempDir folder("journal-bench");
    syncrun::WriteBackJournal journal(folder.path() / "upload-journal");
    journal.Note(lw::kFreshbooksTimeEntry, syncrun::UploadKind::Create, kAccount, L"db", L"kept", "0.0");
    long i = 0;
    for (auto _ : state)
        journal.Note(lw::kFreshbooksTimeEntry, syncrun::UploadKind::Create, kAccount, L"db",
                     L"TimeEntry " + std::to_wstring(++i), "0123456789abcdef.0123456789abcdef");
}

void BM_JournalAnswerAndStrikeOut(benchmark::State& state) {
    testsupport::TempDir folder("journal-bench");
    syncrun::WriteBackJournal journal(folder.path() / "upload-journal");
    journal.Note(lw::kFreshbooksTimeEntry, syncrun::UploadKind::Create, kAccount, L"db", L"kept", "0.0");
    long i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto number = journal.Note(lw::kFreshbooksTimeEntry, syncrun::UploadKind::Create, kAccount, L"db",
                                         L"TimeEntry " + std::to_wstring(++i), "0123456789abcdef.0123456789abcdef");
        state.ResumeTiming();
        journal.NoteAnswer(number, std::to_wstring(i));
        journal.StrikeOut(number);
    }
}

BENCHMARK(BM_JournalIntent)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalAnswerAndStrikeOut)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreSavesTimeEntries)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadTimeEntries)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadTimeEntries)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadBesideUnchangedProjects)
    ->ArgNames({"projects", "entries", "days"})
    ->Args({1, 1, 1})
    ->Args({20, 1, 1})
    ->Args({200, 1, 1})
    ->Args({20, 10, 1})
    ->Args({20, 10, 5})
    ->Args({20, 100, 1})
    ->Args({20, 100, 5})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
