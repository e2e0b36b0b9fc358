// Benchmarks of the timer window under the offscreen platform: the time from constructing a window
// to its first paint, and the CPU time and resident memory of a running window that just ticks.
// Settings and data go to a temporary folder. Run: bin/timer_benchmark
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/library_binding.h"
#include "platform/oledate.h"
#include "timer/clock.h"
#include "timer/timer_window.h"

namespace {

const std::filesystem::path kBin = HG_TEST_BIN_DIR;

// Members are built in the order listed, so the store and both libraries exist before the manager
// that takes their addresses, and the manager exists before the cache that takes it; the cache
// reads today's date from the local OLE clock.
struct Core {
    StowkeeperDLL store{kBin / "libhg_fake_stowkeeper.so"};
    TallyportDLL tallyport{kBin / "libtallyport.so"};
    BillportDLL billport{kBin / "libbillport.so"};
    ConnectionManager manager{&store, &tallyport, &billport};
    FreshbooksDataCache cache{manager, [] { return platform::OleDateNowLocal(); }};
    timer::SystemClock clock;
};

// Watches one window and only records its first Paint event; returning false lets every event
// reach the window as usual.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Counts CPU time used by all threads of the process, in seconds: 2 s and 500000000 ns give 2.5.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The second field of statm is the number of resident pages. For example, 25600 pages of 4096
// bytes give 100 MB. If the read fails, the count stays 0.
double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_WindowStartToFirstPaint(benchmark::State& state) {
    Core core;
    // Each iteration times building, showing and painting one new window.
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        FirstPaint paint;
        auto window = std::make_unique<CSkinedTimerDlg>(TimerServices{core.manager, core.cache, core.clock});
        window->installEventFilter(&paint);
        window->show();
        // Waits in passes of at most 5 ms and has no time limit, so a window that never paints
        // stops the benchmark here.
        while (!paint.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(static_cast<double>(elapsed.nsecsElapsed()) / 1e9);
        // The window is destroyed after the time is taken, so its teardown is not measured; the
        // events it posts are handled before the next window.
        window.reset();
        QCoreApplication::processEvents();
    }
    state.counters["resident_MB"] = ResidentMegabytes();
}
BENCHMARK(BM_WindowStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One running window with its four window timers, nothing else to do: the CPU time of the whole
// process per minute of ticking, measured over 15 seconds.
void BM_IdleRunningWindowCpuPerMinute(benchmark::State& state) {
    Core core;
    CSkinedTimerDlg window(TimerServices{core.manager, core.cache, core.clock});
    window.show();
    window.OnStartOrPause();
    QCoreApplication::processEvents();
    constexpr int kSeconds = 15;
    double cpuPerMinute = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        // exec runs the event loop until the single shot quits it, and the window's timers tick
        // freely meanwhile.
        QTimer::singleShot(kSeconds * 1000, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        // Scales the CPU time to one minute: 0.3 s over 15 s gives 1.2 s. Manual time is read as
        // seconds, so the millisecond unit shows CPU ms per minute.
        cpuPerMinute = (ProcessCpuSeconds() - before) * 60.0 / kSeconds;
        state.SetIterationTime(cpuPerMinute);
    }
    state.counters["cpu_ms_per_minute"] = cpuPerMinute * 1000.0;
    // 1.2 s per minute of one core is 2 percent.
    state.counters["cpu_percent_of_core"] = cpuPerMinute / 60.0 * 100.0;
    state.counters["resident_MB"] = ResidentMegabytes();
}
BENCHMARK(BM_IdleRunningWindowCpuPerMinute)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // A folder named after the process id keeps each run's settings and data apart. The XDG
    // variables are overwritten, while an existing QT_QPA_PLATFORM is kept.
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("timer-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "data");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt sees only the program name, so every flag is left to benchmark::Initialize.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
