// Saving 20,000 time entries one by one through the offline stream into a growing store, then
// listing one month of them. Reports the cost per save over the first and the last 1,000 saves.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_store.h"
#include "ledgerweave/connection.h"
#include "ledgerweave/request_params.h"
#include "store/db/object.h"
#include "store/schema/schema_upgrade.h"
#include "store/schema/store_sql.h"
#include "store/stream/freshbooks_stream.h"

namespace {

namespace lw = quillmere::ledgerWeave;

constexpr int kEntries = 20000;
constexpr int kWindow = 1000;

class Store : public benchstore::StreamStore {
public:
    Store() : StreamStore("hg-stream-bench-") {}

    // Lists the time entries of March 2021 through the store's connection and answers how many the
    // list holds, counted on field 1.
    int LoadMonth() {
        auto list = Connection().CreateObject(lw::kFreshbooksTimeEntries);
        lw::FreshbooksParams params;
        params.dateFrom = L"2021-03-01";
        params.dateTo = L"2021-03-31";
        list->Load(&params);
        return list->GetReadData()->GetCount(1);
    }
};

// The date of entry i: the entries spread over about three years.
std::wstring EntryDate(int i) {
    // Entry i falls on day i % 1096 of a calendar that counts every year as 365 days with February
    // at 28. For i = 400 the day is 400, the year 2022 and the day of the year 35, which the loop
    // turns into 2022-02-05.
    const int day = i % 1096;
    const int year = 2021 + day / 365;
    const int dayOfYear = day % 365;
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    int rest = dayOfYear;
    while (rest >= monthDays[month])
        rest -= monthDays[month++];
    wchar_t text[16];
    std::swprintf(text, 16, L"%04d-%02d-%02d", year, month + 1, rest + 1);
    return text;
}

void SaveTwentyThousandTimeEntriesThenListOneMonth(benchmark::State& state) {
    for (auto _ : state) {
        // A new Store per iteration, built before any timing starts.
        Store store;
        // The project p and task t exist before the entries, whose fields 2 and 3 name them.
        store.Save(lw::kFreshbooksProject, {{1, L"p"}, {2, L"Project"}});
        store.Save(lw::kFreshbooksTask, {{1, L"t"}, {2, L"Task"}});
        double firstWindow = 0.0;
        double lastWindow = 0.0;
        auto windowStart = std::chrono::steady_clock::now();
        for (int i = 0; i < kEntries; ++i) {
            store.Save(lw::kFreshbooksTimeEntry, {{2, L"p"}, {3, L"t"}, {4, L"1.5"}, {5, L"Some notes"}, {6, EntryDate(i)}});
            // Every 1,000 saves the elapsed time is divided by 1,000. The first window is kept
            // once, at i + 1 = 1000. The last is overwritten each window and ends holding saves
            // 19,001 to 20,000.
            if ((i + 1) % kWindow == 0) {
                const auto now = std::chrono::steady_clock::now();
                const double perSave = std::chrono::duration<double, std::milli>(now - windowStart).count() / kWindow;
                if (i + 1 == kWindow)
                    firstWindow = perSave;
                lastWindow = perSave;
                windowStart = now;
            }
        }
        // The list is timed apart from the saves, after the last one.
        const auto listStart = std::chrono::steady_clock::now();
        const int listed = store.LoadMonth();
        const double listMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - listStart).count();
        state.counters["ms_per_save_first_1000"] = firstWindow;
        state.counters["ms_per_save_last_1000"] = lastWindow;
        state.counters["ms_list_one_month"] = listMs;
        state.counters["entries_in_month"] = listed;
    }
}

// One iteration only, since one run already saves 20,000 entries; results are shown in seconds.
BENCHMARK(SaveTwentyThousandTimeEntriesThenListOneMonth)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
