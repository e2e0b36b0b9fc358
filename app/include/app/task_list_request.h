#pragma once
// A project's task list asked of FreshBooks beside the windows. The request runs on a thread of
// its own through the data connection it was handed (which it holds until it is answered), and
// touches neither the cache nor any window: the caller takes the answer on its own thread and
// fills from it there. A request that is no longer wanted (its window asks for another project,
// closes, or the account changed) is dropped: once Drop() has returned, its `ready` never runs,
// and the answer it may still get goes nowhere. A request's thread is never waited for at the end
// of the program: RunningAfter tells whether one still runs inside the connector library, which
// must then stay loaded.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/connection_manager.h"
#include "app/data_cache.h"

class TaskListRequest {
public:
    struct Answer {
        std::wstring projectId;
        std::wstring account;  // the account of the data connection it went through
        CachedTasks tasks;
        std::wstring failure;  // the request's failure; empty when the rows came
    };

    // Starts the request for the project's tasks through `connection`. `ready` runs on the
    // request's thread once the answer is there, unless the request was dropped first; it only
    // tells (the answer is taken with TakeAnswer on the caller's thread).
    TaskListRequest(ConnectionEntry connection, std::wstring projectId, std::function<void()> ready);
    // Drops the request; its thread goes on alone until the connector answers.
    ~TaskListRequest();
    TaskListRequest(const TaskListRequest&) = delete;
    TaskListRequest& operator=(const TaskListRequest&) = delete;

    const std::wstring& ProjectId() const { return projectId_; }
    const std::wstring& Account() const { return account_; }
    // The answer once it is there, the first time it is asked for (nullopt otherwise).
    std::optional<Answer> TakeAnswer();
    // Blocks until the answer is there and gives it (a wait that holds the caller, as a Log's).
    Answer Wait();
    // `ready` does not run after this returns.
    void Drop();

    // How many requests' threads still run, after waiting up to `limit` for them to end.
    static int RunningAfter(std::chrono::milliseconds limit);

private:
    struct Shared;
    std::wstring projectId_;
    std::wstring account_;
    std::shared_ptr<Shared> shared_;
};
