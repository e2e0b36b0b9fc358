#pragma once
// The entry points of the local store library by ordinal, as the program calls them. Texts go
// in as zero-terminated wide texts; out texts are written, with their terminating zero, into
// buffers of the caller that hold the longest text the library hands back. Maps and lists are
// filled by the library and emptied by it again through FreeMap and FreeList. Failures come out
// as thrown std::wstring messages.

#include <list>
#include <map>
#include <string>

namespace quillmere::ledgerWeave {
class DataStream;
}

namespace stowkeeper_exports {

using IdNameMap = std::map<long, std::wstring>;
using IdList = std::list<long>;
using DataStream = quillmere::ledgerWeave::DataStream;

enum Ordinal : unsigned {
    kGetFreshbooksStream = 4,
    kGetAccountId = 5,
    kRememberLogin = 6,
    kGetAllAccounts = 7,
    kFreeMap = 8,
    kGetAllAccountLogins = 9,
    kGetAccountLoginInfo = 10,
    kGetNewSyncID = 13,
    kCheckDbVersion_HG = 17,
    kInitProgram = 23,
    kDeleteAccount = 24,
    kGetAllGotoLinks = 25,
    kGetGotoLinkInfo = 26,
    kDeleteGotoLink = 27,
    kAddGotoLinkInfo = 28,
    kEditGotoLinkInfo = 29,
    kGetHourGlintOffline = 30,
    kSetHourGlintOffline = 31,
    kGetHourGlintOfflineAccountName = 32,
    kGetHourGlintOfflineAccountUser = 33,
    kSetHourGlintOfflineAccount = 34,
    kGetActiveTimeCounters = 35,
    kGetTimeCounter = 36,
    kAddTimeCounter = 37,
    kUpdateTimeCounter = 38,
    kRemoveTimeCounter = 39,
    kFreeList = 40,
};

// Longest out texts, in characters, without the terminating zero.
inline constexpr int kLoginTextChars = 254;        // provider, account, user, password
inline constexpr int kLoginNameChars = 255;        // login display text
inline constexpr int kGotoNameChars = 50;
inline constexpr int kGotoLinkChars = 500;
inline constexpr int kOfflineAccountNameChars = 255;
inline constexpr int kOfflineAccountUserChars = 256;
inline constexpr int kTimeCounterNotesChars = 2000;

using GetFreshbooksStreamFn = DataStream*(const wchar_t* account, const wchar_t* user);
using GetAccountIdFn = long(const wchar_t* provider, const wchar_t* name);
using RememberLoginFn = long(long accountId, long loginId, const wchar_t* provider, const wchar_t* account,
                             const wchar_t* user, const wchar_t* password, const wchar_t* loginName, int rememberUser,
                             int rememberPassword, int autoLogin);
using GetAllAccountsFn = void(const wchar_t* provider, IdNameMap* out);
using FreeMapFn = void(IdNameMap* map);
using GetAllAccountLoginsFn = void(long accountId, IdNameMap* out);
using GetAccountLoginInfoFn = void(long loginId, wchar_t* provider, wchar_t* account, wchar_t* user, wchar_t* password,
                                   wchar_t* loginName, bool* rememberUser, bool* rememberPassword, bool* autoLogin);
using GetNewSyncIDFn = long(int upload);
using CheckDbVersionFn = int();
using InitProgramFn = void(const wchar_t* appName, const wchar_t* version, int useHandOver);
using DeleteAccountFn = void(long accountId);
using GetAllGotoLinksFn = void(long accountId, IdNameMap* out);
using GetGotoLinkInfoFn = void(long linkId, wchar_t* name, wchar_t* link);
using DeleteGotoLinkFn = void(long linkId);
using AddGotoLinkInfoFn = void(long accountId, const wchar_t* name, const wchar_t* link);
using EditGotoLinkInfoFn = void(long linkId, const wchar_t* name, const wchar_t* link);
using GetHourGlintOfflineFn = int();
using SetHourGlintOfflineFn = void(int offline);
using GetOfflineTextFn = void(wchar_t* out);
using SetHourGlintOfflineAccountFn = void(const wchar_t* accountName, const wchar_t* user);
using GetActiveTimeCountersFn = void(long accountId, IdList* out);
using GetTimeCounterFn = void(long id, long* projectId, long* taskId, long* clientId, wchar_t* notes,
                              double* originalStart, double* start, double* lastActive, short* status);
using AddTimeCounterFn = long(long accountId, long projectId, long taskId, long clientId, const wchar_t* notes,
                              double originalStart, double start, double lastActive, short status);
using UpdateTimeCounterFn = void(long id, long projectId, long taskId, long clientId, const wchar_t* notes,
                                 double originalStart, double start, double lastActive, short status);
using RemoveTimeCounterFn = void(long id);
using FreeListFn = void(IdList* list);

}  // namespace stowkeeper_exports

namespace connector_exports {

using DataStream = quillmere::ledgerWeave::DataStream;

// tallyport
inline constexpr unsigned kTallyportGetFreshbooksStream = 3;
inline constexpr unsigned kTallyportCheckForNewerVersion = 5;
inline constexpr unsigned kTallyportInitProgram = 8;
inline constexpr int kNewestVersionChars = 29;
using TallyportGetStreamFn = DataStream*(const wchar_t* account, const wchar_t* token);
using CheckForNewerVersionFn = int(const wchar_t* appName, const wchar_t* second, const wchar_t* version,
                                   wchar_t* newestVersion, int flag);
using TallyportInitProgramFn = void(const wchar_t* appName, const wchar_t* version);

// billport
inline constexpr unsigned kBillportGetBlinksaleStream = 3;
using BillportGetStreamFn = DataStream*(const wchar_t* account, const wchar_t* user, const wchar_t* password);

// The optional export, by name, called just before a library is unloaded.
inline constexpr const char* kReleaseAllSymbol = "ReleaseAll_COMObjects";
using ReleaseAllFn = void();

}  // namespace connector_exports
