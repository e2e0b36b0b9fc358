/*
 * Keeps an in-memory copy of clients, projects and per-project tasks fetched over the data
 * connection, each list with an OLE-date stamp and that stamp's text form, and fills the client
 * and project lists on a background loader thread. Readers take lock_ and get copies; the load
 * methods fetch without the lock and swap the new map in under it, then restamp it from clock_.
 * IsFresh decides from a stamp whether a list is reloaded, and Invalidate makes the next loader
 * pass refetch clients and projects. The loader thread is started, stopped and joined under
 * loaderMutex_, which is separate from lock_, and ShutDownCore stops it before connections and
 * libraries are closed.
 */
#include "app/data_cache.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/account_dialogs.h"
#include "app/catch_and_log.h"
#include "app/connection_manager.h"
#include "app/file_log.h"
#include "app/library_binding.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/oledate.h"
#include "platform/qt/held_input.h"

using Threading::ScopedLock;
namespace lw = quillmere::ledgerWeave;

namespace {

constexpr double kStaleStamp = 2.0;  // 1900-01-01 00:00:00
// Largest rounded age, in minutes, at which IsFresh still calls a stamp fresh.
constexpr long kFreshMinutes = 5;

// Project id that selects tasksWithoutProject_; GetProjectTasks and AreTasksFresh never look it up
// in projects_.
const std::wstring kNoProject = L"-1";
// Thrown as a std::wstring by the task methods when a project id is not a key of projects_.
const std::wstring kProjectNotFound = L"Project not found!";

}  // namespace

FreshbooksDataCache& FreshbooksDataCache::GetInstance() {
    // Built on first use from the shared ConnectionManager and a clock that reads the local
    // current time; every stamp the cache stores comes from this clock.
    static FreshbooksDataCache cache(ConnectionManager::GetInstance(), [] { return platform::OleDateNowLocal(); });
    return cache;
}

FreshbooksDataCache::FreshbooksDataCache(ConnectionManager& manager, Clock clock)
    : manager_(manager), clock_(std::move(clock)) {
    // Starts clients and projects stale, so the first loader pass fetches both lists.
    Invalidate();
}

// Blocks until a running loader pass ends, so the thread does not outlive the object it runs on.
FreshbooksDataCache::~FreshbooksDataCache() { StopLoader(true); }

// Returns an empty text when the stamp cannot be turned into a calendar time; the time part is
// joined with hyphens, not colons.
std::wstring FreshbooksDataCache::StampText(double stamp) const {
    platform::CalendarTime time{};
    if (!platform::CalendarFromOleDate(stamp, time))
        return {};
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d-%02d-%02d %02d-%02d-%02d", time.year, time.month, time.day, time.hour, time.minute,
                  time.second);
    return text;
}

CachedClients FreshbooksDataCache::GetClients() const {
    ScopedLock lock(lock_);
    return clients_;
}

CachedProjects FreshbooksDataCache::GetProjects() const {
    ScopedLock lock(lock_);
    return projects_;
}

CachedTasks FreshbooksDataCache::GetProjectTasks(const std::wstring& projectId) {
    ScopedLock lock(lock_);
    // The no-project list is returned as it is, never checked for freshness or reloaded.
    if (projectId == kNoProject)
        return tasksWithoutProject_;
    auto found = projects_.find(projectId);
    if (found == projects_.end())
        throw kProjectNotFound;
    // A stale task list is fetched while lock_ is still held, so other readers of the cache wait
    // for the request to finish.
    if (!IsFresh(found->second.tasksStamp)) {
        LoadProjectTasks(projectId);
        // The project is looked up again after the load instead of reusing the iterator found
        // before it.
        found = projects_.find(projectId);
        if (found == projects_.end())
            throw kProjectNotFound;
    }
    return found->second.tasks;
}

void FreshbooksDataCache::SetProjectTasks(const std::wstring& projectId, const CachedTasks& tasks) {
    ScopedLock lock(lock_);
    const auto found = projects_.find(projectId);
    if (found == projects_.end())
        throw kProjectNotFound;
    found->second.tasks = tasks;
    // The stamp is taken when the tasks are stored, so IsFresh counts their age from the end of
    // the request, not its start.
    found->second.tasksStamp = clock_();
    found->second.tasksStampText = StampText(found->second.tasksStamp);
}

std::wstring FreshbooksDataCache::GetProjectsStamp() const {
    ScopedLock lock(lock_);
    return projectsStampText_;
}

std::wstring FreshbooksDataCache::GetClientsStamp() const {
    ScopedLock lock(lock_);
    return clientsStampText_;
}

void FreshbooksDataCache::LoadClients() {
    HG_TRACE_CALL();
    CachedClients loaded;
    // With no data connection, or an empty entry, the empty map still replaces clients_ and gets a
    // fresh stamp.
    if (manager_.HasDataConnection()) {
        if (const ConnectionEntry entry = manager_.GetDataConnection(false)) {
            auto clients = entry->GetConnection()->Create<lw::FreshbooksClients>();
            lw::FreshbooksParams params;
            clients->Load(&params);
            for (int i = 0; i < clients->GetCount(); ++i) {
                const std::wstring id = clients->GetClientId(i);
                loaded.emplace(id, CachedClient{id, clients->GetDisplayName(i)});
            }
        }
    }
    // Only the swap and restamp run under lock_; the request above runs unlocked, so readers are
    // not held up by it.
    ScopedLock lock(lock_);
    clients_ = std::move(loaded);
    clientsStamp_ = clock_();
    clientsStampText_ = StampText(clientsStamp_);
}

void FreshbooksDataCache::LoadProjects() {
    HG_TRACE_CALL();
    CachedProjects loaded;
    if (manager_.HasDataConnection()) {
        if (const ConnectionEntry entry = manager_.GetDataConnection(false)) {
            auto projects = entry->GetConnection()->Create<lw::FreshbooksProjects>();
            lw::FreshbooksParams params;
            projects->Load(&params);
            for (int i = 0; i < projects->GetCount(); ++i) {
                CachedProject project;
                project.projectId = projects->GetProjectId(i);
                project.clientId = projects->GetClientId(i);
                project.name = projects->GetName(i);
                project.description = projects->GetDescription(i);
                loaded.emplace(project.projectId, std::move(project));
            }
        }
    }
    // As in LoadClients, a failed connection check leaves projects_ empty but freshly stamped.
    ScopedLock lock(lock_);
    projects_ = std::move(loaded);
    projectsStamp_ = clock_();
    projectsStampText_ = StampText(projectsStamp_);
}

CachedTasks FreshbooksDataCache::RequestProjectTasks(const ConnectionEntry& connection, const std::wstring& projectId) {
    HG_TRACE_CALL();
    CachedTasks loaded;
    // An empty connection entry yields an empty map without a request.
    if (!connection)
        return loaded;
    auto tasks = connection->GetConnection()->Create<lw::FreshbooksTasks>();
    lw::FreshbooksParams params;
    // The request is filtered by projectId, and every task is stored with that same id as its
    // project.
    params.SetProjectId(projectId);
    tasks->Load(&params);
    for (int i = 0; i < tasks->GetCount(); ++i) {
        const std::wstring id = tasks->GetTaskId(i);
        loaded.emplace(id, CachedTask{projectId, id, tasks->GetName(i), tasks->GetDescription(i)});
    }
    return loaded;
}

void FreshbooksDataCache::LoadProjectTasks(const std::wstring& projectId) {
    HG_TRACE_CALL();
    CachedTasks loaded;
    if (manager_.HasDataConnection())
        loaded = RequestProjectTasks(manager_.GetDataConnection(false), projectId);
    // SetProjectTasks throws kProjectNotFound for an unknown id, but only after the request has
    // already been made.
    SetProjectTasks(projectId, loaded);
}

bool FreshbooksDataCache::IsFresh(double stamp) const {
    // A zero stamp and kStaleStamp are always stale, whatever the clock says.
    if (stamp == 0.0 || stamp == kStaleStamp)
        return false;
    const double age = clock_() - stamp;
    const double halfSecond = 0.5 / 86400.0;
    // age is in days; adding half a second away from zero before truncating the minute count makes
    // it roll over half a second early. An age of 5 min 59.6 s becomes 360.1 s, 6 minutes, and is
    // stale; 5 min 20 s gives 5 and is fresh. A stamp later than clock_ gives a negative count and
    // reads as fresh.
    const long minutes = static_cast<long>(std::trunc((age + (age < 0 ? -halfSecond : halfSecond)) * 1440.0));
    return minutes <= kFreshMinutes;
}

bool FreshbooksDataCache::AreClientsFresh() const {
    ScopedLock lock(lock_);
    return IsFresh(clientsStamp_);
}

bool FreshbooksDataCache::AreProjectsFresh() const {
    ScopedLock lock(lock_);
    return IsFresh(projectsStamp_);
}

bool FreshbooksDataCache::AreTasksFresh(const std::wstring& projectId) const {
    ScopedLock lock(lock_);
    if (projectId == kNoProject)
        return true;
    const auto found = projects_.find(projectId);
    // True for an unknown project as well, so only a known project with a stale task stamp reads
    // as stale.
    return found == projects_.end() || IsFresh(found->second.tasksStamp);
}

std::optional<std::wstring> FreshbooksDataCache::GetProjectClient(const std::wstring& projectId) const {
    ScopedLock lock(lock_);
    const auto found = projects_.find(projectId);
    if (found == projects_.end())
        return std::nullopt;
    return found->second.clientId;
}

void FreshbooksDataCache::Invalidate() {
    ScopedLock lock(lock_);
    // Only the client and project stamps are reset; task stamps and the lists themselves are kept.
    projectsStamp_ = kStaleStamp;
    clientsStamp_ = kStaleStamp;
}

std::wstring FreshbooksDataCache::GetStatusText() const {
    ScopedLock lock(lock_);
    return statusText_;
}

void FreshbooksDataCache::SetStatusText(const std::wstring& text) {
    ScopedLock lock(lock_);
    statusText_ = text;
}

namespace {
const wchar_t* const kReadingClients = L"Reading Clients...";
const wchar_t* const kClientsLoaded = L"Clients loaded.";
const wchar_t* const kReadingProjects = L"Reading Projects...";
const wchar_t* const kProjectsLoaded = L"Projects loaded.";
}  // namespace

// Tells the loader's fixed progress texts apart from an error message, which the same status text
// can also hold.
bool FreshbooksDataCache::IsProgressText(const std::wstring& text) {
    for (const wchar_t* progress : {kReadingClients, kClientsLoaded, kReadingProjects, kProjectsLoaded})
        if (text == progress)
            return true;
    return false;
}

void FreshbooksDataCache::LoaderStep(const wchar_t* reading, const wchar_t* loaded,
                                     bool (FreshbooksDataCache::*fresh)() const, bool listEmpty,
                                     void (FreshbooksDataCache::*load)(), std::wstring& errors) {
    // A non-empty list that is still fresh is skipped; an empty list is loaded whatever its stamp
    // says.
    if (!listEmpty && (this->*fresh)())
        return;
    try {
        SetStatusText(reading);
        (this->*load)();
        SetStatusText(loaded);
    } catch (...) {
        // Reported in the status text and the failure log; the loader shows no box.
        const std::wstring message = CurrentExceptionMessage();
        // The message goes to the failure log and is appended to errors, with a newline between
        // failures.
        file_log(GetFailureLogPath()).Write(message);
        errors += (errors.empty() ? L"" : L"\n") + message;
    }
    // When any step so far has failed, the status shows the collected errors in place of the
    // loaded text.
    if (!errors.empty())
        SetStatusText(errors);
}

void FreshbooksDataCache::LoaderBody() {
    auto stopping = [this] {
        std::lock_guard lock(loaderMutex_);
        return stopRequested_;
    };
    std::wstring errors;
    SetStatusText(L"");
    bool noClients = false;
    {
        ScopedLock lock(lock_);
        // Emptiness is read under lock_, and the lock is dropped before LoaderStep, whose load
        // methods take lock_ themselves.
        noClients = clients_.empty();
    }
    LoaderStep(kReadingClients, kClientsLoaded, &FreshbooksDataCache::AreClientsFresh, noClients,
               &FreshbooksDataCache::LoadClients, errors);
    // A stop request is only seen between the two steps; a load already running is not cut short.
    if (!stopping()) {
        bool noProjects = false;
        {
            ScopedLock lock(lock_);
            noProjects = projects_.empty();
        }
        LoaderStep(kReadingProjects, kProjectsLoaded, &FreshbooksDataCache::AreProjectsFresh, noProjects,
                   &FreshbooksDataCache::LoadProjects, errors);
    }
    // A later step's success does not hide an earlier failure: the run ends with the failures.
    if (!errors.empty())
        SetStatusText(errors);
    std::lock_guard lock(loaderMutex_);
    // Cleared and signalled under loaderMutex_, matching the predicate waits in StartLoader and
    // the stop methods.
    loaderRunning_ = false;
    loaderDone_.notify_all();
}

void FreshbooksDataCache::StartLoader() {
    std::unique_lock lock(loaderMutex_);
    // While a pass is running, wait up to 10 ms for it to end; if it does not, return without
    // starting another, so at most one loader thread runs.
    if (loaderRunning_ && !loaderDone_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !loaderRunning_; }))
        return;
    if (loader_.joinable()) {
        // The finished thread is joined with loaderMutex_ released, because the thread's last step
        // locks that mutex.
        lock.unlock();
        loader_.join();
        lock.lock();
    }
    loaderRunning_ = true;
    // Cleared so that a stop requested of an earlier pass does not end this one.
    stopRequested_ = false;
    loader_ = std::thread([this] { LoaderBody(); });
}

void FreshbooksDataCache::StopLoader(bool wait) {
    std::unique_lock lock(loaderMutex_);
    if (!loader_.joinable())
        return;
    if (!wait) {
        // Without wait, the pass gets 100 ms; if it is still running, a stop is requested and the
        // thread is left for a later StartLoader or stop call to join.
        if (!loaderDone_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !loaderRunning_; })) {
            stopRequested_ = true;
            return;
        }
    }
    // With wait, the join blocks until the current pass ends; stopRequested_ is not set on this
    // path.
    lock.unlock();
    loader_.join();
}

// Returns true when there is no thread, or when the pass ends within limit and is joined; on
// timeout it sets stopRequested_ and returns false, leaving the thread unjoined.
bool FreshbooksDataCache::StopLoaderWithin(std::chrono::milliseconds limit) {
    std::unique_lock lock(loaderMutex_);
    if (!loader_.joinable())
        return true;
    if (!loaderDone_.wait_for(lock, limit, [this] { return !loaderRunning_; })) {
        stopRequested_ = true;
        return false;
    }
    lock.unlock();
    loader_.join();
    return true;
}

bool FreshbooksDataCache::IsLoaderRunning() const {
    std::lock_guard lock(loaderMutex_);
    return loaderRunning_;
}

namespace ConnectToFreshBooks {

bool Connect(ConnectionManager& manager) {
    bool connected = false;
    CatchAndLog(L"ConnectToFreshBooks::Connect", [&] {
        StowkeeperMap accounts(manager.GetStore());
        manager.GetStore().GetAllAccounts(L"freshbooks", &accounts);
        // With no stored FreshBooks account, the setup wizard runs instead of a login.
        if (accounts.Get().empty()) {
            manager.GetDialogs().RunSetupAccountWizard(nullptr);
        } else {
            bool autoLoginMade = false;
            if (GetTimerAutoLoginToFreshBooks()) {
                // autoLoginMade is only set after ConnectStoredLogin returns, so when that call
                // throws inside this inner CatchAndLog, the predefined connect dialog runs
                // instead.
                CatchAndLog(L"AutoLogin", [&] {
                    const std::wstring accountName = GetTimerAutoLoginAccountName();
                    if (!accountName.empty()) {
                        platform::DropHeldInputAfter([&] { manager.ConnectStoredLogin(accountName); });
                        autoLoginMade = true;
                    }
                });
            }
            if (!autoLoginMade)
                manager.GetDialogs().ConnectPredefined(nullptr);
        }
        // Reports whether an online connection exists afterwards, whichever path ran; connected
        // stays false unless the body reaches this line.
        connected = manager.HasOnlineConnection();
    });
    return connected;
}

bool Connect() { return Connect(ConnectionManager::GetInstance()); }

}  // namespace ConnectToFreshBooks

namespace {

void CloseConnectionsAndUnload() {
    ConnectionManager::GetInstance().DisconnectAll();
    UnloadLibraries();
}

}  // namespace

void ShutDownCore() {
    // The loader is stopped and joined first, because it uses the manager's data connection, which
    // CloseConnectionsAndUnload then closes.
    FreshbooksDataCache::GetInstance().StopLoader(true);
    CloseConnectionsAndUnload();
}
