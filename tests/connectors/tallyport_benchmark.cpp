// The FreshBooks connector over a simulated network: the local service waits 50 ms per request
// (the round trip) and 100 ms per new connection (the TCP and TLS handshakes). Each run opens a
// fresh stream through libtallyport.so (one staff request) and then either reads a list of
// 1,000 time entries whole or loads 200 time entries one by one by id, as the synchronisation
// does. Counters: the requests sent and the connections the service accepted for the run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ledgerweave/objects.h"
#include "ledgerweave/request_params.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "testsupport/fb_service.h"

namespace {

namespace lw = quillmere::ledgerWeave;
using testsupport::FbKind;

constexpr const char* kAccount = "acme";
constexpr const char* kToken = "tok-bench";
constexpr int kEntries = 1000;
constexpr int kLoadsById = 200;

using GetStreamFn = lw::DataStream* (*)(const wchar_t*, const wchar_t*);
using ReleaseAllFn = void (*)();

class Network {
public:
    Network() {
        service_.AddAccount(kAccount, kToken);
        const std::string project = service_.Add(kAccount, FbKind::Project, {{"name", "P"}});
        const std::string task = service_.Add(kAccount, FbKind::Task, {{"name", "T"}});
        for (int i = 0; i < kEntries; ++i)
            ids_.push_back(service_.Add(kAccount, FbKind::TimeEntry,
                                        {{"project_id", project}, {"task_id", task}, {"hours", "1.25"},
                                         {"notes", "Entry " + std::to_string(i)}, {"date", "2026-03-05"}}));
        service_.DirectConnectorHere(std::chrono::milliseconds(60000));
        testsupport::FbNetwork network;
        network.perConnection = std::chrono::milliseconds(100);
        network.perRequest = std::chrono::milliseconds(50);
        service_.SetNetwork(network);
    }
    ~Network() {
        if (auto release = reinterpret_cast<ReleaseAllFn>(library_.Symbol("ReleaseAll_COMObjects")))
            release();
    }

    // Runs `job` on a connection over a fresh stream and reports what it cost the network.
    template <class Job>
    void Run(benchmark::State& state, Job job) {
        for (auto _ : state) {
            const std::size_t connectionsBefore = service_.ConnectionsAccepted();
            service_.ClearRequests();
            {
                lw::DataStream* stream = getStream_(platform::Utf8ToWide(kAccount).c_str(),
                                                    platform::Utf8ToWide(kToken).c_str());
                lw::Connection connection(stream, stream, 2, L"acme", L"token");
                job(connection);
            }
            state.counters["requests"] = static_cast<double>(service_.Requests().size());
            state.counters["connections"] = static_cast<double>(service_.ConnectionsAccepted() - connectionsBefore);
        }
    }

    const std::vector<std::string>& Ids() const { return ids_; }

private:
    testsupport::FreshbooksService service_;
    std::vector<std::string> ids_;
    platform::SharedLibrary library_{std::string(HG_TEST_BIN_DIR) + "/libtallyport.so"};
    GetStreamFn getStream_ = reinterpret_cast<GetStreamFn>(library_.Ordinal(3));
};

Network& Shared() {
    static Network network;
    return network;
}

void WholeListOfTimeEntries(benchmark::State& state) {
    Shared().Run(state, [](lw::Connection& connection) {
        auto entries = connection.Create<lw::FreshbooksTimeEntries>();
        lw::FreshbooksParams defaults;
        entries->Load(&defaults);
        if (entries->GetCount() != kEntries)
            throw std::runtime_error("the list is not whole");
    });
}

void TimeEntriesLoadedById(benchmark::State& state) {
    Shared().Run(state, [](lw::Connection& connection) {
        auto entry = connection.Create<lw::FreshbooksTimeEntry>();
        for (int i = 0; i < kLoadsById; ++i) {
            lw::FreshbooksParams byId;
            byId.SetTimeEntryId(platform::Utf8ToWide(Shared().Ids()[static_cast<std::size_t>(i)]));
            entry->Load(&byId);
        }
    });
}

BENCHMARK(WholeListOfTimeEntries)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TimeEntriesLoadedById)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
