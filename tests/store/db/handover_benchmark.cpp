// The hand-over of the database file between two real processes: the time from a request to the
// asker's first committed write, while the other process holds the database idle, and while it
// saves in a tight loop; and how often a process that holds the database wakes up while idle.
//   store_db_handover_benchmark [benchmark options]

#include "child_process.h"
#include "testsupport/process_figures.h"

#include "store/db/object.h"
#include "store/db/session.h"
#include "store/db/settings.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kBin = HG_TEST_BIN_DIR;

// A temporary folder with a copy of the version 1.00 database and a lock folder per process;
// removed at exit.
struct BenchFolder {
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hg-handover-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
        std::filesystem::create_directories(path / "lock");
        std::filesystem::create_directories(path / "child-lock");
        setenv("FIREBIRD_LOCK", (path / "lock").c_str(), 1);
        std::filesystem::copy_file(kBin + "/store_db_base-1.00.fdb", path / "handover.fdb");
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

void Statement() {
    TransactionScope scope;
    DatabaseSession::GetInstalled().ExecuteSql(L"UPDATE SETTINGS SET SETT_VALUE = SETT_VALUE WHERE SETT_FIELD = ?",
                                               ibase::ibParams().Text(L"version"));
    scope.Commit();
}

// The session of this process on the folder's database, with the hand-over on, installed.
void Install(DatabaseSession& session, const BenchFolder& folder) {
    auto settings = std::make_shared<MemoryDatabaseSettings>();
    settings->SetDatabaseFile((folder.path / "handover.fdb").wstring());
    session.SetSettings(settings);
    session.SetHandOverFolder(folder.path);
    session.SetName(L"handover-bench");
    session.SetHandOverTimeout(10000);
    DatabaseSession::SetCurrent(&session);
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// range(0): 0 the other process holds the database idle, 1 it saves without a pause.
void BM_HandOver(benchmark::State& state) {
    const bool busyHolder = state.range(0) == 1;
    BenchFolder& folder = Folder();
    DatabaseSession session;
    Install(session, folder);
    Statement();  // this process's engine is up: only hand-overs are timed

    dbtest::ChildProcess child(kBin + "/store_db_handover_child",
                               {(folder.path / "handover.fdb").string(), folder.path.string(), "handover-bench", "10000"},
                               {"FIREBIRD_LOCK=" + (folder.path / "child-lock").string()});
    if (child.ReadLine(20000) != "ready") {
        state.SkipWithError("the second process did not start");
        return;
    }
    if (busyHolder && child.Ask("saveloop") != "looping") {
        state.SkipWithError("the second process does not save");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        // The other process takes the database first.
        if (busyHolder) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else if (child.Ask("exec") != "ok") {
            state.SkipWithError("the second process could not write");
            break;
        }
        const auto asked = Clock::now();
        try {
            Statement();
        } catch (const std::wstring&) {
            state.SkipWithError("the hand-over failed");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1000.0);
    }
    state.counters["median_ms"] = Median(latencies);
    state.counters["max_ms"] = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    if (busyHolder)
        child.Kill(9);
    else
        child.Ask("quit");
    child.Wait();
    session.ReleaseDatabase();
    DatabaseSession::SetCurrent(nullptr);
}
BENCHMARK(BM_HandOver)->Arg(0)->Arg(1)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// A process that holds the database and does nothing: its hand-over watcher (and the engine's
// own threads) should sleep.
void BM_IdleHolderWakeups(benchmark::State& state) {
    BenchFolder& folder = Folder();
    DatabaseSession session;
    Install(session, folder);
    Statement();
    double perSecond = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the statement's aftermath settles
        const double before = testsupport::ContextSwitches(::getpid(), ::gettid());
        const auto started = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        perSecond = (testsupport::ContextSwitches(::getpid(), ::gettid()) - before) / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["wakeups_per_s"] = perSecond;
    session.ReleaseDatabase();
    DatabaseSession::SetCurrent(nullptr);
}
BENCHMARK(BM_IdleHolderWakeups)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
