#pragma once
// The program's run-time libraries: the local store (libstowkeeper.so), the FreshBooks connector
// (libtallyport.so) and the Blinksale connector (libbillport.so). Each is loaded on first use
// from the program's own folder by absolute path, and every entry point is fetched by ordinal.
// A library that cannot be loaded ends the program with exit code 2 after the box
// "Required file <path> was not found!". A missing entry point leaves its wrapper inert: it
// returns the wrapper's fallback without calling anything.
//
// UnloadLibraries() unloads them, in the order tallyport, billport, stowkeeper, once every
// connection, stream and object made by them is gone; after it nothing is loaded again.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/owning_holder.h"
#include "app/connector_exports.h"
#include "platform/shared_library.h"
#include "store/api/stowkeeper_exports.h"

namespace quillmere::ledgerWeave {
class DataStream;
}

namespace binding_detail {
// Shows the box and ends the process with exit code 2.
[[noreturn]] void EndForMissingLibrary(const std::filesystem::path& path);
// True once UnloadLibraries() has run.
bool LibrariesReleased();
// The folder for a library file name: `folder` + name when the folder is an absolute path,
// else the bare name (which the loader refuses as not absolute).
std::filesystem::path LibraryIn(const std::wstring& folder, const char* fileName);
}  // namespace binding_detail

// Loads one library on first use and unloads it when destroyed.
template <class T>
class CDllManager {
public:
    CDllManager() = default;
    CDllManager(const CDllManager&) = delete;
    CDllManager& operator=(const CDllManager&) = delete;
    virtual ~CDllManager() { Unload(); }

    // The process-wide binding's holder, and the binding itself, made (not loaded) on first use.
    static OwningHolder<T>& Holder() {
        static OwningHolder<T> holder;
        return holder;
    }
    static T& GetInstance() {
        OwningHolder<T>& holder = Holder();
        if (!holder.Get())
            holder.Set(new T);
        return *holder.Get();
    }

    // The loaded library; loads it first when needed. A library that cannot be loaded ends the
    // program (the first time); null only after the libraries were released.
    platform::SharedLibrary* Load() {
        std::filesystem::path missing;
        {
            std::lock_guard lock(mutex_);
            if (library_ || binding_detail::LibrariesReleased())
                return library_.get();
            const std::filesystem::path path = GetDllPath();
            try {
                library_ = std::make_unique<platform::SharedLibrary>(path);
            } catch (...) {
                if (reportMissing_) {
                    reportMissing_ = false;
                    missing = path;
                }
            }
            if (missing.empty())
                return library_.get();
        }
        // Not under the lock: ending the program destroys the bindings, which take it.
        binding_detail::EndForMissingLibrary(missing);
    }

    // Calls the library's "ReleaseAll_COMObjects" when it has one, then unloads it.
    void Unload() {
        std::lock_guard lock(mutex_);
        if (!library_)
            return;
        if (void* releaseAll = library_->Symbol(connector_exports::kReleaseAllSymbol))
            reinterpret_cast<connector_exports::ReleaseAllFn>(releaseAll)();
        library_.reset();
    }

    bool IsLoaded() const {
        std::lock_guard lock(mutex_);
        return library_ != nullptr;
    }

    virtual std::filesystem::path GetDllPath() const = 0;

protected:
    // The entry point of an ordinal as a function pointer type; null when the library has none.
    template <class FnPtr>
    FnPtr Entry(unsigned ordinal) {
        platform::SharedLibrary* library = Load();
        return library ? reinterpret_cast<FnPtr>(library->Ordinal(ordinal)) : nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::unique_ptr<platform::SharedLibrary> library_;
    static inline bool reportMissing_ = true;
};

class StowkeeperMap;
class StowkeeperList;

class StowkeeperDLL : public CDllManager<StowkeeperDLL> {
public:
    // `path`: the library to bind; empty for libstowkeeper.so in the program's folder.
    explicit StowkeeperDLL(std::filesystem::path path = {}) : path_(std::move(path)) {}
    ~StowkeeperDLL() override = default;

    std::filesystem::path GetDllPath() const override;

    quillmere::ledgerWeave::DataStream* GetFreshbooksStream(const std::wstring& account, const std::wstring& user);
    long GetAccountId(const std::wstring& provider, const std::wstring& account);
    long RememberLogin(long accountId, long loginId, const std::wstring& provider, const std::wstring& account,
                       const std::wstring& user, const std::wstring& password, const std::wstring& loginName,
                       bool storeUser, bool storePassword, bool autoLogin);
    void GetAllAccounts(const std::wstring& provider, StowkeeperMap* out);
    void FreeMap(stowkeeper::TextMap* map);
    void GetAllAccountLogins(long accountId, StowkeeperMap* out);
    void GetAccountLoginInfo(long loginId, std::wstring& provider, std::wstring& account, std::wstring& user,
                             std::wstring& password, std::wstring& loginName, bool& storeUser, bool& storePassword,
                             bool& autoLogin);
    // Catches and reports its own failures (tag "GetNewSyncID"); 0 after a failure.
    long GetNewSyncID(bool upload);
    // What the run stamped its rows for: 0 a download, 1 an upload, -1 no such run (or a library
    // without the entry). Throws the library's failure.
    int GetSyncOperation(long syncId);
    int CheckDbVersion_HG();
    void InitProgram(const std::wstring& appName, const std::wstring& version, bool useHandOver);
    void DeleteAccount(long accountId);
    void GetAllGotoLinks(long accountId, StowkeeperMap* out);
    void GetGotoLinkInfo(long linkId, std::wstring& name, std::wstring& link);
    void DeleteGotoLink(long linkId);
    void AddGotoLinkInfo(long accountId, const std::wstring& name, const std::wstring& link);
    void EditGotoLinkInfo(long linkId, const std::wstring& name, const std::wstring& link);
    bool GetHourGlintOffline();
    void SetHourGlintOffline(bool offline);
    std::wstring GetHourGlintOfflineAccountName();
    std::wstring GetHourGlintOfflineAccountUser();
    void SetHourGlintOfflineAccount(const std::wstring& accountName, const std::wstring& user);
    // The identity of the database file (made on first use); throws the library's failure.
    std::wstring GetDatabaseIdentity();
    // The saves between these share one commit; both throw the library's failure.
    void BeginSaveBatch();
    void EndSaveBatch(bool commit);
    void GetActiveTimeCounters(long accountId, StowkeeperList* out);
    void GetTimeCounter(long id, long& projectId, long& taskId, long& clientId, std::wstring& notes,
                        double& originalStart, double& start, double& lastActive, int& state);
    long AddTimeCounter(long accountId, long projectId, long taskId, long clientId, const std::wstring& notes,
                        double originalStart, double start, double lastActive, int state);
    void UpdateTimeCounter(long id, long projectId, long taskId, long clientId, const std::wstring& notes,
                           double originalStart, double start, double lastActive, int state);
    void RemoveTimeCounter(long id);
    void FreeList(stowkeeper::IdList* list);
    // Releases the library's streams and gives its database up (it also happens at unload).
    void Shutdown();
    // Installs (or, with null, removes) the hook that answers the library's message boxes.
    void SetPromptHook(stowkeeper::PromptHook hook, void* context);

private:
    std::filesystem::path path_;
};

class TallyportDLL : public CDllManager<TallyportDLL> {
public:
    explicit TallyportDLL(std::filesystem::path path = {}) : path_(std::move(path)) {}
    ~TallyportDLL() override = default;

    std::filesystem::path GetDllPath() const override;

    quillmere::ledgerWeave::DataStream* GetFreshbooksStream(const std::wstring& account, const std::wstring& token);
    // `newestVersion` goes in and comes back as the connector leaves it (at most 29 characters).
    bool CheckForNewerVersion(const std::wstring& appName, const std::wstring& second, const std::wstring& version,
                              std::wstring& newestVersion, int flag);
    void InitProgram(const std::wstring& appName, const std::wstring& version);

private:
    std::filesystem::path path_;
};

class BillportDLL : public CDllManager<BillportDLL> {
public:
    explicit BillportDLL(std::filesystem::path path = {}) : path_(std::move(path)) {}
    ~BillportDLL() override = default;

    // libbillport.so in the InstallPath folder when that is an absolute path to an existing
    // folder, else in the program's folder.
    std::filesystem::path GetDllPath() const override;

    quillmere::ledgerWeave::DataStream* GetBlinksaleStream(const std::wstring& account, const std::wstring& user,
                                                           const std::wstring& password);

private:
    std::filesystem::path path_;
};

// A container that a local-store export fills; handed back to the library (FreeMap, FreeList)
// when it goes, since the library's code made its elements.
template <class Container, void (StowkeeperDLL::*Free)(Container*)>
class StowkeeperContainer {
public:
    explicit StowkeeperContainer(StowkeeperDLL& library = StowkeeperDLL::GetInstance()) : library_(library) {}
    ~StowkeeperContainer() { (library_.*Free)(&data_); }
    StowkeeperContainer(const StowkeeperContainer&) = delete;
    StowkeeperContainer& operator=(const StowkeeperContainer&) = delete;

    Container* Data() { return &data_; }
    const Container& Get() const { return data_; }

private:
    StowkeeperDLL& library_;
    Container data_;
};

// Id to name, as GetAllAccounts, GetAllAccountLogins and GetAllGotoLinks fill it.
class StowkeeperMap : public StowkeeperContainer<stowkeeper::TextMap, &StowkeeperDLL::FreeMap> {
    using StowkeeperContainer::StowkeeperContainer;
};
// Ids, as GetActiveTimeCounters fills them.
class StowkeeperList : public StowkeeperContainer<stowkeeper::IdList, &StowkeeperDLL::FreeList> {
    using StowkeeperContainer::StowkeeperContainer;
};

// Unloads tallyport, billport and stowkeeper, in this order. Run it after every connection,
// stream and object made by them is gone (the connection manager and the cache's loader first).
// Afterwards every wrapper acts as unbound.
void UnloadLibraries();
