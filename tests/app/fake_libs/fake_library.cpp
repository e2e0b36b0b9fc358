// A small stand-in for a run-time library of the program, for the binding tests. Built three
// times under different names; each answers a part of the local store's entries from memory
// (the tests use that only of the "stowkeeper" build). Every build notes its release hook and its unloading in the file named
// by HG_TEST_UNLOAD_LOG.

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ledgerweave/data_stream.h"
#include "platform/shared_library.h"

namespace {

// Appends one line per event to the file named by HG_TEST_UNLOAD_LOG. It opens and closes the file
// for each line, so earlier lines are already written if the process ends, and it writes nothing
// when the variable is unset.
void Note(const char* what) {
    if (const char* path = std::getenv("HG_TEST_UNLOAD_LOG")) {
        if (std::FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s %s\n", HG_FAKE_NAME, what);
            std::fclose(file);
        }
    }
}

// A global whose destructor runs when the library's static objects are destroyed at unloading, so
// "unloaded" is the last line the library writes.
struct Unloading {
    ~Unloading() { Note("unloaded"); }
} unloading;

using IdNameMap = std::map<long, std::wstring>;
using IdList = std::list<long>;
using quillmere::ledgerWeave::DataStream;

// Guards every counter and table below; GetActiveTimeCounters and GetTimeCounter take no lock
// because they touch none of them.
std::mutex mutex;
int streamsMade = 0;
int streamsReleased = 0;
int streamRequests = 0;
int failStreamRequest = 0;  // the n-th stream request (1-based) yields none; 0: never
int freeMapCalls = 0;
int freeListCalls = 0;
int offline = 0;
long nextSyncId = 0;
bool syncFails = false;
std::wstring initText;

struct Login {
    long accountId;
    std::wstring provider, account, user, password, name;
};
std::map<long, std::wstring> accounts;  // id -> name (all of provider "freshbooks")
std::map<long, Login> logins;

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// Every data call throws a std::wstring. Release counts the release and then deletes the object,
// so each stream may be released only once.
class FakeStream final : public DataStream {
public:
    int Save(quillmere::ledgerWeave::Object*) override { throw std::wstring(L"fake stream: not stored"); }
    int Delete(quillmere::ledgerWeave::Object*) override { throw std::wstring(L"fake stream: not stored"); }
    void Load(quillmere::ledgerWeave::Object*, quillmere::ledgerWeave::RequestParams*) override {
        throw std::wstring(L"fake stream: nothing to load");
    }
    quillmere::ledgerWeave::ObjectProviderData* CreateProviderData(int) override { return nullptr; }
    void Release() override {
        Note("stream released");
        {
            std::lock_guard lock(mutex);
            ++streamsReleased;
        }
        delete this;
    }
};

DataStream* GetFreshbooksStream(const wchar_t*, const wchar_t*) {
    std::lock_guard lock(mutex);
    // streamRequests also counts the call that fails. For example, with failStreamRequest 2 the
    // first call gets a stream, the second gets nullptr and the third gets a stream again.
    if (++streamRequests == failStreamRequest)
        return nullptr;
    ++streamsMade;
    return new FakeStream;
}

long GetAccountId(const wchar_t* provider, const wchar_t* name) {
    std::lock_guard lock(mutex);
    // The provider is compared in upper case, so its case does not matter; any other provider, or
    // an unknown name, gives 0.
    if (Upper(provider) != L"FRESHBOOKS")
        return 0;
    for (const auto& [id, account] : accounts)
        if (Upper(account) == Upper(name))
            return id;
    return 0;
}

long RememberLogin(long accountId, long, const wchar_t* provider, const wchar_t* account, const wchar_t* user,
                   const wchar_t* password, const wchar_t* loginName, int, int, int) {
    std::lock_guard lock(mutex);
    if (accountId == 0) {
        // A zero account id makes a new account whose id is 100 plus the number of accounts
        // already held; login ids start at 500 the same way.
        accountId = 100 + static_cast<long>(accounts.size());
        accounts[accountId] = account;
    }
    const long loginId = 500 + static_cast<long>(logins.size());
    logins[loginId] = {accountId, provider, account, user, password, loginName};
    return loginId;
}

void GetAllAccounts(const wchar_t* provider, IdNameMap* out) {
    std::lock_guard lock(mutex);
    if (Upper(provider) == L"FRESHBOOKS")
        for (const auto& entry : accounts)
            out->insert(entry);
}

// Counts each call, so tests can check that every map handed out was given back.
void FreeMap(IdNameMap* map) {
    std::lock_guard lock(mutex);
    ++freeMapCalls;
    map->clear();
}

void GetAllAccountLogins(long accountId, IdNameMap* out) {
    std::lock_guard lock(mutex);
    for (const auto& [id, login] : logins)
        if (login.accountId == accountId)
            out->emplace(id, login.name);
}

// Copies the text with its terminator, so the caller's buffer must hold size() + 1 wide
// characters.
void Copy(const std::wstring& text, wchar_t* out) { std::wmemcpy(out, text.c_str(), text.size() + 1); }

void GetAccountLoginInfo(long loginId, wchar_t* provider, wchar_t* account, wchar_t* user, wchar_t* password,
                         wchar_t* loginName, bool* storeUser, bool* storePassword, bool* autoLogin) {
    std::lock_guard lock(mutex);
    const auto found = logins.find(loginId);
    // An unknown login id throws a std::wstring before any output is written.
    if (found == logins.end())
        throw std::wstring(L"Login is not known.");
    Copy(found->second.provider, provider);
    Copy(found->second.account, account);
    Copy(found->second.user, user);
    Copy(found->second.password, password);
    Copy(found->second.name, loginName);
    *storeUser = true;
    *storePassword = false;
    *autoLogin = true;
}

long GetNewSyncID(int) {
    std::lock_guard lock(mutex);
    if (syncFails)
        throw std::wstring(L"The database is busy.");
    // Sync ids count up from 1 across calls; while syncFails is set, the call throws instead and
    // the counter stays where it was.
    return ++nextSyncId;
}

int CheckDbVersion_HG() { return 1; }

void InitProgram(const wchar_t* appName, const wchar_t* version, int useHandOver) {
    std::lock_guard lock(mutex);
    // Joins the three values with spaces; for example, appName "A", version "B" and useHandOver 0
    // give "A B 0".
    initText = std::wstring(appName) + L" " + version + L" " + std::to_wstring(useHandOver);
}

int GetHourGlintOffline() {
    std::lock_guard lock(mutex);
    return offline;
}

void SetHourGlintOffline(int flag) {
    std::lock_guard lock(mutex);
    offline = flag;
}

std::wstring offlineName, offlineUser;

void GetHourGlintOfflineAccountName(wchar_t* out) {
    std::lock_guard lock(mutex);
    Copy(offlineName, out);
}

void GetHourGlintOfflineAccountUser(wchar_t* out) {
    std::lock_guard lock(mutex);
    Copy(offlineUser, out);
}

void SetHourGlintOfflineAccount(const wchar_t* name, const wchar_t* user) {
    std::lock_guard lock(mutex);
    offlineName = name;
    offlineUser = user;
    // Choosing an offline account also sets the offline flag to 1.
    offline = 1;
}

void GetActiveTimeCounters(long accountId, IdList* out) {
    // Gives two ids derived from the account, in this order and not sorted: account 100 gives
    // 1003, then 1001.
    out->push_back(accountId * 10 + 3);
    out->push_back(accountId * 10 + 1);
}

// A saved timer whose notes are as long as they may be and whose state is negative.
void GetTimeCounter(long id, long* projectId, long* taskId, long* clientId, wchar_t* notes, double* originalStart,
                    double* start, double* lastActive, short* status) {
    *projectId = id + 1;
    *taskId = id + 2;
    *clientId = id + 3;
    Copy(std::wstring(2000, L'\u00e9'), notes);
    *originalStart = 45000.25;
    *start = 45000.5;
    *lastActive = 45000.75;
    *status = -2;
}

void FreeList(IdList* list) {
    std::lock_guard lock(mutex);
    // Counted like FreeMap, so tests can check that lists are handed back too.
    ++freeListCalls;
    list->clear();
}

// The store's database as the upload journal knows it.
void GetDatabaseIdentity(wchar_t* out) { Copy(L"fake-database", out); }

// Ordinal 38 (UpdateTimeCounter) is left out on purpose: an older library without it.
void* const kEntries[] = {
    nullptr, nullptr, nullptr, nullptr,
    reinterpret_cast<void*>(&GetFreshbooksStream),             // 4
    reinterpret_cast<void*>(&GetAccountId),                    // 5
    reinterpret_cast<void*>(&RememberLogin),                   // 6
    reinterpret_cast<void*>(&GetAllAccounts),                  // 7
    reinterpret_cast<void*>(&FreeMap),                         // 8
    reinterpret_cast<void*>(&GetAllAccountLogins),             // 9
    reinterpret_cast<void*>(&GetAccountLoginInfo),             // 10
    nullptr, nullptr,
    reinterpret_cast<void*>(&GetNewSyncID),                    // 13
    nullptr, nullptr, nullptr,
    reinterpret_cast<void*>(&CheckDbVersion_HG),               // 17
    nullptr, nullptr, nullptr, nullptr, nullptr,
    reinterpret_cast<void*>(&InitProgram),                     // 23
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    reinterpret_cast<void*>(&GetHourGlintOffline),             // 30
    reinterpret_cast<void*>(&SetHourGlintOffline),             // 31
    reinterpret_cast<void*>(&GetHourGlintOfflineAccountName),  // 32
    reinterpret_cast<void*>(&GetHourGlintOfflineAccountUser),  // 33
    reinterpret_cast<void*>(&SetHourGlintOfflineAccount),      // 34
    reinterpret_cast<void*>(&GetActiveTimeCounters),           // 35
    reinterpret_cast<void*>(&GetTimeCounter),                  // 36
    nullptr, nullptr, nullptr,
    reinterpret_cast<void*>(&FreeList),                        // 40
    nullptr, nullptr,
    reinterpret_cast<void*>(&GetDatabaseIdentity),             // 43
};
// The count comes from the array's size. Each slot is found by its position, and a null slot is an
// entry this library does not provide.
const HgOrdinalTable kTable{sizeof kEntries / sizeof kEntries[0], kEntries};

}  // namespace

// The exported lookup through which the loader finds the table above.
extern "C" HG_EXPORT const HgOrdinalTable* hg_ordinal_table(void) { return &kTable; }

// The release hook records only that it was called, which gives the shutdown log its "release"
// line.
extern "C" HG_EXPORT void ReleaseAll_COMObjects(void) { Note("release"); }

// What the tests look at and steer, by name.
struct FakeState {
    // Filled by hg_fake_state under the lock, so tests read a consistent snapshot of the counters.
    int streamsMade, streamsReleased, freeMapCalls, freeListCalls;
    wchar_t initText[128];
};

extern "C" HG_EXPORT void hg_fake_state(FakeState* out) {
    std::lock_guard lock(mutex);
    out->streamsMade = streamsMade;
    out->streamsReleased = streamsReleased;
    out->freeMapCalls = freeMapCalls;
    out->freeListCalls = freeListCalls;
    // swprintf writes at most 128 wide characters including the terminator, so a longer initText
    // is cut short.
    std::swprintf(out->initText, 128, L"%ls", initText.c_str());
}

extern "C" HG_EXPORT void hg_fake_fail_stream_request(int n) {
    std::lock_guard lock(mutex);
    // Restarting the count makes n count from the next stream request after this call.
    streamRequests = 0;
    failStreamRequest = n;
}

extern "C" HG_EXPORT void hg_fake_fail_sync(int fails) {
    std::lock_guard lock(mutex);
    syncFails = fails != 0;
}
