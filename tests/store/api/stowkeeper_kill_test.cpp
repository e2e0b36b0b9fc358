// Processes killed at random moments of their saves leave the database whole: every OBJECTS row
// has the row of its table, and every save that returned is there.
//
// A few dozen kills run in the suite; HG_KILL_LOOP=<count> runs as many as asked (several
// hundred take some minutes).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <iterator>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include "../db/child_process.h"
#include "platform/text.h"
#include "stowkeeper_fixture.h"

namespace stowkeeper_test {
namespace {

using Clock = std::chrono::steady_clock;

int KillCount() {
    const char* asked = std::getenv("HG_KILL_LOOP");
    const int count = asked ? std::atoi(asked) : 0;
    return count > 0 ? count : 16;
}

// How many of the ids the query finds, asked in lists of at most 1000 (the engine's limit is
// 1500): `query` ends in "IN (".
long CountFound(StoreFile& file, const std::wstring& query, const std::set<long>& ids) {
    long found = 0;
    std::wstring list;
    int listed = 0;
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        list += (list.empty() ? L"" : L",") + std::to_wstring(*it);
        if (++listed == 1000 || std::next(it) == ids.end()) {
            found += file.Number(query + list + L")");
            list.clear();
            listed = 0;
        }
    }
    return found;
}

TEST_F(StowkeeperLibrary, KilledSavesLeaveEveryRowWithItsObjectAndEveryReturnedSaveKept) {
    UseCurrentDatabase();
    ReleaseDatabases();
    const int kills = KillCount();
    const unsigned seed = static_cast<unsigned>(Clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 120);
    std::set<long> timers, logins;
    const std::string child = (std::filesystem::path(HG_TEST_BIN_DIR) / "stowkeeper_child").string();
    for (int kill = 0; kill < kills; ++kill) {
        dbtest::ChildProcess process(child, {LibraryPath().string(), "--save-loop"}, {});
        ASSERT_EQ("looping", process.ReadLine(30000)) << "kill " << kill;
        auto take = [&](const std::string& line) {
            std::istringstream words(line);
            std::string kind;
            long id = 0;
            words >> kind >> id;
            (kind == "login" ? logins : timers).insert(id);
        };
        // Killed at a random moment once its saves run.
        const std::string firstSave = process.ReadLine(30000);
        ASSERT_FALSE(firstSave.empty()) << "no save returned in the child of kill " << kill;
        take(firstSave);
        const auto until = Clock::now() + std::chrono::milliseconds(pause(random));
        while (Clock::now() < until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            const std::string line = process.ReadLine(static_cast<int>(std::max<long long>(left, 1)));
            if (!line.empty())
                take(line);
        }
        process.Kill(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(process.Wait()));
        for (std::string line = process.ReadLine(20); !line.empty(); line = process.ReadLine(20))
            take(line);  // written before the kill: those saves had returned
    }
    ASSERT_FALSE(timers.empty());

    const std::wstring tables = File().Text(
        L"SELECT CAST(LIST(TRIM(RDB$RELATION_NAME)) AS VARCHAR(4000)) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'OBJECT_ID' "
        L"AND RDB$RELATION_NAME <> 'OBJECTS' AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    ASSERT_NE(std::wstring::npos, tables.find(L"TIME_COUNTERS")) << platform::WideToUtf8(tables);
    std::wstring orphans = L"SELECT COUNT(*) FROM OBJECTS O WHERE 1 = 1";
    std::wstringstream names(tables);
    for (std::wstring table; std::getline(names, table, L',');)
        orphans += L" AND NOT EXISTS (SELECT 1 FROM " + table + L" T WHERE T.OBJECT_ID = O.OBJECT_ID)";
    EXPECT_EQ(0, File().Number(orphans)) << "OBJECTS rows without their table's row";
    EXPECT_EQ(static_cast<long>(timers.size()),
              CountFound(File(), L"SELECT COUNT(*) FROM TIME_COUNTERS WHERE OBJECT_ID IN (", timers));
    EXPECT_EQ(static_cast<long>(logins.size()),
              CountFound(File(),
                         L"SELECT COUNT(*) FROM ACCOUNT_LOGINS L JOIN BIN_SETTINGS B ON B.OBJECT_ID = "
                         L"L.BIN_SETTINGS_ID JOIN ACCOUNTS A ON A.OBJECT_ID = L.ACCOUNT_ID WHERE L.OBJECT_ID IN (",
                         logins));
    std::cout << kills << " kills, " << timers.size() << " saved timers and " << logins.size()
              << " logins that returned, all kept; "
              << File().Number(L"SELECT COUNT(*) FROM TIME_COUNTERS") << " timers stored" << std::endl;
}

}  // namespace
}  // namespace stowkeeper_test
