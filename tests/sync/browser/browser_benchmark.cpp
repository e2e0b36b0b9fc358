// The time-entry list over a store of 50,000 time entries: one month of them (about 1,000 entries
// of 20 projects, 8 clients and 30 tasks) loaded with their names into the list and shown, then
// re-sorted by another column as a header click does.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_store.h"
#include "browser/base_list_ctrl.h"
#include "browser/csv_writer.h"
#include "browser/time_entries_loader.h"
#include "ledgerweave/connection.h"
#include "store/db/object.h"
#include "store/db/session.h"
#include "store/schema/entities.h"
#include "store/schema/schema_upgrade.h"
#include "store/schema/store_sql.h"
#include "store/stream/freshbooks_stream.h"

namespace {

namespace lw = quillmere::ledgerWeave;

// Spread over 1,461 days, about 34 entries fall on each day, and so about 1,000 into a month.
constexpr int kEntries = 50000;
constexpr int kProjects = 20;
constexpr int kClients = 8;
constexpr int kTasks = 30;

// Built once through TheStore; the constructor fills it, so a setup failure throws before any
// benchmark runs.
class Store : public benchstore::StreamStore {
public:
    Store() : StreamStore("hg-browser-bench-") { Fill(); }

private:

    // Clients, projects and tasks through the stream; the entries in one statement block, spread
    // evenly over four years from 2021 (about 1,000 a month).
    void Fill() {
        // The ids are c0 to c7, t0 to t29 and p0 to p19; the SQL below finds projects and tasks by
        // them.
        for (int c = 0; c < kClients; ++c)
            Save(lw::kFreshbooksClient, {{1, L"c" + std::to_wstring(c)}, {4, L"Client " + std::to_wstring(c)}});
        for (int t = 0; t < kTasks; ++t)
            Save(lw::kFreshbooksTask, {{1, L"t" + std::to_wstring(t)}, {2, L"Task " + std::to_wstring(t)}});
        for (int p = 0; p < kProjects; ++p) {
            // Every fifth project has no client.
            const std::wstring client = p % 5 == 4 ? L"" : L"c" + std::to_wstring(p % kClients);
            // Project p belongs to client p mod 8: project 10 to c2, while projects 4, 9, 14 and
            // 19 have none.
            Save(lw::kFreshbooksProject, {{1, L"p" + std::to_wstring(p)}, {2, L"Project " + std::to_wstring(p)}, {6, client}});
        }
        // Every entry row carries this account's id.
        const long account = STK::Account::FindId(L"Freshbooks", L"Bench");
        // Entry i gets project i mod 20, task 7i mod 30, hours 0.25 × (1 + 13i mod 40) and the day
        // i mod 1461 after the start. For i = 45: project p5, task t15 (315 mod 30), hours 6.5
        // (585 mod 40 is 25) and the 45th day after the start.
        const std::wstring block =
            L"EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE id INTEGER; BEGIN "
            L"WHILE (i < " + std::to_wstring(kEntries) + L") DO BEGIN "
            L"INSERT INTO OBJECTS (CREATED_ON, MODIFIED_ON) VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) "
            L"RETURNING OBJECT_ID INTO :id; "
            L"INSERT INTO FB_TIME_ENTRIES (OBJECT_ID, ACCOUNT_ID, TIME_ENTRY_ID, PROJECT_ID, TASK_ID, HOURS, NOTES, "
            L"FB_DATE, LOCAL_ONLY) VALUES (:id, " + std::to_wstring(account) + L", 'te' || :i, "
            L"(SELECT OBJECT_ID FROM FB_PROJECTS WHERE PROJECT_ID = 'p' || MOD(:i, " + std::to_wstring(kProjects) + L")), "
            L"(SELECT OBJECT_ID FROM FB_TASKS WHERE TASK_ID = 't' || MOD(:i * 7, " + std::to_wstring(kTasks) + L")), "
            L"0.25 * (1 + MOD(:i * 13, 40)), 'Notes ' || MOD(:i * 7919, 10007), "
            L"CAST(DATEADD(DAY, MOD(:i, 1461), DATE '2021-01-01') AS VARCHAR(10)), 0); "
            L"i = i + 1; END END";
        // All 50,000 rows come from one server-side loop in one transaction, committed once the
        // reader is gone.
        TransactionScope scope;
        {
            DatabaseAccess access;
            ibase::ibReader reader(access.Database());
            reader.Execute(block);
        }
        scope.Commit();
    }
};

// A function-local static, made on the first call; main makes that call before any benchmark, so a
// setup failure is reported there.
Store& TheStore() {
    static Store store;
    return store;
}

// One "Display": the month loaded into the list, which sorts it and paints it.
void LoadMonth(BaseListCtrl& list, CsvWriter& csv) {
    // The rows and the CSV are cleared each time, so each iteration loads the month from empty.
    list.RememberSelection();
    list.Rows().ClearRows();
    csv.Clear();
    LoadTimeEntries(TheStore().Connection(), {2023, 3, 1, 0, 0, 0}, {2023, 3, 31, 0, 0, 0}, list.Rows(), csv);
    list.Refresh();
    // repaint paints at once, so painting is part of each measured iteration.
    list.repaint();
}

std::unique_ptr<BaseListCtrl> ShownList() {
    // Sized and shown, so that repaint has something to paint.
    auto list = std::make_unique<BaseListCtrl>(false);
    list->InsertColumns({{"Project", Qt::AlignLeft, 100}, {"Task", Qt::AlignLeft, 100}, {"Client", Qt::AlignLeft, 100},
                         {"Notes", Qt::AlignLeft, 150}, {"Hours", Qt::AlignRight, 60}, {"Date", Qt::AlignRight, 60}});
    list->resize(620, 300);
    list->show();
    return list;
}

void LoadAndShowOneMonthOf50000Entries(benchmark::State& state) {
    const auto list = ShownList();
    CsvWriter csv;
    for (auto _ : state)
        LoadMonth(*list, csv);
    // The month's row count after the last iteration.
    state.counters["rows"] = list->Rows().GetRowCount();
    state.counters["stored"] = kEntries;
}
BENCHMARK(LoadAndShowOneMonthOf50000Entries)->Unit(benchmark::kMillisecond);

// A header click on another column than the one sorted by: Notes, then Hours, then Notes ...
void SortTheMonthByAnotherColumn(benchmark::State& state) {
    const auto list = ShownList();
    CsvWriter csv;
    LoadMonth(*list, csv);
    // Alternating Notes and Hours makes each iteration sort by a column other than the previous
    // one.
    int column = kNotesColumn;
    for (auto _ : state) {
        list->RememberSelection();
        list->Rows().SetSortColumn(column, true);
        list->Refresh();
        list->repaint();
        column = column == kNotesColumn ? kHoursColumn : kNotesColumn;
    }
    state.counters["rows"] = list->Rows().GetRowCount();
}
BENCHMARK(SortTheMonthByAnotherColumn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless the environment picks another platform, so the benchmark runs without a
    // display; QApplication must exist before any widget.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The store's setup may throw a wide string as well as a standard exception.
    try {
        TheStore();
    } catch (const std::wstring& message) {
        std::fprintf(stderr, "setup failed: %ls\n", message.c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "setup failed: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
