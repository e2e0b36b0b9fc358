#pragma once
// The operations behind the library's exports. Every method runs inside the export lock (the
// export takes it) and, except GetNewSyncID, InitProgram and ReleaseDatabase, turns every
// failure into a thrown std::wstring (failure.h). Writers run in one transaction each.

#include <map>
#include <string>

#include "store/api/stowkeeper_exports.h"

namespace stowkeeper {

// One saved running timer as last written by UpdateTimeCounter.
struct TimeCounterInfo {
    long id = 0;
    long projectId = 0;
    long taskId = 0;
    long clientId = 0;
    std::wstring notes;
    double originalStart = 0.0;
    double start = 0.0;
    double lastActive = 0.0;
    short status = 0;
};

class StoreFacade {
public:
    // Made on first use; ends when the library is unloaded or the process ends.
    static StoreFacade& GetInstance();

    StoreFacade(const StoreFacade&) = delete;
    StoreFacade& operator=(const StoreFacade&) = delete;

    // Start-up and the database.
    void InitProgram();
    int CheckDbVersion();
    int CheckDbVersion_HG();
    void ReleaseDatabase();

    // Accounts and logins.
    long GetAccountId(const std::wstring& provider, const std::wstring& name);
    long RememberLogin(long accountId, long loginId, const std::wstring& provider, const std::wstring& account,
                       const std::wstring& user, const std::wstring& password, const std::wstring& loginName,
                       bool rememberUser, bool rememberPassword, bool autoLogin);
    void GetAllAccounts(const std::wstring& provider, TextMap* out);
    void GetAllAccountLogins(long accountId, TextMap* out);
    void GetAccountLoginInfo(long loginId, std::wstring& provider, std::wstring& account, std::wstring& user,
                             std::wstring& password, std::wstring& loginName, bool* rememberUser,
                             bool* rememberPassword, bool* autoLogin);
    void GetAllAutoLogins(TextMap* out);
    void DeleteAccount(long accountId);

    // Offline mode.
    Bool GetHourGlintOffline();
    void SetHourGlintOffline(Bool offline);
    std::wstring GetHourGlintOfflineAccountName();
    std::wstring GetDatabaseIdentity();
    void BeginSaveBatch();
    void EndSaveBatch(bool commit);
    std::wstring GetHourGlintOfflineAccountUser();
    void SetHourGlintOfflineAccount(const std::wstring& accountName, const std::wstring& user);

    // "Go to" links and synchronisation runs.
    void GetAllGotoLinks(long accountId, TextMap* out);
    void GetGotoLinkInfo(long linkId, std::wstring& name, std::wstring& link);
    void DeleteGotoLink(long linkId);
    void AddGotoLinkInfo(long accountId, const std::wstring& name, const std::wstring& link);
    void EditGotoLinkInfo(long linkId, const std::wstring& name, const std::wstring& link);
    long GetNewSyncID(bool upload);
    // The operation of the run (a FreshbooksSyncOperation); -1 when no run has the id.
    int GetSyncOperation(long syncId);

    // Saved running timers.
    void GetActiveTimeCounters(long accountId, IdList* out);
    void GetTimeCounter(long id, long* projectId, long* taskId, long* clientId, std::wstring& notes,
                        double* originalStart, double* start, double* lastActive, short* status);
    long AddTimeCounter(long accountId, long projectId, long taskId, long clientId, const std::wstring& notes,
                        double originalStart, double start, double lastActive, short status);
    void UpdateTimeCounter(const TimeCounterInfo& values);
    bool IsTimeCounterChanged(const TimeCounterInfo& values) const;
    void RemoveTimeCounter(long id);

private:
    StoreFacade();
    ~StoreFacade();

    int RunVersionCheck();

    std::map<long, TimeCounterInfo> timeCounters_;
};

// Releases the offline streams still registered, then gives the database up. Runs at unload
// before the facade and the database session end; a program may call it earlier (kShutdown).
void ShutdownStore();

// Makes ShutdownStore run when the library is unloaded or the process ends, before the objects
// it needs are gone. Every export calls it on its way out; cheap once armed.
void ArmShutdownAtUnload();

}  // namespace stowkeeper
