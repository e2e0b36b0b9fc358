#pragma once
// The entry points of libstowkeeper, by ordinal.
//
// The library exports one C function, hg_ordinal_table (platform/shared_library.h); its table
// holds the entry point of each ordinal below, null where the library has none. A caller
// fetches an entry by ordinal and casts it to the function type named here. Both sides are
// built with the same compiler and standard library, so the containers and std::wstring cross
// the boundary unchanged.
//
// Every entry but kGetBlinksaleStream runs under the store's one export lock. Failures leave
// an entry as a thrown std::wstring holding the message (kGetNewSyncID and kInitProgram pass the
// lower layer's failures on as they were raised).
//
// Out texts: the caller passes a buffer without a size; the library writes the whole text and
// its terminating zero, and refuses (throws) a text longer than the buffer sizes below instead
// of writing past them.
//
// Maps and lists that an entry fills hold memory of the library: the caller hands them back to
// kFreeMap or kFreeList before destroying them. A filling entry inserts only keys that are
// absent, so an entry already present keeps its value.

#include <list>
#include <map>
#include <string>

namespace quillmere::ledgerWeave {
class DataStream;
}

namespace stowkeeper {

using Bool = int;  // 0 false, anything else true
using TextMap = std::map<long, std::wstring>;
using IdList = std::list<long>;

// Longest out texts in characters, without the terminating zero.
inline constexpr int kMaxLoginTextLength = 254;         // provider, account, user, password of a login
inline constexpr int kMaxLoginNameLength = 255;         // a login's display name
inline constexpr int kMaxGotoNameLength = 50;           // a "Go to" link's name
inline constexpr int kMaxGotoLinkLength = 500;          // a "Go to" link's target
inline constexpr int kMaxOfflineAccountNameLength = 255;
inline constexpr int kMaxOfflineAccountUserLength = 256;
inline constexpr int kMaxTimerNotesLength = 2000;

enum Ordinal : unsigned {
    kPreTranslateMsg = 1,
    kProcessDllIdle = 2,
    kGetBlinksaleStream = 3,
    kGetFreshbooksStream = 4,
    kGetAccountId = 5,
    kRememberLogin = 6,
    kGetAllAccounts = 7,
    kFreeMap = 8,
    kGetAllAccountLogins = 9,
    kGetAccountLoginInfo = 10,
    kGetAllAutoLogins = 11,
    kCheckDbVersion = 12,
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
    // Linux additions: the library's own shutdown (it also runs when the library is unloaded)
    // and the hook that answers the library's message boxes.
    kShutdown = 41,
    kSetPromptHook = 42,
    // The identity of the database file: a value made once and stored in the database, so that
    // what is kept about a database outside it (the upload journal) never applies to another.
    kGetDatabaseIdentity = 43,
    // A save batch: the saves between the two share one transaction and one commit (see the
    // store's session); kEndSaveBatch commits them (non-zero) or rolls them back.
    kBeginSaveBatch = 44,
    kEndSaveBatch = 45,
    // What a synchronisation run stamped its rows for: 0 a download, 1 an upload, -1 no such run.
    kGetSyncOperation = 46,
    kOrdinalCount = 47
};

// What a message box of the library asks. Error and information boxes only have OK.
enum PromptKind : int {
    kPromptError = 1,        // OK, error icon
    kPromptQuestion = 2,     // Yes and No, warning icon
    kPromptInformation = 3,  // OK, information icon
};

// Answers a message box instead of showing it: non-zero is Yes (the answer of OK boxes is not
// used). Called on the thread of the export, inside the export lock.
using PromptHook = int (*)(int kind, const wchar_t* caption, const wchar_t* text, void* context);

using PreTranslateMsgFn = Bool (*)(void* msg);
using ProcessDllIdleFn = void (*)();
using GetBlinksaleStreamFn = quillmere::ledgerWeave::DataStream* (*)(const wchar_t*, const wchar_t*, const wchar_t*);
using GetFreshbooksStreamFn = quillmere::ledgerWeave::DataStream* (*)(const wchar_t* account, const wchar_t* user);
using GetAccountIdFn = long (*)(const wchar_t* provider, const wchar_t* name);
using RememberLoginFn = long (*)(long accountId, long loginId, const wchar_t* provider, const wchar_t* account,
                                 const wchar_t* user, const wchar_t* password, const wchar_t* loginName,
                                 Bool rememberUser, Bool rememberPassword, Bool autoLogin);
using GetAllAccountsFn = void (*)(const wchar_t* provider, TextMap* out);
using FreeMapFn = void (*)(TextMap* map);
using GetAllAccountLoginsFn = void (*)(long accountId, TextMap* out);
using GetAccountLoginInfoFn = void (*)(long loginId, wchar_t* provider, wchar_t* account, wchar_t* user,
                                       wchar_t* password, wchar_t* loginName, bool* rememberUser,
                                       bool* rememberPassword, bool* autoLogin);
using GetAllAutoLoginsFn = void (*)(TextMap* out);
using CheckDbVersionFn = int (*)();
using GetNewSyncIDFn = long (*)(Bool upload);
using InitProgramFn = void (*)(const wchar_t* appName, const wchar_t* version, Bool useHandOver);
using DeleteAccountFn = void (*)(long accountId);
using GetAllGotoLinksFn = void (*)(long accountId, TextMap* out);
using GetGotoLinkInfoFn = void (*)(long linkId, wchar_t* name, wchar_t* link);
using DeleteGotoLinkFn = void (*)(long linkId);
using AddGotoLinkInfoFn = void (*)(long accountId, const wchar_t* name, const wchar_t* link);
using EditGotoLinkInfoFn = void (*)(long linkId, const wchar_t* name, const wchar_t* link);
using GetHourGlintOfflineFn = Bool (*)();
using SetHourGlintOfflineFn = void (*)(Bool offline);
using GetHourGlintOfflineAccountNameFn = void (*)(wchar_t* out);
using GetHourGlintOfflineAccountUserFn = void (*)(wchar_t* out);
using SetHourGlintOfflineAccountFn = void (*)(const wchar_t* accountName, const wchar_t* user);
using GetActiveTimeCountersFn = void (*)(long accountId, IdList* out);
using GetTimeCounterFn = void (*)(long id, long* projectId, long* taskId, long* clientId, wchar_t* notes,
                                  double* originalStart, double* start, double* lastActive, short* status);
using AddTimeCounterFn = long (*)(long accountId, long projectId, long taskId, long clientId, const wchar_t* notes,
                                  double originalStart, double start, double lastActive, short status);
using UpdateTimeCounterFn = void (*)(long id, long projectId, long taskId, long clientId, const wchar_t* notes,
                                     double originalStart, double start, double lastActive, short status);
using RemoveTimeCounterFn = void (*)(long id);
using FreeListFn = void (*)(IdList* list);
// Releases the offline streams the library still holds and gives the database up; the next
// database access attaches again. Runs by itself when the library is unloaded.
using ShutdownFn = void (*)();
// Installs (or, with null, removes) the hook that answers the library's message boxes.
using SetPromptHookFn = void (*)(PromptHook hook, void* context);
using GetDatabaseIdentityFn = void (*)(wchar_t* out);
using BeginSaveBatchFn = void (*)();
using EndSaveBatchFn = void (*)(Bool commit);
using GetSyncOperationFn = int (*)(long syncId);
inline constexpr int kMaxDatabaseIdentityLength = 64;

}  // namespace stowkeeper
