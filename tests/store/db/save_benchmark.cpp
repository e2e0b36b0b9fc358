// Saving persistent objects one per transaction into a store that already holds many objects:
// the cost of a save should not grow with the size of the store.
//   store_db_save_benchmark [benchmark options]

#include "store/db/object.h"
#include "store/db/session.h"
#include "store/db/settings.h"

#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

namespace {

// A temporary folder for the database files and the engine's locks, removed at exit.
struct BenchFolder {
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hg-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
        std::filesystem::create_directories(path / "lock");
        setenv("FIREBIRD_LOCK", (path / "lock").c_str(), 1);
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

std::filesystem::path Folder() {
    static const BenchFolder folder;
    return folder.path;
}

// One session per store size, each on its own database file filled with that many OBJECTS rows.
DatabaseSession& StoreWith(long rows) {
    static std::map<long, std::unique_ptr<DatabaseSession>> sessions;
    auto& session = sessions[rows];
    if (!session) {
        const auto path = Folder() / ("store-" + std::to_string(rows) + ".fdb");
        DatabaseSession::CreateDatabaseFile(path, MemoryDatabaseSettings::DefaultPassword());
        auto settings = std::make_shared<MemoryDatabaseSettings>();
        settings->SetDatabaseFile(platform::Utf8ToWide(path.string()));
        session = std::make_unique<DatabaseSession>();
        session->SetSettings(settings);
        DatabaseSession::SetCurrent(session.get());
        TransactionScope scope;
        session->ExecuteSql(L"EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I < " + std::to_wstring(rows) +
                            L") DO BEGIN INSERT INTO OBJECTS (CREATED_ON, MODIFIED_ON) "
                            L"VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP); I = I + 1; END END");
        scope.Commit();
    }
    return *session;
}

void SaveOnePerTransaction(benchmark::State& state) {
    const long rows = state.range(0);
    DatabaseSession* previous = DatabaseSession::GetCurrent();
    if (previous)
        previous->ReleaseDatabase();
    try {
        DatabaseSession& session = StoreWith(rows);
        DatabaseSession::SetCurrent(&session);
        const unsigned char bytes[64] = {1, 2, 3};
        for (auto _ : state) {
            TransactionScope scope;
            FB::BinSetting setting(0);
            setting.SetField(L"BENCH");
            setting.SetData(bytes, sizeof bytes);
            setting.Save();
            scope.Commit();
        }
    } catch (const std::wstring& message) {
        state.SkipWithError(platform::WideToUtf8(message).c_str());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(SaveOnePerTransaction)->Arg(1000)->Arg(50000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
