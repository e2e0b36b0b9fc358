// One "Log time" of a timer through the log's sender on the real libraries, against the local
// FreshBooks service with every request taking 250 ms as over a real network: a project that
// holds no time entries, and one that holds 3,000 of them (three a day over the days before and
// on the log's day). Reported: the requests the log sent before its create
// (requests_before_create) and the time of the whole log. Run: bin/timer_log_benchmark
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app_test_support.h"
#include "own_store_database.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "testsupport/fb_service.h"
#include "timer/log_sender.h"

namespace {

using testsupport::FbKind;
using namespace std::chrono_literals;

const std::wstring kAccount = L"acme";
const std::wstring kToken = L"tok-acme-1234";
const platform::CalendarTime kLogDay{2024, 3, 5, 0, 0, 0};

std::string DayText(const platform::CalendarTime& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

// A database of its own behind the real store, and the service with one project and task that
// holds `entries` time entries, three a day up to the log's day.
class Setting {
public:
    explicit Setting(int entries) {
        service.AddAccount("acme", "tok-acme-1234");
        service.DirectConnectorHere(20000ms);
        store.CheckDbVersion_HG();
        database_.HoldRegisteredStream(store, kAccount, kToken);
        project = service.Add("acme", FbKind::Project, {{"name", "Bench"}});
        task = service.Add("acme", FbKind::Task, {{"name", "Work"}});
        service.SetProjectTasks("acme", project, {task});
        const double logDay = platform::OleDateFromCalendar(kLogDay);
        for (int i = 0; i < entries; ++i) {
            platform::CalendarTime day{};
            platform::CalendarFromOleDate(logDay - i / 3, day);
            service.Add("acme", FbKind::TimeEntry,
                        {{"project_id", project}, {"task_id", task}, {"hours", "0.50"}, {"date", DayText(day)},
                         {"notes", "Entry " + std::to_string(i)}});
        }
        testsupport::FbNetwork network;
        network.perRequest = 250ms;
        service.SetNetwork(network);
        manager.Connect(PROVIDER_FRESHBOOKS, kAccount, kToken, L"");
    }
    ~Setting() {
        manager.DisconnectAll();
        database_.Close();
    }

    timer::LogEntry Entry() const {
        return {platform::Utf8ToWide(project), platform::Utf8ToWide(task), L"1.25", L"Bench work",
                platform::Utf8ToWide(DayText(kLogDay)), false, 4500, std::nullopt};
    }

    apptest::OwnStoreDatabase database_{"log-bench"};
    testsupport::FreshbooksService service;
    StowkeeperDLL store{std::filesystem::path(HG_TEST_BIN_DIR) / "libstowkeeper.so"};
    TallyportDLL tallyport{std::filesystem::path(HG_TEST_BIN_DIR) / "libtallyport.so"};
    BillportDLL billport{std::filesystem::path(HG_TEST_BIN_DIR) / "libbillport.so"};
    apptest::ScriptedDialogs dialogs;
    ConnectionManager manager{&store, &tallyport, &billport, &dialogs};
    std::string project, task;
};

apptest::ResidentStore& Resident() {
    static apptest::ResidentStore* resident = new apptest::ResidentStore;
    return *resident;
}

void BM_LogOnAProjectOfManyEntries(benchmark::State& state) {
    Resident();
    Setting setting(static_cast<int>(state.range(0)));
    timer::LogSender sender(setting.manager);
    const ConnectionEntry connection = setting.manager.GetDataConnection(false);
    double before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setting.service.ClearRequests();
        state.ResumeTiming();
        const timer::LogResult result =
            sender.Log(connection, setting.Entry(), [](timer::LogOutcome, const timer::Arrival&) {});
        state.PauseTiming();
        if (result.outcome != timer::LogOutcome::Logged) {
            state.SkipWithError(platform::WideToUtf8(L"the log failed: " + result.message).c_str());
            break;
        }
        int sent = 0;
        for (const testsupport::FbRequest& request : setting.service.Requests()) {
            if (request.method == "time_entry.create")
                break;
            ++sent;
        }
        before += sent;
        state.ResumeTiming();
    }
    state.counters["requests_before_create"] = benchmark::Counter(before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LogOnAProjectOfManyEntries)
    ->Arg(0)
    ->Arg(3000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
