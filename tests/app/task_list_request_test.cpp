// TaskListRequest: a project's task list asked of FreshBooks on a thread of its own, through the
// real connector (libtallyport.so) and the local FreshBooks service. The last case runs the
// cache's loader, two requests and the window's reads and writes of the cache at once; the
// ThreadSanitizer build (label tsan) runs this program to show that nothing races there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/task_list_request.h"
#include "connection_fixture.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "testsupport/fb_service.h"
#include "testsupport/request_gate.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FbFault;
using testsupport::FbKind;
using ::testing::HasSubstr;

using Gate = testsupport::RequestGate;

// What a request's `ready` saw: how often it ran, on which thread, and whether the request's
// thread was still counted then.
class ReadyLog {
public:
    std::function<void()> Callback() {
        return [this] {
            const int counted = TaskListRequest::RunningAfter(0ms);
            std::lock_guard lock(mutex_);
            ++runs_;
            thread_ = std::this_thread::get_id();
            countedThen_ = counted;
            changed_.notify_all();
        };
    }
    bool WaitForRun() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return runs_ > 0; });
    }
    int Runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    std::thread::id Thread() const {
        std::lock_guard lock(mutex_);
        return thread_;
    }
    int CountedThen() const {
        std::lock_guard lock(mutex_);
        return countedThen_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int runs_ = 0;
    std::thread::id thread_;
    int countedThen_ = -1;
};

std::set<std::wstring> Ids(const CachedTasks& tasks) {
    std::set<std::wstring> ids;
    for (const auto& [id, task] : tasks)
        ids.insert(id);
    return ids;
}

class TaskListRequestTest : public apptest::ConnectionFixture {
protected:
    void SetUp() override {
        project_ = service.Add("acme", FbKind::Project, {{"name", "Website"}});
        other_ = service.Add("acme", FbKind::Project, {{"name", "Audit"}});
        design_ = service.Add("acme", FbKind::Task, {{"name", "Design"}, {"description", "Pixels"}});
        build_ = service.Add("acme", FbKind::Task, {{"name", "Build"}});
        check_ = service.Add("acme", FbKind::Task, {{"name", "Check"}});
        service.SetProjectTasks("acme", project_, {design_, build_});
        service.SetProjectTasks("acme", other_, {check_});
        manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L"");
        connection_ = manager.GetDataConnection(false);
        ASSERT_TRUE(connection_);
    }

    void TearDown() override {
        gate_->Open();
        // No request's thread outlives its test: the next test counts its own.
        EXPECT_EQ(TaskListRequest::RunningAfter(10s), 0);
        service.WhenRequested("", {});
        cache.StopLoader(true);
    }

    // Holds every task.list request at the gate.
    void HoldTaskLists() {
        service.WhenRequested("task.list", [gate = gate_] { gate->Pass(); });
    }

    static std::wstring W(const std::string& text) { return platform::Utf8ToWide(text); }

    std::string project_, other_, design_, build_, check_;
    ConnectionEntry connection_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::atomic<double> now{platform::OleDateFromCalendar({2024, 3, 5, 9, 4, 2})};
    FreshbooksDataCache cache{manager, [this] { return now.load(); }};
};

// The answer as it comes, and the cache as it was: the request fills nothing itself.
TEST_F(TaskListRequestTest, TheAnswerComesOnceOnTheRequestsThreadAndLeavesTheCacheAlone) {
    cache.StartLoader();
    cache.StopLoader(true);
    const std::wstring projectId = W(project_);
    const CachedTask old{projectId, L"old", L"Old task", L""};
    cache.SetProjectTasks(projectId, {{L"old", old}});
    const CachedProject before = cache.GetProjects().at(projectId);

    const struct {
        const char* name;
        std::optional<FbFault> fault;
        bool connected;
        std::set<std::wstring> tasks;
        const char* failure;  // a part of the failure text; null: none
    } cases[] = {
        {"the tasks come", std::nullopt, true, {W(design_), W(build_)}, nullptr},
        {"the service fails task.list", FbFault::ServiceFails("task.list", "Tasks are resting."), true, {},
         "Tasks are resting."},
        {"HTTP 500", FbFault::HttpFails("task.list", 500), true, {}, "HTTP status 500"},
        {"the answer is lost once and asked again", FbFault::HangsUp("task.list"), true, {W(design_), W(build_)},
         nullptr},
        {"no data connection", std::nullopt, false, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.ClearFaults();
        if (c.fault)
            service.InjectFault(*c.fault);
        const std::size_t asked = service.RequestCount("task.list");
        ReadyLog ready;
        TaskListRequest request(c.connected ? connection_ : nullptr, projectId, ready.Callback());
        EXPECT_EQ(request.ProjectId(), projectId);
        EXPECT_EQ(request.Account(), c.connected ? L"acme" : L"");

        ASSERT_TRUE(ready.WaitForRun());
        EXPECT_NE(ready.Thread(), std::this_thread::get_id());
        EXPECT_EQ(ready.CountedThen(), 1) << "ready runs before the request's thread ends";
        std::optional<TaskListRequest::Answer> answer = request.TakeAnswer();
        ASSERT_TRUE(answer) << "the answer is there once ready ran";
        EXPECT_FALSE(request.TakeAnswer()) << "an answer is taken once";
        EXPECT_EQ(answer->projectId, projectId);
        EXPECT_EQ(answer->account, c.connected ? L"acme" : L"");
        EXPECT_EQ(Ids(answer->tasks), c.tasks);
        if (c.failure)
            EXPECT_THAT(platform::WideToUtf8(answer->failure), HasSubstr(c.failure));
        else
            EXPECT_EQ(answer->failure, L"");
        if (answer->tasks.count(W(design_))) {
            const CachedTask& design = answer->tasks.at(W(design_));
            EXPECT_EQ(design.name, L"Design");
            EXPECT_EQ(design.description, L"Pixels");
            EXPECT_EQ(design.projectId, projectId);
        }
        const bool askedAgain = c.fault && c.fault->kind == FbFault::Kind::Hangup;
        EXPECT_EQ(service.RequestCount("task.list") - asked, c.connected ? (askedAgain ? 2u : 1u) : 0u);

        EXPECT_EQ(TaskListRequest::RunningAfter(10s), 0);
        EXPECT_EQ(ready.Runs(), 1);
        const CachedProject after = cache.GetProjects().at(projectId);
        EXPECT_EQ(Ids(after.tasks), std::set<std::wstring>{L"old"});
        EXPECT_EQ(after.tasksStamp, before.tasksStamp);
    }
}

// A request that is no longer wanted, its answer held by the service: `ready` never runs, the
// object may go first, and the thread is counted until the answer has come and it ends.
TEST_F(TaskListRequestTest, ADroppedRequestNeverTellsAndIsCountedUntilItsThreadEnds) {
    const struct {
        const char* name;
        bool destroy;  // the object goes before the answer (else only Drop())
    } cases[] = {{"dropped", false}, {"destroyed", true}};
    int held = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gate_ = std::make_shared<Gate>();
        HoldTaskLists();
        ReadyLog ready;
        auto request = std::make_unique<TaskListRequest>(connection_, W(project_), ready.Callback());
        ASSERT_TRUE(gate_->Reached(1)) << "the request reached the service";
        ++held;
        EXPECT_FALSE(request->TakeAnswer()) << "no answer before the service gave one";
        if (c.destroy)
            request.reset();
        else
            request->Drop();
        EXPECT_EQ(TaskListRequest::RunningAfter(50ms), 1) << "its thread waits for the answer";

        gate_->Open();
        EXPECT_EQ(TaskListRequest::RunningAfter(10s), 0);
        EXPECT_EQ(ready.Runs(), 0);
        if (request) {
            // The answer came to the dropped request all the same; it just told nobody.
            EXPECT_EQ(Ids(request->Wait().tasks), (std::set<std::wstring>{W(design_), W(build_)}));
        }
    }
    EXPECT_EQ(service.RequestCount("task.list"), static_cast<std::size_t>(held));
}

// Drop() called while `ready` runs returns only after it: nothing of it runs afterwards.
TEST_F(TaskListRequestTest, DropWaitsForAReadyThatIsRunning) {
    std::atomic<bool> entered{false}, left{false};
    TaskListRequest request(connection_, W(project_), [&] {
        entered = true;
        std::this_thread::sleep_for(200ms);
        left = true;
    });
    const auto start = std::chrono::steady_clock::now();
    while (!entered && std::chrono::steady_clock::now() - start < 10s)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(entered);
    request.Drop();
    EXPECT_TRUE(left);
}

// Wait() holds the caller until the answer is there, as a Log's wait does.
TEST_F(TaskListRequestTest, WaitBlocksUntilTheAnswer) {
    HoldTaskLists();
    ReadyLog ready;
    TaskListRequest request(connection_, W(other_), ready.Callback());
    ASSERT_TRUE(gate_->Reached(1));
    EXPECT_FALSE(request.TakeAnswer()) << "no answer before the service gave one";
    std::atomic<bool> opened{false};
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        opened = true;
        gate_->Open();
    });
    const TaskListRequest::Answer answer = request.Wait();
    EXPECT_TRUE(opened) << "Wait() returned before the service answered";
    opener.join();
    EXPECT_EQ(Ids(answer.tasks), std::set<std::wstring>{W(check_)});
    EXPECT_EQ(answer.failure, L"");
    EXPECT_FALSE(request.TakeAnswer()) << "Wait() took the answer";
    ASSERT_TRUE(ready.WaitForRun());
    EXPECT_EQ(ready.Runs(), 1);
}

// As the timer windows will use them: the cache's loader reloads the clients and projects while
// two requests run, and the window's thread writes their answers into the cache and reads it
// meanwhile. Every list comes whole, and (under ThreadSanitizer) nothing races.
TEST_F(TaskListRequestTest, TwoRequestsBesideTheLoaderAndTheWindowsReadsAndWrites) {
    for (int i = 1; i <= 30; ++i)
        service.Add("acme", FbKind::Client, {{"organization", "Client " + std::to_string(i)}});
    const std::string fresh = service.Add("acme", FbKind::Project, {{"name", "Fresh"}});
    const std::string kept = service.Add("acme", FbKind::Task, {{"name", "Kept"}});
    service.SetProjectTasks("acme", fresh, {kept});
    testsupport::FbNetwork network;
    network.perRequest = 2ms;  // lets the threads' requests overlap
    service.SetNetwork(network);
    cache.StartLoader();
    cache.StopLoader(true);
    const std::wstring freshId = W(fresh);
    const std::set<std::wstring> freshTasks{W(kept)};
    ASSERT_EQ(Ids(cache.GetProjectTasks(freshId)), freshTasks);

    const std::map<std::wstring, std::set<std::wstring>> expected{{W(project_), {W(design_), W(build_)}},
                                                                   {W(other_), {W(check_)}}};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        cache.Invalidate();
        std::mutex mutex;
        std::condition_variable told;
        int readies = 0;
        const auto ready = [&] {
            std::lock_guard lock(mutex);
            ++readies;
            told.notify_all();
        };
        cache.StartLoader();
        std::vector<std::unique_ptr<TaskListRequest>> requests;
        for (const auto& [projectId, tasks] : expected)
            requests.push_back(std::make_unique<TaskListRequest>(connection_, projectId, ready));

        std::set<std::wstring> written;
        int reads = 0;
        const auto start = std::chrono::steady_clock::now();
        while ((written.size() < requests.size() || cache.IsLoaderRunning()) &&
               std::chrono::steady_clock::now() - start < 20s) {
            {
                std::unique_lock lock(mutex);
                told.wait_for(lock, 1ms);
            }
            for (const auto& request : requests) {
                if (std::optional<TaskListRequest::Answer> answer = request->TakeAnswer()) {
                    EXPECT_EQ(answer->failure, L"");
                    EXPECT_EQ(answer->account, L"acme");
                    EXPECT_EQ(Ids(answer->tasks), expected.at(answer->projectId));
                    cache.SetProjectTasks(answer->projectId, answer->tasks);
                    written.insert(answer->projectId);
                }
            }
            const CachedProjects projects = cache.GetProjects();
            EXPECT_TRUE(projects.empty() || projects.size() == 3u) << projects.size();
            // The fresh project's tasks come from the cache, or once the reload has made them
            // stale, from FreshBooks on this thread: the same ones either way.
            EXPECT_EQ(Ids(cache.GetProjectTasks(freshId)), freshTasks);
            cache.GetClients();
            cache.GetStatusText();
            ++reads;
        }
        EXPECT_EQ(written.size(), requests.size());
        cache.StopLoader(true);
        EXPECT_EQ(cache.GetStatusText(), L"Projects loaded.");
        EXPECT_EQ(cache.GetClients().size(), 30u);
        // A reload that came after an answer was written dropped it with the old list: each
        // project holds its answer or nothing, never another project's tasks.
        for (const auto& [projectId, tasks] : expected) {
            const CachedTasks cached = cache.GetProjects().at(projectId).tasks;
            EXPECT_TRUE(cached.empty() || Ids(cached) == tasks);
        }
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(readies, 2);
        }
        EXPECT_GT(reads, 0);
        requests.clear();
        EXPECT_EQ(TaskListRequest::RunningAfter(10s), 0);
    }
}

}  // namespace
