#include "app/task_list_request.h"

#include <thread>
#include <utility>

#include "app/catch_and_log.h"

namespace {

// The requests' threads that have not ended yet, process-wide. Never destroyed: the program does
// not wait for those threads at its end, and one may still count itself down while the program's
// static objects are destroyed.
struct Running {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

Running& running() {
    static Running* const state = new Running;
    return *state;
}

}  // namespace

// What the request's thread and its owner share; it outlives whichever of them ends first.
struct TaskListRequest::Shared {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Answer> answer;
    bool taken = false;
    std::function<void()> ready;  // emptied by Drop
};

TaskListRequest::TaskListRequest(ConnectionEntry connection, std::wstring projectId, std::function<void()> ready)
    : projectId_(std::move(projectId)), shared_(std::make_shared<Shared>()) {
    account_ = connection ? connection->GetAccount() : std::wstring();
    shared_->ready = std::move(ready);
    {
        std::lock_guard lock(running().mutex);
        ++running().count;
    }
    const auto uncount = [] {
        Running& state = running();
        std::lock_guard lock(state.mutex);
        --state.count;
        state.changed.notify_all();
    };
    try {
        std::thread([shared = shared_, connection = std::move(connection), projectId = projectId_,
                     account = account_, uncount]() mutable {
            Answer answer{projectId, account, {}, {}};
            try {
                answer.tasks = FreshbooksDataCache::RequestProjectTasks(connection, projectId);
            } catch (...) {
                answer.failure = CurrentExceptionMessage();
                if (answer.failure.empty())
                    answer.failure = L"The task list did not come.";
            }
            connection.reset();  // the connection is let go before the count drops
            {
                std::lock_guard lock(shared->mutex);
                shared->answer = std::move(answer);
                shared->answered.notify_all();
                if (shared->ready)
                    shared->ready();
            }
            uncount();
        }).detach();
    } catch (...) {
        uncount();
        throw;
    }
}

TaskListRequest::~TaskListRequest() { Drop(); }

std::optional<TaskListRequest::Answer> TaskListRequest::TakeAnswer() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->answer || shared_->taken)
        return std::nullopt;
    shared_->taken = true;
    return std::move(*shared_->answer);
}

TaskListRequest::Answer TaskListRequest::Wait() {
    std::unique_lock lock(shared_->mutex);
    shared_->answered.wait(lock, [this] { return shared_->answer.has_value(); });
    shared_->taken = true;
    return std::move(*shared_->answer);
}

void TaskListRequest::Drop() {
    std::function<void()> ready;
    {
        std::lock_guard lock(shared_->mutex);
        ready = std::exchange(shared_->ready, nullptr);
    }
    // Whatever the callable holds goes here, outside the lock.
}

int TaskListRequest::RunningAfter(std::chrono::milliseconds limit) {
    Running& state = running();
    std::unique_lock lock(state.mutex);
    state.changed.wait_for(lock, limit, [&] { return state.count == 0; });
    return state.count;
}
