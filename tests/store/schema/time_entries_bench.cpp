// Listing the time entries of one month out of 50,000 stored ones.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <list>
#include <string>
#include <unistd.h>

#include "platform/oledate.h"
#include "store/db/object.h"
#include "store/schema/entities.h"
#include "store/schema/schema_upgrade.h"

namespace {

// Number of rows the setup block inserts, also reported as the "stored" counter of the listing
// benchmark.
constexpr int kEntries = 50000;

// Creates one store file in a temporary folder named after the process id, and points the database
// path override at it so that every later store call in the process uses this file. account keeps
// the id of the account that owns the bulk rows.
struct Store {
    std::filesystem::path folder;
    long account = 0;

    Store() {
        folder = std::filesystem::temp_directory_path() / ("hg-schema-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "store.fdb";
        StoreSql::GetInstance();
        DatabaseSession::CreateDatabaseFile(file, MemoryDatabaseSettings::DefaultPassword());
        DatabaseSession::GetDatabasePathOverride() = file.string();
        // Setup stops here unless the new file reports the current schema version.
        if (CheckSchemaVersion() != SchemaCurrent) throw std::runtime_error("schema not current");

        // The account, project and task rows and the bulk insert below all go into this one
        // transaction, which is committed at the end.
        TransactionScope scope;
        STK::Account a;
        a.SetProvider(L"Freshbooks");
        a.SetName(L"Bench");
        a.Save();
        account = a.GetId();
        STK::FreshbooksProject project;
        project.SetAccountId(account);
        project.SetProjectId(L"p");
        project.SetProjectName(L"Project");
        project.Save();
        STK::FreshbooksTask task;
        task.SetAccountId(account);
        task.SetTaskId(L"t");
        task.SetTaskName(L"Task");
        task.Save();
        // The entries spread evenly over four years, about 1,000 in a month.
        const std::wstring block =
            L"EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE id INTEGER; BEGIN "
            L"WHILE (i < " + std::to_wstring(kEntries) + L") DO BEGIN "
            L"INSERT INTO OBJECTS (CREATED_ON, MODIFIED_ON) VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) "
            L"RETURNING OBJECT_ID INTO :id; "
            L"INSERT INTO FB_TIME_ENTRIES (OBJECT_ID, ACCOUNT_ID, TIME_ENTRY_ID, PROJECT_ID, TASK_ID, HOURS, NOTES, "
            L"FB_DATE, LOCAL_ONLY) VALUES (:id, " + std::to_wstring(account) + L", 'te' || :i, " +
            std::to_wstring(project.GetId()) + L", " + std::to_wstring(task.GetId()) +
            L", 1.5, 'Some notes', CAST(DATEADD(DAY, MOD(:i, 1461), DATE '2021-01-01') AS VARCHAR(10)), 0); "
            L"i = i + 1; END END";
        {
            // The block's MOD(:i, 1461) repeats dates every 1461 days: i = 0 gives 2021-01-01, i =
            // 1460 gives 2024-12-31, and i = 1461 gives 2021-01-01 again. 50,000 = 34 × 1461 +
            // 326, so day offsets below 326 hold 35 rows and later days hold 34. The reader's
            // scope closes before the commit.
            DatabaseAccess access;
            ibase::ibReader reader(access.Database());
            reader.Execute(block);
        }
        scope.Commit();
    }

    // The database is released before the folder that holds its file is removed. Removal errors go
    // into ec and are ignored.
    ~Store() {
        StoreSql::GetInstance().ReleaseDatabase();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The function-local static builds the store on the first call only and destroys it at exit. main
// calls it before any benchmark, so setup time stays out of the timings.
Store& TheStore() {
    static Store store;
    return store;
}

void ListOneMonthOfTimeEntries(benchmark::State& state) {
    const long account = TheStore().account;
    // March 2023 starts at day offset 789 from 2021-01-01, past 326, so each of its 31 days holds
    // 34 entries: 1,054 are expected.
    const double from = platform::OleDateFromCalendar({2023, 3, 1, 0, 0, 0});
    const double to = platform::OleDateFromCalendar({2023, 3, 31, 23, 59, 59});
    std::size_t found = 0;
    for (auto _ : state) {
        std::list<STK::FreshbooksTimeEntry> entries;
        STK::FreshbooksTimeEntry::List(account, entries, from, to);
        found = entries.size();
        // Keeps the list's construction from being optimised away.
        benchmark::DoNotOptimize(entries);
    }
    // found holds the size from the last iteration only.
    state.counters["entries"] = static_cast<double>(found);
    state.counters["stored"] = kEntries;
}
BENCHMARK(ListOneMonthOfTimeEntries)->Unit(benchmark::kMillisecond);

// Deleting the account with all its rows and their OBJECTS rows (rolled back, so the store stays).
void DeleteAccountOf50000TimeEntries(benchmark::State& state) {
    const long account = TheStore().account;
    for (auto _ : state) {
        // The scope ends with each iteration and is never committed, so every iteration deletes
        // the same account and its rows again.
        TransactionScope scope;
        StoreSql::GetInstance().DeleteAccountRow(account);
    }
}
// Fixed at three iterations.
BENCHMARK(DeleteAccountOf50000TimeEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        // The store is built before timing starts. Only failures thrown as std::wstring are
        // reported here.
        TheStore();
    } catch (const std::wstring& message) {
        std::fprintf(stderr, "setup failed: %ls\n", message.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
