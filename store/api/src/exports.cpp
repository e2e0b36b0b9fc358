// The library's entry points and their table by ordinal.
//
// Every entry but GetBlinksaleStream holds the export lock for its whole call (GetHourGlintOffline
// only when it has no kept answer). Texts passed in
// are copied into library strings first; texts passed out are copied into the caller's buffers
// only after the operation has returned (it has checked them against the buffer sizes).

#include <string>

#include "platform/shared_library.h"
#include "store/api/export_lock.h"
#include "store/api/offline_streams.h"
#include "store/api/out_text.h"
#include "store/api/prompt.h"
#include "store/api/store_facade.h"
#include "store/api/store_settings.h"
#include "store/api/stowkeeper_exports.h"
#include "store/db/session.h"

namespace stowkeeper {
namespace {

// The program's name and version as InitProgram gave them.
std::wstring g_programName;
std::wstring g_programVersion;

// The frame of an export: the store-wide lock for the whole call, and on the way out (also when
// a failure leaves) the shutdown at unload is armed once the database is in use. What an export
// does is never part of a save batch: the batch holds only the synchronisation's saves through
// the offline streams, so a saved timer written during a synchronisation commits on its own.
class Lock {
public:
    // Takes the lock on construction. Every entry creates one of these as its first statement, so
    // the whole body runs under it.
    explicit Lock(Threading::SyncObject& lock) : lock_(lock) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    // Runs before the members are destroyed, so arming happens while the lock is still held and
    // before outside_ ends. Because it is a destructor, it also runs when the export leaves by a
    // thrown std::wstring.
    ~Lock() { ArmShutdownAtUnload(); }

private:
    // Declared before outside_, so it is built first and destroyed last: the batch exclusion
    // starts and ends entirely inside the locked region.
    Threading::ScopedLock lock_;
    DatabaseSession::OutsideBatch outside_;
};

// Every entry reaches the store through this one shared instance, always under the export lock,
// apart from GetHourGlintOffline's kept-answer path.
StoreFacade& Facade() { return StoreFacade::GetInstance(); }

// The library has no message loop of its own: nothing to pre-translate, no idle work.
Bool PreTranslateMsg(void*) {
    // Takes the lock although it does nothing, so the frame still arms the shutdown at unload like
    // every other entry.
    Lock lock(ExportLock());
    return 0;
}

void ProcessDllIdle() { Lock lock(ExportLock()); }

// Takes no lock and touches no state. It always answers null, so a caller asking for this
// provider's stream gets none.
quillmere::ledgerWeave::DataStream* GetBlinksaleStream(const wchar_t*, const wchar_t*, const wchar_t*) {
    return nullptr;
}

long GetAccountId(const wchar_t* provider, const wchar_t* name) {
    Lock lock(ExportLock());
    // Both texts are copied before the facade runs. The second argument names the text in the
    // failure message if the pointer or text is refused.
    const std::wstring providerText = InText(provider, L"The provider");
    const std::wstring nameText = InText(name, L"The account name");
    return Facade().GetAccountId(providerText, nameText);
}

long RememberLogin(long accountId, long loginId, const wchar_t* provider, const wchar_t* account, const wchar_t* user,
                   const wchar_t* password, const wchar_t* loginName, Bool rememberUser, Bool rememberPassword,
                   Bool autoLogin) {
    Lock lock(ExportLock());
    const std::wstring providerText = InText(provider, L"The provider");
    const std::wstring accountText = InText(account, L"The account name");
    const std::wstring userText = InText(user, L"The user");
    const std::wstring passwordText = InText(password, L"The password");
    const std::wstring nameText = InText(loginName, L"The login name");
    // Each Bool is compared with zero, so any non-zero value such as 2 or -1 arrives as true.
    return Facade().RememberLogin(accountId, loginId, providerText, accountText, userText, passwordText, nameText,
                                  rememberUser != 0, rememberPassword != 0, autoLogin != 0);
}

void GetAllAccounts(const wchar_t* provider, TextMap* out) {
    Lock lock(ExportLock());
    // The map is filled by the library. Per the header, only absent keys are inserted, so entries
    // the caller put in beforehand keep their values.
    Facade().GetAllAccounts(InText(provider, L"The provider"), out);
}

void FreeMap(TextMap* map) {
    Lock lock(ExportLock());
    // A null map is ignored. Clearing here releases the nodes with the library's own allocator,
    // which is why the caller must not simply destroy a filled map.
    if (map)
        map->clear();
}

void GetAllAccountLogins(long accountId, TextMap* out) {
    Lock lock(ExportLock());
    Facade().GetAllAccountLogins(accountId, out);
}

void GetAccountLoginInfo(long loginId, wchar_t* provider, wchar_t* account, wchar_t* user, wchar_t* password,
                         wchar_t* loginName, bool* rememberUser, bool* rememberPassword, bool* autoLogin) {
    Lock lock(ExportLock());
    std::wstring providerText, accountText, userText, passwordText, nameText;
    // The three bools are written through the caller's pointers by the facade itself. The five
    // texts land in locals first, so a throw from the lookup leaves every caller buffer untouched.
    Facade().GetAccountLoginInfo(loginId, providerText, accountText, userText, passwordText, nameText, rememberUser,
                                 rememberPassword, autoLogin);
    // The copies run in order, so if one text is refused, the buffers before it are already
    // written and those after it are not.
    CopyOutText(providerText, provider);
    CopyOutText(accountText, account);
    CopyOutText(userText, user);
    CopyOutText(passwordText, password);
    CopyOutText(nameText, loginName);
}

void GetAllAutoLogins(TextMap* out) {
    Lock lock(ExportLock());
    Facade().GetAllAutoLogins(out);
}

int CheckDbVersion() {
    Lock lock(ExportLock());
    return Facade().CheckDbVersion();
}

long GetNewSyncID(Bool upload) {
    Lock lock(ExportLock());
    // Any non-zero value requests an upload id.
    return Facade().GetNewSyncID(upload != 0);
}

int CheckDbVersion_HG() {
    Lock lock(ExportLock());
    return Facade().CheckDbVersion_HG();
}

void InitProgram(const wchar_t* appName, const wchar_t* version, Bool useHandOver) {
    Lock lock(ExportLock());
    // The name is stored before the version is read. If the version text is refused, the old
    // version stays but the name is already replaced.
    g_programName = InText(appName, L"The program name");
    g_programVersion = InText(version, L"The program version");
    // The names are kept whatever useHandOver says; only the facade's hand-over work depends on
    // it.
    if (useHandOver)
        Facade().InitProgram();
}

void DeleteAccount(long accountId) {
    Lock lock(ExportLock());
    Facade().DeleteAccount(accountId);
}

void GetAllGotoLinks(long accountId, TextMap* out) {
    Lock lock(ExportLock());
    Facade().GetAllGotoLinks(accountId, out);
}

void GetGotoLinkInfo(long linkId, wchar_t* name, wchar_t* link) {
    Lock lock(ExportLock());
    std::wstring nameText, linkText;
    Facade().GetGotoLinkInfo(linkId, nameText, linkText);
    CopyOutText(nameText, name);
    CopyOutText(linkText, link);
}

void DeleteGotoLink(long linkId) {
    Lock lock(ExportLock());
    Facade().DeleteGotoLink(linkId);
}

void AddGotoLinkInfo(long accountId, const wchar_t* name, const wchar_t* link) {
    Lock lock(ExportLock());
    // Both texts are copied before anything is added, so a refused link text adds nothing at all.
    const std::wstring nameText = InText(name, L"The link name"), linkText = InText(link, L"The link");
    Facade().AddGotoLinkInfo(accountId, nameText, linkText);
}

void EditGotoLinkInfo(long linkId, const wchar_t* name, const wchar_t* link) {
    Lock lock(ExportLock());
    const std::wstring nameText = InText(name, L"The link name"), linkText = InText(link, L"The link");
    Facade().EditGotoLinkInfo(linkId, nameText, linkText);
}

Bool GetHourGlintOffline() {
    // Asked every second by each timer window: the kept answer does not wait while the program's
    // list loader reads a large offline copy under the lock (the windows would stop, and with
    // them every way to end the program).
    if (const auto kept = StoreSettings::GetInstance().KeptHourGlintOffline())
        return *kept ? 1 : 0;
    // Reached only when nothing is kept. This call then waits for the lock like any other entry.
    Lock lock(ExportLock());
    return Facade().GetHourGlintOffline();
}

void SetHourGlintOffline(Bool offline) {
    Lock lock(ExportLock());
    Facade().SetHourGlintOffline(offline);
}

void GetHourGlintOfflineAccountName(wchar_t* out) {
    Lock lock(ExportLock());
    // The facade's string is a temporary that lives until CopyOutText returns.
    CopyOutText(Facade().GetHourGlintOfflineAccountName(), out);
}

void GetDatabaseIdentity(wchar_t* out) {
    Lock lock(ExportLock());
    // The buffer must hold kMaxDatabaseIdentityLength characters plus the terminating zero.
    CopyOutText(Facade().GetDatabaseIdentity(), out);
}

int GetSyncOperation(long syncId) {
    Lock lock(ExportLock());
    // Passes the facade's answer through unchanged: per the header, 0 download, 1 upload, -1 no
    // such run.
    return Facade().GetSyncOperation(syncId);
}

void BeginSaveBatch() {
    Lock lock(ExportLock());
    // Batch control itself runs in the same frame as every other export, including its exclusion
    // from the batch.
    Facade().BeginSaveBatch();
}

void EndSaveBatch(Bool commit) {
    Lock lock(ExportLock());
    // Any non-zero value commits; zero rolls back.
    Facade().EndSaveBatch(commit != 0);
}

void GetHourGlintOfflineAccountUser(wchar_t* out) {
    Lock lock(ExportLock());
    CopyOutText(Facade().GetHourGlintOfflineAccountUser(), out);
}

void SetHourGlintOfflineAccount(const wchar_t* accountName, const wchar_t* user) {
    Lock lock(ExportLock());
    const std::wstring nameText = InText(accountName, L"The offline account name");
    const std::wstring userText = InText(user, L"The offline user");
    Facade().SetHourGlintOfflineAccount(nameText, userText);
}

void GetActiveTimeCounters(long accountId, IdList* out) {
    Lock lock(ExportLock());
    // The list holds memory of the library and must go back through FreeList before the caller
    // destroys it.
    Facade().GetActiveTimeCounters(accountId, out);
}

void GetTimeCounter(long id, long* projectId, long* taskId, long* clientId, wchar_t* notes, double* originalStart,
                    double* start, double* lastActive, short* status) {
    Lock lock(ExportLock());
    std::wstring notesText;
    // The numeric outs go straight to the facade's pointers. Only the notes pass through a local
    // and are copied out after the facade returns.
    Facade().GetTimeCounter(id, projectId, taskId, clientId, notesText, originalStart, start, lastActive, status);
    CopyOutText(notesText, notes);
}

long AddTimeCounter(long accountId, long projectId, long taskId, long clientId, const wchar_t* notes,
                    double originalStart, double start, double lastActive, short status) {
    Lock lock(ExportLock());
    // The notes copy is a temporary that lives until the facade call returns. Unlike
    // UpdateTimeCounter, the values go as separate arguments and the new id comes back.
    return Facade().AddTimeCounter(accountId, projectId, taskId, clientId, InText(notes, L"The notes"), originalStart,
                                   start, lastActive, status);
}

void UpdateTimeCounter(long id, long projectId, long taskId, long clientId, const wchar_t* notes,
                       double originalStart, double start, double lastActive, short status) {
    Lock lock(ExportLock());
    // The update gathers every column, id included, into one TimeCounterInfo before calling the
    // facade. The notes are copied in the same step as the other fields.
    TimeCounterInfo values;
    values.id = id;
    values.projectId = projectId;
    values.taskId = taskId;
    values.clientId = clientId;
    values.notes = InText(notes, L"The notes");
    values.originalStart = originalStart;
    values.start = start;
    values.lastActive = lastActive;
    values.status = status;
    Facade().UpdateTimeCounter(values);
}

void RemoveTimeCounter(long id) {
    Lock lock(ExportLock());
    Facade().RemoveTimeCounter(id);
}

void FreeList(IdList* list) {
    Lock lock(ExportLock());
    // A null list is ignored; clearing frees the nodes inside the library, as FreeMap does for
    // maps.
    if (list)
        list->clear();
}

void Shutdown() {
    Lock lock(ExportLock());
    // Runs under the lock, so no other export can be using the store while it is given up. The
    // next export's database access attaches again.
    ShutdownStore();
}

void SetPromptHookEntry(PromptHook hook, void* context) {
    Lock lock(ExportLock());
    // The hook is only called inside the export lock, so installing it under the same lock means
    // it never changes while an export is showing a prompt.
    SetPromptHook(hook, context);
}

// The entry of an ordinal, converted from exactly the function type the header names for it.
template <class Function>
void Put(void** table, Ordinal ordinal, Function entry) {
    // The explicit Function argument forces each address to convert to exactly the header's type,
    // so an entry whose signature differs from its declared type fails to compile.
    table[ordinal] = reinterpret_cast<void*>(entry);
}

struct EntryTable {
    // Zero-initialised: ordinal 0 and the unused ordinals 14 to 16 and 18 to 22 stay null, and so
    // does any entry left unset.
    void* entries[kOrdinalCount] = {};
    // Carries the count 47 and points at entries, so indices 1 to 46 are the ordinals themselves.
    HgOrdinalTable table{kOrdinalCount, entries};

    EntryTable() {
        Put<PreTranslateMsgFn>(entries, kPreTranslateMsg, &PreTranslateMsg);
        Put<ProcessDllIdleFn>(entries, kProcessDllIdle, &ProcessDllIdle);
        Put<GetBlinksaleStreamFn>(entries, kGetBlinksaleStream, &GetBlinksaleStream);
        // Stored as a plain pointer rather than through Put. With the stream-less build of
        // OfflineStreamEntry, this ordinal stays null.
        entries[kGetFreshbooksStream] = OfflineStreamEntry();
        Put<GetAccountIdFn>(entries, kGetAccountId, &GetAccountId);
        Put<RememberLoginFn>(entries, kRememberLogin, &RememberLogin);
        Put<GetAllAccountsFn>(entries, kGetAllAccounts, &GetAllAccounts);
        Put<FreeMapFn>(entries, kFreeMap, &FreeMap);
        Put<GetAllAccountLoginsFn>(entries, kGetAllAccountLogins, &GetAllAccountLogins);
        Put<GetAccountLoginInfoFn>(entries, kGetAccountLoginInfo, &GetAccountLoginInfo);
        Put<GetAllAutoLoginsFn>(entries, kGetAllAutoLogins, &GetAllAutoLogins);
        Put<CheckDbVersionFn>(entries, kCheckDbVersion, &CheckDbVersion);
        Put<GetNewSyncIDFn>(entries, kGetNewSyncID, &GetNewSyncID);
        // Shares CheckDbVersionFn because both version checks take nothing and return int.
        Put<CheckDbVersionFn>(entries, kCheckDbVersion_HG, &CheckDbVersion_HG);
        Put<InitProgramFn>(entries, kInitProgram, &InitProgram);
        Put<DeleteAccountFn>(entries, kDeleteAccount, &DeleteAccount);
        Put<GetAllGotoLinksFn>(entries, kGetAllGotoLinks, &GetAllGotoLinks);
        Put<GetGotoLinkInfoFn>(entries, kGetGotoLinkInfo, &GetGotoLinkInfo);
        Put<DeleteGotoLinkFn>(entries, kDeleteGotoLink, &DeleteGotoLink);
        Put<AddGotoLinkInfoFn>(entries, kAddGotoLinkInfo, &AddGotoLinkInfo);
        Put<EditGotoLinkInfoFn>(entries, kEditGotoLinkInfo, &EditGotoLinkInfo);
        Put<GetHourGlintOfflineFn>(entries, kGetHourGlintOffline, &GetHourGlintOffline);
        Put<SetHourGlintOfflineFn>(entries, kSetHourGlintOffline, &SetHourGlintOffline);
        Put<GetHourGlintOfflineAccountNameFn>(entries, kGetHourGlintOfflineAccountName,
                                              &GetHourGlintOfflineAccountName);
        Put<GetHourGlintOfflineAccountUserFn>(entries, kGetHourGlintOfflineAccountUser,
                                              &GetHourGlintOfflineAccountUser);
        Put<SetHourGlintOfflineAccountFn>(entries, kSetHourGlintOfflineAccount, &SetHourGlintOfflineAccount);
        Put<GetActiveTimeCountersFn>(entries, kGetActiveTimeCounters, &GetActiveTimeCounters);
        Put<GetTimeCounterFn>(entries, kGetTimeCounter, &GetTimeCounter);
        Put<AddTimeCounterFn>(entries, kAddTimeCounter, &AddTimeCounter);
        Put<UpdateTimeCounterFn>(entries, kUpdateTimeCounter, &UpdateTimeCounter);
        Put<RemoveTimeCounterFn>(entries, kRemoveTimeCounter, &RemoveTimeCounter);
        Put<FreeListFn>(entries, kFreeList, &FreeList);
        Put<ShutdownFn>(entries, kShutdown, &Shutdown);
        Put<SetPromptHookFn>(entries, kSetPromptHook, &SetPromptHookEntry);
        Put<GetDatabaseIdentityFn>(entries, kGetDatabaseIdentity, &GetDatabaseIdentity);
        Put<BeginSaveBatchFn>(entries, kBeginSaveBatch, &BeginSaveBatch);
        Put<EndSaveBatchFn>(entries, kEndSaveBatch, &EndSaveBatch);
        Put<GetSyncOperationFn>(entries, kGetSyncOperation, &GetSyncOperation);
    }
};

}  // namespace

}  // namespace stowkeeper

extern "C" HG_EXPORT const HgOrdinalTable* hg_ordinal_table(void) {
    // A function-local static: it is built once on the first call, even with concurrent callers,
    // and lives until unload. The returned pointer therefore stays valid for the whole time the
    // library is loaded.
    static const stowkeeper::EntryTable table;
    return &table.table;
}
