#pragma once
// The client, project and task lists of the current data connection, shared by every timer
// window. A loader thread fills the client and project lists in the background; a project's task
// list is loaded when it is asked for and older than the freshness limit. Timer windows watch the
// stamp texts to know when to fill their lists again.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/connection_manager.h"
#include "platform/threading.h"

struct CachedClient {
    std::wstring clientId;
    std::wstring displayName;
};

struct CachedTask {
    std::wstring projectId;
    std::wstring taskId;
    std::wstring name;
    std::wstring description;
};

using CachedTasks = std::map<std::wstring, CachedTask>;

struct CachedProject {
    std::wstring projectId;
    std::wstring clientId;
    std::wstring name;
    std::wstring description;
    double tasksStamp = 0.0;  // OLE date; 0 until the tasks were loaded
    std::wstring tasksStampText;
    CachedTasks tasks;
};

using CachedClients = std::map<std::wstring, CachedClient>;
using CachedProjects = std::map<std::wstring, CachedProject>;

class FreshbooksDataCache {
public:
    // The current local time as an OLE date.
    using Clock = std::function<double()>;

    // The process-wide cache, on the process-wide connection manager and the system clock.
    static FreshbooksDataCache& GetInstance();

    // A cache on another manager and clock, for tests.
    FreshbooksDataCache(ConnectionManager& manager, Clock clock);
    // Waits for a running loader.
    ~FreshbooksDataCache();
    FreshbooksDataCache(const FreshbooksDataCache&) = delete;
    FreshbooksDataCache& operator=(const FreshbooksDataCache&) = delete;

    CachedClients GetClients() const;
    CachedProjects GetProjects() const;
    // The project's tasks, loaded first when they are not fresh; "-1" gives the (empty) tasks
    // without a project. Throws "Project not found!" for a project the cache does not hold.
    CachedTasks GetProjectTasks(const std::wstring& projectId);
    void SetProjectTasks(const std::wstring& projectId, const CachedTasks& tasks);
    std::wstring GetProjectsStamp() const;
    std::wstring GetClientsStamp() const;

    // Reload a list from the data connection; a load without a data connection empties the
    // list. A failure of the data stream leaves the list as it was and reaches the caller.
    void LoadClients();
    void LoadProjects();
    void LoadProjectTasks(const std::wstring& projectId);
    // The project's tasks as the connection gives them, the cache untouched: safe on any thread
    // (TaskListRequest asks so beside the windows). Throws the connection's failure.
    static CachedTasks RequestProjectTasks(const ConnectionEntry& connection, const std::wstring& projectId);

    bool AreClientsFresh() const;
    bool AreProjectsFresh() const;
    // Whether GetProjectTasks answers from the cache, without asking FreshBooks: for "-1", for a
    // project the cache does not hold (it throws at once), and for one whose tasks are fresh.
    bool AreTasksFresh(const std::wstring& projectId) const;
    // The client id of a project the cache holds (empty when it has none); nullopt for a project
    // it does not hold.
    std::optional<std::wstring> GetProjectClient(const std::wstring& projectId) const;
    // A stamp is fresh for five whole minutes; 1900-01-01 and the zero date never are.
    bool IsFresh(double stamp) const;
    // Makes both lists stale, so that the next loader run reloads them.
    void Invalidate();

    std::wstring GetStatusText() const;
    void SetStatusText(const std::wstring& text);
    // True for the loader's progress texts ("Reading Clients...", "Projects loaded." ...), false
    // for its failures.
    static bool IsProgressText(const std::wstring& text);

    // Starts the loader thread unless one is running.
    void StartLoader();
    // Waits for the loader: to its end when `wait` is set, else at most 100 ms (a loader still
    // running then is asked to stop after its current step and is waited for by the next
    // StopLoader(true)).
    void StopLoader(bool wait);
    // Waits at most `limit` for the loader to end; a loader still running then is asked to stop
    // after its current step. True when no loader runs any more.
    bool StopLoaderWithin(std::chrono::milliseconds limit);
    bool IsLoaderRunning() const;

private:
    void LoaderBody();
    // Runs one loader step; a failure goes to the failure log and is added to `errors`, which
    // then becomes the status text.
    void LoaderStep(const wchar_t* reading, const wchar_t* loaded, bool (FreshbooksDataCache::*fresh)() const,
                    bool listEmpty, void (FreshbooksDataCache::*load)(), std::wstring& errors);
    std::wstring StampText(double stamp) const;

    ConnectionManager& manager_;
    Clock clock_;
    mutable Threading::CriticalSection lock_;

    CachedClients clients_;
    CachedProjects projects_;
    CachedTasks tasksWithoutProject_;
    double projectsStamp_ = 0.0;
    double clientsStamp_ = 0.0;
    std::wstring statusText_;
    std::wstring projectsStampText_;
    std::wstring clientsStampText_;

    mutable std::mutex loaderMutex_;
    std::condition_variable loaderDone_;
    std::thread loader_;
    bool loaderRunning_ = false;
    bool stopRequested_ = false;
};

namespace ConnectToFreshBooks {
// Opens a FreshBooks connection the way the user set it up: the setup wizard when no FreshBooks
// account is stored, the auto-login account when auto-login is on, else the "Connect to
// FreshBooks" dialog. True when a FreshBooks connection is open afterwards. Never throws.
bool Connect(ConnectionManager& manager);
bool Connect();
}  // namespace ConnectToFreshBooks

// The program's ordered teardown, run before static destruction: stops the list loader (waiting
// for it), closes every connection, then unloads the libraries.
void ShutDownCore();
