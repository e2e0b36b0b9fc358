// hourGlint on a private desktop: time from start to the first visible window (the first start of
// a new user, who has no database yet, against warm starts), resident memory once started, and
// the CPU time and wake-ups of the idle program with one and with two running timers.
//   program_benchmark [--benchmark_...]
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/hotkey_settings.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "program/saved_timers.h"
#include "desktop_session.h"
#include "testsupport/fb_service.h"
#include "testsupport/process_figures.h"
#include "testsupport/temp_dir.h"

namespace {

using desktoptest::Child;
using Steady = std::chrono::steady_clock;

const std::string kBin = HG_TEST_BIN_DIR;

// Every start begins alike: the timers the previous run left are removed once it has ended.
void RemoveSavedTimers() {
    StowkeeperDLL store(kBin + "/libstowkeeper.so");
    program::StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
    for (long id : program::SavedTimersToReopen(counters))
        counters.Remove(id);
    store.Shutdown();
}

// Resident memory of a process in MB.
double ResidentMb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// User and system CPU time of a process in milliseconds.
double CpuMs(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU milliseconds per minute and wake-ups per second of a process left alone for a while.
struct IdleFigures {
    double cpuMsPerMinute = 0;
    double wakeupsPerSecond = 0;
};
IdleFigures MeasureIdle(int pid, int seconds) {
    const double cpuBefore = CpuMs(pid);
    const double wakeupsBefore = testsupport::ContextSwitches(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return {(CpuMs(pid) - cpuBefore) * 60.0 / seconds, (testsupport::ContextSwitches(pid) - wakeupsBefore) / seconds};
}

int VisibleWindows(const std::map<std::string, std::string>& env) {
    Child search({"xdotool", "search", "--onlyvisible", "--classname", "hourGlint"}, env);
    int count = 0;
    while (auto line = search.ReadLine(std::chrono::seconds(5)))
        count += !line->empty();
    return count;
}

void BM_ProgramOnTheDesktop(benchmark::State& state) {
    apptest::ResidentStore resident;
    testsupport::FreshbooksService service;
    service.AddAccount("acme", "tok-acme-1234");
    setenv("HG_FRESHBOOKS_ENDPOINT", service.EndpointTemplate().c_str(), 1);
    {
        StowkeeperDLL store(kBin + "/libstowkeeper.so");
        store.CheckDbVersion_HG();
        if (store.GetAccountId(L"freshbooks", L"acme") == 0)
            store.RememberLogin(0, 0, L"freshbooks", L"acme", L"tok-acme-1234", L"", L"acme", true, false, true);
        store.Shutdown();
    }
    SetTimerAutoLoginToFreshBooks(true);
    SetTimerAutoLoginAccountName(L"acme");
    SetRunMultipleTimersAtSameTime(true);
    quillmere::ledgerWeave::TMR_HOTKEY row;
    row.Active = true;
    row.Key = 0x4B0003;  // Ctrl+Alt+K
    SetHotkey(0, row);
    row.Key = 0x4A0003;  // Ctrl+Alt+J
    SetHotkey(1, row);

    desktoptest::DesktopSession desktop({.trayHost = true, .sessionBus = true});
    testsupport::TempDir runtime("hg-runtime");
    ::chmod(runtime.path().c_str(), 0700);
    auto env = desktop.Environment();
    const auto& folders = apptest::ResidentStore::Folders();
    env["XDG_CONFIG_HOME"] = folders.Config().string();
    env["XDG_DATA_HOME"] = folders.Data().string();
    env["XDG_STATE_HOME"] = folders.State().string();
    env["XDG_RUNTIME_DIR"] = runtime.path().string();
    env["HG_FRESHBOOKS_ENDPOINT"] = service.EndpointTemplate();

    // A new user: no settings and no database yet. The program makes the database and shows the
    // account wizard; its second start finds both.
    std::vector<double> newUserStartMs;
    {
        testsupport::TempDir home("hg-new-user");
        auto fresh = env;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            fresh[name] = (home.path() / name).string();
            std::filesystem::create_directories(fresh[name]);
        }
        for (int start = 0; start < 2; ++start) {
            const auto started = Steady::now();
            Child program({kBin + "/hourGlint"}, fresh);
            while (VisibleWindows(fresh) == 0 && Steady::now() - started < std::chrono::seconds(60))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            newUserStartMs.push_back(std::chrono::duration<double, std::milli>(Steady::now() - started).count());
            program.Stop();
            program.Wait();
        }
    }

    double rss = 0;
    IdleFigures oneTimer, twoTimers;
    std::vector<double> startMs;
    for (auto _ : state) {
        RemoveSavedTimers();
        const auto started = Steady::now();
        Child program({kBin + "/hourGlint"}, env);
        while (VisibleWindows(env) == 0 && Steady::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
        state.SetIterationTime(seconds);
        startMs.push_back(seconds * 1000.0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        rss = ResidentMb(program.Pid());
        // One running timer, then two, and each time the program is left alone.
        constexpr int kIdleSeconds = 20;
        desktop.Run({"xdotool", "key", "ctrl+alt+k"});
        std::this_thread::sleep_for(std::chrono::seconds(3));
        oneTimer = MeasureIdle(program.Pid(), kIdleSeconds);
        desktop.Run({"xdotool", "key", "ctrl+alt+j"});
        std::this_thread::sleep_for(std::chrono::seconds(3));
        twoTimers = MeasureIdle(program.Pid(), kIdleSeconds);
        program.Stop();
        program.Wait();
    }
    // The first start is cold (the database engine and the fonts are read from disk); the others
    // are warm starts.
    state.counters["first_start_ms"] = startMs.front();
    std::vector<double> warm(startMs.begin() + 1, startMs.end());
    std::sort(warm.begin(), warm.end());
    state.counters["warm_start_median_ms"] = warm.empty() ? 0 : warm[warm.size() / 2];
    state.counters["warm_start_min_ms"] = warm.empty() ? 0 : warm.front();
    state.counters["new_user_first_start_ms"] = newUserStartMs.front();
    state.counters["new_user_second_start_ms"] = newUserStartMs.back();
    state.counters["resident_MB"] = rss;
    state.counters["cpu_ms_per_idle_minute_1_timer"] = oneTimer.cpuMsPerMinute;
    state.counters["wakeups_per_s_1_timer"] = oneTimer.wakeupsPerSecond;
    state.counters["cpu_ms_per_idle_minute_2_timers"] = twoTimers.cpuMsPerMinute;
    state.counters["wakeups_per_s_2_timers"] = twoTimers.wakeupsPerSecond;
}
BENCHMARK(BM_ProgramOnTheDesktop)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
