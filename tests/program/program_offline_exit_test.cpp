// The program in offline mode with a large offline copy: its list loader spends seconds inside the
// local store. Exit from the tray, or the end of the X server, while it is in there ends the
// program within a few seconds, without a fault of the address checker (the store's shutdown
// must not free the offline stream the loader still reads), and the store opens again afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/settings.h"
#include "desktop_session.h"
#include "ledgerweave/object.h"
#include "app/connection_manager.h"
#include "platform/text.h"
#include "program_on_desktop.h"

namespace program {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using desktoptest::Child;
namespace lw = quillmere::ledgerWeave;

constexpr const wchar_t* kAccount = L"acme";
constexpr const wchar_t* kUser = L"tok-acme-1234";

class ProgramOfflineExitTest : public ProgramOnDesktop {
protected:
    void SetUp() override {
        PrepareProgram();
        FillOfflineCopy(kClients);
        store.SetHourGlintOfflineAccount(kAccount, kUser);
        store.SetHourGlintOffline(true);
        store.Shutdown();
    }
    void TearDown() override {
        store.SetHourGlintOffline(false);
        store.Shutdown();
    }

    // Enough that reading them takes the loader seconds in the sanitizer build.
    static constexpr int kClients = 20000;
    static constexpr const char* kLoadingClients = "Enter>\tvoid FreshbooksDataCache::LoadClients()";
    static constexpr const char* kClientsLoaded = "Exit>\tFreshbooksDataCache::LoadClients()";

    // Clients in the offline copy of the account, written in one batch.
    void FillOfflineCopy(int clients) {
        const ConnectionEntry local = manager.GetConnection(PROVIDER_LOCAL_STORE, kAccount, kUser);
        ASSERT_TRUE(local);
        store.BeginSaveBatch();
        for (int i = 0; i < clients; ++i) {
            auto client = local->GetConnection()->CreateObject(lw::kFreshbooksClient);
            client->GetWriteData()->SetValue(1, 0, L"c" + std::to_wstring(i));
            client->GetWriteData()->SetValue(4, 0, L"Organisation number " + std::to_wstring(i));
            client->SetModified(true);
            client->Save();
        }
        store.EndSaveBatch(true);
        manager.DisconnectAll();
    }
};

TEST_F(ProgramOfflineExitTest, EveryEndWhileTheLoaderReadsTheOfflineCopyComesWithinTheBoundWithoutAFault) {
    enum class End { ExitCommand, Sigterm, XServerGone };
    const struct {
        const char* what;
        End end;
        int code;
    } cases[] = {
        {"Exit from the tray", End::ExitCommand, 0},
        {"SIGTERM", End::Sigterm, 0},
        {"the X server ends", End::XServerGone, 1},
    };
    constexpr int kFault = 86;  // the address checker's exit code here
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        desktop.Restart();
        ASSERT_EQ(desktop.Failure(), "");
        auto env = Environment();
        env["ASAN_OPTIONS"] += ":exitcode=" + std::to_string(kFault);
        ClearTrace();
        Child program({ProgramPath()}, env);
        ASSERT_TRUE(WaitForWindows(2, 60s));
        ASSERT_TRUE(WaitForTrace(kLoadingClients, 1));
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(TraceCount(kClientsLoaded), 0) << "the loader is still reading the clients";

        const auto asked = Clock::now();
        switch (c.end) {
        case End::ExitCommand:
            ASSERT_NO_FATAL_FAILURE(ExitFromTray());
            break;
        case End::Sigterm:
            program.Signal(SIGTERM);
            break;
        case End::XServerGone:
            desktop.EndXServer(SIGKILL);
            break;
        }
        const auto code = program.Wait(8s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        std::printf("%s: ended after %lld ms with %d\n", c.what, static_cast<long long>(took.count()), code.value_or(-1));
        EXPECT_EQ(code, std::optional<int>(c.code)) << "after " << took.count() << " ms";
        EXPECT_LE(took.count(), 5000) << "ends within the bound";
        EXPECT_EQ(TraceCount(kClientsLoaded), 0) << "it ended before the loader was done";
        program.Stop();
        EXPECT_TRUE(SavedRecords().empty()) << "the store opens the database again";
    }
}

}  // namespace
}  // namespace program
