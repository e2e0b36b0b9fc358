// "Disconnect" against the local FreshBooks service: a list loader stuck on a slow answer is
// waited for only briefly, a second disconnect during the first does nothing, and a cancelled
// one keeps the connections.
#include <gtest/gtest.h>

#include <chrono>

#include "app/data_cache.h"
#include "connection_fixture.h"
#include "program/disconnect.h"

namespace program {
namespace {

using testsupport::FbFault;

// Fake window: it always counts as started, and each KeepSaved call adds one to `kept`, so a test
// can see whether the disconnect kept its timer saved.
class TimerWindow : public CloseTarget {
public:
    bool Started() const override { return true; }
    std::wstring Title() const override { return L"Website - Design - 00:10:00 (running)"; }
    bool LogHours() override { return true; }
    void KeepSaved(bool) override { ++kept; }
    void DropSaved() override {}
    void ResetClock() override {}
    void Hide() override {}
    void Destroy() override {}
    int kept = 0;
};

class Answer : public CloseQuestion {
public:
    explicit Answer(CloseReply reply) : reply_(reply) {}
    // Gives the same reply on every call, after running `during` if it is set; the second test
    // uses `during` to start a disconnect from inside the question.
    CloseReply Ask(const std::wstring&, bool) override {
        if (during)
            during();
        return reply_;
    }
    std::function<void()> during;

private:
    CloseReply reply_;
};

class DisconnectTest : public apptest::ConnectionFixture {
protected:
    void Connect() { manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L""); }
    FreshbooksDataCache cache{manager, [] { return 45000.0; }};
};

TEST_F(DisconnectTest, ASlowLoaderIsNotWaitedForWithoutLimit) {
    Connect();
    ASSERT_TRUE(manager.HasOnlineConnection());
    // The loader's request is held for 4 s, so the 3 s bound on Run holds only if Run stops
    // waiting near its 200 ms limit.
    service.InjectFault(FbFault::Slow("", std::chrono::seconds(4)));
    cache.StartLoader();
    TimerWindow window;
    Answer keep({CloseAnswer::No, true, false});
    bool reset = false;
    Disconnector disconnect(cache, manager, std::chrono::milliseconds(200));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(disconnect.Run(CloseAllPath::Disconnect, {&window}, keep, [&] { reset = true; }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "it did not wait for the loader";
    EXPECT_FALSE(manager.HasOnlineConnection());
    // The No answer keeps the timer saved: one KeepSaved call.
    EXPECT_EQ(window.kept, 1);
    EXPECT_TRUE(reset);
    // The loader still runs after Run returned, so it is stopped before the test ends.
    cache.StopLoader(true);
}

TEST_F(DisconnectTest, ASecondDisconnectDuringTheFirstAndACancelChangeNothing) {
    Connect();
    TimerWindow window;
    Disconnector disconnect(cache, manager);
    Answer cancel({CloseAnswer::Cancel});
    // Starts true, so the check below passes only if the nested Run really ran and returned false.
    bool nested = true;
    cancel.during = [&] {
        Answer yes({CloseAnswer::Yes});
        nested = disconnect.Run(CloseAllPath::Disconnect, {&window}, yes, {});
    };
    // The nested Run happens while this one asks its question, so it finds a disconnect in
    // progress; Cancel then makes this Run return false as well.
    EXPECT_FALSE(disconnect.Run(CloseAllPath::Disconnect, {&window}, cancel, {}));
    EXPECT_FALSE(nested) << "a disconnect already in progress";
    EXPECT_TRUE(manager.HasOnlineConnection()) << "a cancelled disconnect keeps the connection";
    EXPECT_FALSE(disconnect.InProgress());
}

}  // namespace
}  // namespace program
