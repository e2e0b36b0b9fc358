/*
 * Binds the exported functions of three shared libraries, one local store and two connectors, to
 * wrapper methods. Each method looks its export up by name through Entry and, when the export is
 * absent, returns a neutral value (null, 0, -1, false or an empty text) or does nothing;
 * GetDatabaseIdentity throws instead. Texts that a library writes back are read through OutText
 * buffers sized from that library's length limits. Library paths come from path_ when it is set
 * and otherwise from the module folder, and UnloadLibraries marks the bindings released and then
 * unloads each one.
 */
#include "app/library_binding.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <system_error>
#include <vector>

#include "app/catch_and_log.h"
#include "app/module_folder.h"
#include "app/settings.h"
#include "platform/paths.h"
#include "platform/qt/message_box.h"
#include "platform/text.h"

namespace se = stowkeeper;
namespace ce = connector_exports;

namespace binding_detail {
namespace {
// Set once by MarkReleased and read by LibrariesReleased; atomic, so any thread may read it.
std::atomic<bool> released{false};
}

// Shows a warning box naming the path and then ends the process with status 2; it does not return.
void EndForMissingLibrary(const std::filesystem::path& path) {
    platform::ShowMessageBox(platform::BoxIcon::Warning, L"",
                             L"Required file " + platform::PathText(path) + L" was not found!");
    std::exit(2);
}

bool LibrariesReleased() { return released.load(); }

std::filesystem::path LibraryIn(const std::wstring& folder, const char* fileName) {
    const std::filesystem::path base = platform::PathFromText(folder);
    // An empty or relative folder yields the bare file name, with no folder in front.
    if (folder.empty() || !base.is_absolute())
        return fileName;
    return base / fileName;
}

void MarkReleased() { released.store(true); }
}  // namespace binding_detail

namespace {

// A buffer for an out text of at most `chars` characters and its terminating zero.
class OutText {
public:
    // Holds chars + 1 zeroed characters, so a limit of 10 gives 11 and the text is at most 10
    // characters long.
    explicit OutText(int chars) : buffer_(static_cast<std::size_t>(chars) + 1, L'\0') {}
    wchar_t* Data() { return buffer_.data(); }
    std::wstring Text() const {
        // The library writes the terminator; the last element stays zero in any case.
        return std::wstring(buffer_.data(), std::wcslen(buffer_.data()));
    }

private:
    std::vector<wchar_t> buffer_;
};

}  // namespace

// ---- StowkeeperDLL

std::filesystem::path StowkeeperDLL::GetDllPath() const {
    // A path_ set on the binding takes precedence over the module folder.
    return path_.empty() ? binding_detail::LibraryIn(GetModuleFolder(), "libstowkeeper.so") : path_;
}

quillmere::ledgerWeave::DataStream* StowkeeperDLL::GetFreshbooksStream(const std::wstring& account,
                                                                      const std::wstring& user) {
    auto* entry = Entry<se::GetFreshbooksStreamFn>(se::kGetFreshbooksStream);
    // Null when the export is missing, as for every stream getter here.
    return entry ? entry(account.c_str(), user.c_str()) : nullptr;
}

long StowkeeperDLL::GetAccountId(const std::wstring& provider, const std::wstring& account) {
    auto* entry = Entry<se::GetAccountIdFn>(se::kGetAccountId);
    // 0 when the export is missing.
    return entry ? entry(provider.c_str(), account.c_str()) : 0;
}

long StowkeeperDLL::RememberLogin(long accountId, long loginId, const std::wstring& provider,
                                  const std::wstring& account, const std::wstring& user, const std::wstring& password,
                                  const std::wstring& loginName, bool storeUser, bool storePassword, bool autoLogin) {
    auto* entry = Entry<se::RememberLoginFn>(se::kRememberLogin);
    // Each bool is passed to the library as 1 or 0; 0 is returned when the export is missing.
    return entry ? entry(accountId, loginId, provider.c_str(), account.c_str(), user.c_str(), password.c_str(),
                         loginName.c_str(), storeUser ? 1 : 0, storePassword ? 1 : 0, autoLogin ? 1 : 0)
                 : 0;
}

void StowkeeperDLL::GetAllAccounts(const std::wstring& provider, StowkeeperMap* out) {
    // The library fills the map through out->Data(); without the export the map is left untouched.
    if (auto* entry = Entry<se::GetAllAccountsFn>(se::kGetAllAccounts))
        entry(provider.c_str(), out->Data());
}

void StowkeeperDLL::FreeMap(se::TextMap* map) {
    // An empty map is never handed to the library to free.
    if (map->empty())
        return;
    if (auto* entry = Entry<se::FreeMapFn>(se::kFreeMap))
        entry(map);
}

void StowkeeperDLL::GetAllAccountLogins(long accountId, StowkeeperMap* out) {
    if (auto* entry = Entry<se::GetAllAccountLoginsFn>(se::kGetAllAccountLogins))
        entry(accountId, out->Data());
}

void StowkeeperDLL::GetAccountLoginInfo(long loginId, std::wstring& provider, std::wstring& account,
                                        std::wstring& user, std::wstring& password, std::wstring& loginName,
                                        bool& storeUser, bool& storePassword, bool& autoLogin) {
    auto* entry = Entry<se::GetAccountLoginInfoFn>(se::kGetAccountLoginInfo);
    // Without the export every output, flags included, keeps the value it had on entry.
    if (!entry)
        return;
    OutText providerText(se::kMaxLoginTextLength), accountText(se::kMaxLoginTextLength), userText(se::kMaxLoginTextLength),
        passwordText(se::kMaxLoginTextLength), nameText(se::kMaxLoginNameLength);
    // The caller's flags are passed in as starting values, and whatever the library leaves in them
    // is copied back.
    bool user1 = storeUser, password1 = storePassword, auto1 = autoLogin;
    entry(loginId, providerText.Data(), accountText.Data(), userText.Data(), passwordText.Data(), nameText.Data(),
          &user1, &password1, &auto1);
    provider = providerText.Text();
    account = accountText.Text();
    user = userText.Text();
    password = passwordText.Text();
    loginName = nameText.Text();
    storeUser = user1;
    storePassword = password1;
    autoLogin = auto1;
}

long StowkeeperDLL::GetNewSyncID(bool upload) {
    long id = 0;
    CatchAndLog(L"GetNewSyncID", [&] {
        // id stays 0 when the export is missing or the call does not complete.
        if (auto* entry = Entry<se::GetNewSyncIDFn>(se::kGetNewSyncID))
            id = entry(upload ? 1 : 0);
    });
    return id;
}

int StowkeeperDLL::GetSyncOperation(long syncId) {
    auto* entry = Entry<se::GetSyncOperationFn>(se::kGetSyncOperation);
    // -1 when the export is missing, which the other getters do not use.
    return entry ? entry(syncId) : -1;
}

int StowkeeperDLL::CheckDbVersion_HG() {
    auto* entry = Entry<se::CheckDbVersionFn>(se::kCheckDbVersion_HG);
    // 0 when the export is missing.
    return entry ? entry() : 0;
}

void StowkeeperDLL::InitProgram(const std::wstring& appName, const std::wstring& version, bool useHandOver) {
    if (auto* entry = Entry<se::InitProgramFn>(se::kInitProgram))
        entry(appName.c_str(), version.c_str(), useHandOver ? 1 : 0);
}

void StowkeeperDLL::DeleteAccount(long accountId) {
    if (auto* entry = Entry<se::DeleteAccountFn>(se::kDeleteAccount))
        entry(accountId);
}

void StowkeeperDLL::GetAllGotoLinks(long accountId, StowkeeperMap* out) {
    if (auto* entry = Entry<se::GetAllGotoLinksFn>(se::kGetAllGotoLinks))
        entry(accountId, out->Data());
}

void StowkeeperDLL::GetGotoLinkInfo(long linkId, std::wstring& name, std::wstring& link) {
    auto* entry = Entry<se::GetGotoLinkInfoFn>(se::kGetGotoLinkInfo);
    if (!entry)
        return;
    OutText nameText(se::kMaxGotoNameLength), linkText(se::kMaxGotoLinkLength);
    entry(linkId, nameText.Data(), linkText.Data());
    name = nameText.Text();
    link = linkText.Text();
}

void StowkeeperDLL::DeleteGotoLink(long linkId) {
    if (auto* entry = Entry<se::DeleteGotoLinkFn>(se::kDeleteGotoLink))
        entry(linkId);
}

void StowkeeperDLL::AddGotoLinkInfo(long accountId, const std::wstring& name, const std::wstring& link) {
    if (auto* entry = Entry<se::AddGotoLinkInfoFn>(se::kAddGotoLinkInfo))
        entry(accountId, name.c_str(), link.c_str());
}

void StowkeeperDLL::EditGotoLinkInfo(long linkId, const std::wstring& name, const std::wstring& link) {
    if (auto* entry = Entry<se::EditGotoLinkInfoFn>(se::kEditGotoLinkInfo))
        entry(linkId, name.c_str(), link.c_str());
}

bool StowkeeperDLL::GetHourGlintOffline() {
    auto* entry = Entry<se::GetHourGlintOfflineFn>(se::kGetHourGlintOffline);
    return entry ? entry() != 0 : false;
}

void StowkeeperDLL::SetHourGlintOffline(bool offline) {
    if (auto* entry = Entry<se::SetHourGlintOfflineFn>(se::kSetHourGlintOffline))
        entry(offline ? 1 : 0);
}

std::wstring StowkeeperDLL::GetHourGlintOfflineAccountName() {
    auto* entry = Entry<se::GetHourGlintOfflineAccountNameFn>(se::kGetHourGlintOfflineAccountName);
    if (!entry)
        return {};
    OutText text(se::kMaxOfflineAccountNameLength);
    entry(text.Data());
    return text.Text();
}

void StowkeeperDLL::BeginSaveBatch() {
    if (auto* entry = Entry<se::BeginSaveBatchFn>(se::kBeginSaveBatch))
        entry();
}

void StowkeeperDLL::EndSaveBatch(bool commit) {
    if (auto* entry = Entry<se::EndSaveBatchFn>(se::kEndSaveBatch))
        entry(commit ? 1 : 0);
}

std::wstring StowkeeperDLL::GetDatabaseIdentity() {
    auto* entry = Entry<se::GetDatabaseIdentityFn>(se::kGetDatabaseIdentity);
    // Unlike the other getters, a missing export throws a std::wstring instead of returning an
    // empty text.
    if (!entry)
        throw std::wstring(L"The local database library cannot tell which database it holds.");
    OutText text(se::kMaxDatabaseIdentityLength);
    entry(text.Data());
    return text.Text();
}

std::wstring StowkeeperDLL::GetHourGlintOfflineAccountUser() {
    auto* entry = Entry<se::GetHourGlintOfflineAccountUserFn>(se::kGetHourGlintOfflineAccountUser);
    if (!entry)
        return {};
    OutText text(se::kMaxOfflineAccountUserLength);
    entry(text.Data());
    return text.Text();
}

void StowkeeperDLL::SetHourGlintOfflineAccount(const std::wstring& accountName, const std::wstring& user) {
    if (auto* entry = Entry<se::SetHourGlintOfflineAccountFn>(se::kSetHourGlintOfflineAccount))
        entry(accountName.c_str(), user.c_str());
}

void StowkeeperDLL::GetActiveTimeCounters(long accountId, StowkeeperList* out) {
    if (auto* entry = Entry<se::GetActiveTimeCountersFn>(se::kGetActiveTimeCounters))
        entry(accountId, out->Data());
}

void StowkeeperDLL::GetTimeCounter(long id, long& projectId, long& taskId, long& clientId, std::wstring& notes,
                                   double& originalStart, double& start, double& lastActive, int& state) {
    auto* entry = Entry<se::GetTimeCounterFn>(se::kGetTimeCounter);
    if (!entry)
        return;
    OutText notesText(se::kMaxTimerNotesLength);
    // The state goes to the library as a short, starting from the caller's value, and is widened
    // back to int afterwards.
    short shortState = static_cast<short>(state);
    entry(id, &projectId, &taskId, &clientId, notesText.Data(), &originalStart, &start, &lastActive, &shortState);
    notes = notesText.Text();
    state = shortState;
}

long StowkeeperDLL::AddTimeCounter(long accountId, long projectId, long taskId, long clientId,
                                   const std::wstring& notes, double originalStart, double start, double lastActive,
                                   int state) {
    auto* entry = Entry<se::AddTimeCounterFn>(se::kAddTimeCounter);
    // 0 when the export is missing; the state is narrowed to short before the call.
    return entry ? entry(accountId, projectId, taskId, clientId, notes.c_str(), originalStart, start, lastActive,
                         static_cast<short>(state))
                 : 0;
}

void StowkeeperDLL::UpdateTimeCounter(long id, long projectId, long taskId, long clientId, const std::wstring& notes,
                                      double originalStart, double start, double lastActive, int state) {
    if (auto* entry = Entry<se::UpdateTimeCounterFn>(se::kUpdateTimeCounter))
        entry(id, projectId, taskId, clientId, notes.c_str(), originalStart, start, lastActive,
              static_cast<short>(state));
}

void StowkeeperDLL::RemoveTimeCounter(long id) {
    if (auto* entry = Entry<se::RemoveTimeCounterFn>(se::kRemoveTimeCounter))
        entry(id);
}

void StowkeeperDLL::FreeList(se::IdList* list) {
    // As in FreeMap, an empty list is never passed to the library.
    if (list->empty())
        return;
    if (auto* entry = Entry<se::FreeListFn>(se::kFreeList))
        entry(list);
}

void StowkeeperDLL::Shutdown() {
    // Called from UnloadLibraries only while the store library is loaded.
    if (auto* entry = Entry<se::ShutdownFn>(se::kShutdown))
        entry();
}

void StowkeeperDLL::SetPromptHook(se::PromptHook hook, void* context) {
    if (auto* entry = Entry<se::SetPromptHookFn>(se::kSetPromptHook))
        entry(hook, context);
}

// ---- TallyportDLL

std::filesystem::path TallyportDLL::GetDllPath() const {
    return path_.empty() ? binding_detail::LibraryIn(GetModuleFolder(), "libtallyport.so") : path_;
}

quillmere::ledgerWeave::DataStream* TallyportDLL::GetFreshbooksStream(const std::wstring& account,
                                                                     const std::wstring& token) {
    auto* entry = Entry<ce::TallyportGetStreamFn>(ce::kTallyportGetFreshbooksStream);
    return entry ? entry(account.c_str(), token.c_str()) : nullptr;
}

bool TallyportDLL::CheckForNewerVersion(const std::wstring& appName, const std::wstring& second,
                                        const std::wstring& version, std::wstring& newestVersion, int flag) {
    auto* entry = Entry<ce::CheckForNewerVersionFn>(ce::kTallyportCheckForNewerVersion);
    if (!entry)
        return false;
    OutText newest(ce::kNewestVersionChars);
    // The buffer starts with the caller's newestVersion, cut to at most kNewestVersionChars
    // characters; the zero after them stays in place.
    std::wmemcpy(newest.Data(), newestVersion.c_str(),
                 std::min<std::size_t>(newestVersion.size(), ce::kNewestVersionChars));
    const int result = entry(appName.c_str(), second.c_str(), version.c_str(), newest.Data(), flag);
    // newestVersion is replaced by the buffer text whatever the result, and any nonzero result
    // means true.
    newestVersion = newest.Text();
    return result != 0;
}

void TallyportDLL::InitProgram(const std::wstring& appName, const std::wstring& version) {
    if (auto* entry = Entry<ce::TallyportInitProgramFn>(ce::kTallyportInitProgram))
        entry(appName.c_str(), version.c_str());
}

// ---- BillportDLL

std::filesystem::path BillportDLL::GetDllPath() const {
    if (!path_.empty())
        return path_;
    const std::filesystem::path installPath = platform::PathFromText(GetInstallPath());
    std::error_code error;
    // The install path is used only when it is absolute and an existing folder; otherwise the
    // module folder is used, as for the other libraries.
    if (installPath.is_absolute() && std::filesystem::is_directory(installPath, error))
        return installPath / "libbillport.so";
    return binding_detail::LibraryIn(GetModuleFolder(), "libbillport.so");
}

quillmere::ledgerWeave::DataStream* BillportDLL::GetBlinksaleStream(const std::wstring& account,
                                                                   const std::wstring& user,
                                                                   const std::wstring& password) {
    auto* entry = Entry<ce::BillportGetStreamFn>(ce::kBillportGetBlinksaleStream);
    return entry ? entry(account.c_str(), user.c_str(), password.c_str()) : nullptr;
}

void UnloadLibraries() {
    // Marked released before any library is unloaded, so LibrariesReleased already reads true
    // while unloading runs.
    binding_detail::MarkReleased();
    // The binding objects stay (their holders delete them at exit), so that a late caller finds
    // an unbound wrapper, not a deleted one.
    if (TallyportDLL* tallyport = TallyportDLL::Holder().Get())
        tallyport->Unload();
    if (BillportDLL* billport = BillportDLL::Holder().Get())
        billport->Unload();
    if (StowkeeperDLL* store = StowkeeperDLL::Holder().Get()) {
        // The store gives its database up here, on the program's own way out, while the engine
        // is whole; nothing is left for the library to do when it is unloaded.
        if (store->IsLoaded())
            store->Shutdown();
        // The store is unloaded last, after both connectors, and Shutdown is skipped when it was
        // never loaded.
        store->Unload();
    }
}
