/*
 * Presents the store to the host as one singleton facade. Most operations run inside
 * TranslateFailures, first checking their arguments and text lengths. Writes happen inside a
 * TransactionScope that is committed only after every save succeeded. Login data and the offline
 * user are enciphered with TeaBuffer and kept as BIN_SETTINGS rows, while settings flow through
 * StoreSettings. Saved timers are cached in timeCounters_, so unchanged updates skip the database.
 */
#include "store/api/store_facade.h"

#include <cstdlib>
#include <list>
#include <vector>

#include "platform/numbers.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "store/api/failure.h"
#include "store/api/login_record.h"
#include "store/api/offline_streams.h"
#include "store/db/session.h"
#include "store/api/out_text.h"
#include "store/api/program_log.h"
#include "store/api/prompt.h"
#include "store/api/store_settings.h"
#include "store/api/tea_buffer.h"
#include "store/api/user_settings.h"
#include "store/db/object.h"
#include "store/db/settings.h"
#include "store/schema/entities.h"
#include "store/schema/schema_upgrade.h"
#include "store/schema/store_sql.h"

namespace stowkeeper {
namespace {

// Prompt texts shown by RunVersionCheck.
constexpr const wchar_t* kVersionErrorText = L"Database Version Error";
constexpr const wchar_t* kUpgradeQuestionText =
    L"Version of the main database is older then the program version\nand it must be upgraded!\n"
    L"It is strongly recommended to make a copy(Backup)\nbefore you do the upgrade.\n\n"
    L"Would you like to upgrade your database now?";
constexpr const wchar_t* kUpgradeDoneText = L"Upgrading of the database was successful.";
constexpr const wchar_t* kProgramTooOldText =
    L"The program is older then the database! Obtain a newer version of the program and try again.";

// Fixed size of the enciphered offline-user record: 512 bytes, that is, 256 little-endian UTF-16
// units.
constexpr int kOfflineUserBytes = 512;

// What an id names, in the refusal of an id that names nothing stored.
constexpr const wchar_t* kGotoLinkWord = L"\"Go to\" link";
constexpr const wchar_t* kTimerWord = L"saved timer";

// Set by the facade constructor. ArmShutdownAtUnload registers nothing until it is set.
bool g_facadeMade = false;
// Guards against registering the atexit shutdown more than once.
bool g_armedForDatabase = false;

// std::atexit needs a plain function, so this one forwards to ShutdownStore.
void ShutdownAtUnload() { ShutdownStore(); }

// Removes a BIN_SETTINGS row with its OBJECTS row.
void DeleteBinSettingRow(long id) {
    // Ids of zero or below mean "no record" and are skipped. This covers logins that never held
    // one.
    if (id > 0)
        StoreSql::GetInstance().DeleteObjectRow(id);
}

std::vector<unsigned char> StoredBinSetting(long id) {
    // Id 0 yields no bytes without a lookup. Any other id is read as a BIN_SETTINGS row.
    if (id == 0)
        return {};
    const FB::BinSetting row(id);
    return row.GetData();
}

// An out-pointer the caller left null is refused before anything is read.
template <class T>
void RequireOut(T* out, const wchar_t* operation, const wchar_t* what) {
    if (!out)
        throw std::wstring(operation) + L" was given no place for " + what + L" (a null pointer).";
}

// The limits used both when links are read back and when they are written.
void CheckLinkTexts(const std::wstring& name, const std::wstring& link) {
    CheckTextLength(name, kMaxGotoNameLength, L"The link name");
    CheckTextLength(link, kMaxGotoLinkLength, L"The link");
}

// A link is stored only with both its name and its target.
void CheckNewLinkTexts(const std::wstring& name, const std::wstring& link) {
    if (name.empty())
        throw std::wstring(L"The link name is empty.");
    if (link.empty())
        throw std::wstring(L"The link is empty.");
    CheckLinkTexts(name, link);
}

// For example, ("login", 7) gives "No login with the id 7 is stored."
std::wstring NotStoredText(const wchar_t* what, long id) {
    return L"No " + std::wstring(what) + L" with the id " + platform::FormatLong(id) + L" is stored.";
}

// The stored entity of the id. An id that names no row of the entity's table (none at all, or
// a row of another kind) is refused with a message naming what was looked for.
template <class Entity>
Entity LoadStored(long id, const wchar_t* what) {
    // A DbException with an empty message is taken to mean no OBJECTS row, and falls through to
    // the not-stored refusal. Any other database error is rethrown unchanged. A row that exists
    // but is not persistent as this entity is refused the same way.
    try {
        Entity entity(id);
        if (entity.IsPersistent())
            return entity;
    } catch (const FB::DbException& e) {
        if (!e.GetMessage().empty())
            throw;
    }
    throw NotStoredText(what, id);
}

// Before a delete by id: an id that names a row of another kind is refused as LoadStored refuses
// it, since deleting its OBJECTS row would take that row with it. An id that names nothing stored
// passes: its delete deletes nothing.
template <class Entity>
void RefuseOtherKind(long id, const wchar_t* what) {
    // Ids of zero or below name nothing and pass.
    if (id <= 0)
        return;
    try {
        if (Entity(id).IsPersistent())
            return;
    } catch (const FB::DbException& e) {
        if (!e.GetMessage().empty())
            throw;
        return;  // no OBJECTS row
    }
    throw NotStoredText(what, id);
}

}  // namespace

// Constructed on the first call. Later calls return the same object.
StoreFacade& StoreFacade::GetInstance() {
    static StoreFacade facade;
    return facade;
}

StoreFacade::StoreFacade() {
    // The session is made first so that it outlives the facade.
    StoreSql::GetInstance().SetSettings(std::make_shared<UserDatabaseSettings>());
    InstallProgramLog();
    // Marks the facade as constructed so ArmShutdownAtUnload may register its handler.
    g_facadeMade = true;
}

StoreFacade::~StoreFacade() = default;

// Handlers registered with atexit from inside the library run when it is unloaded (or the process
// ends), before every static object made earlier. The program shuts the store down itself
// (kShutdown) before it unloads the library, and ends at once on an exit() from elsewhere, so
// this shutdown finds nothing to do there; it serves hosts that unload the library as it is. Registered once the database is attached, the
// shutdown runs before the session, the facade and the database object (made at the first
// attach) end.
void ArmShutdownAtUnload() {
    // Registers only once, only after the facade exists, and only when a database is attached.
    if (!g_armedForDatabase && g_facadeMade && StoreSql::GetInstance().IsAttached()) {
        g_armedForDatabase = true;
        // The registry of streams may be made later (the first stream comes after the first
        // attach): it must not end before the shutdown that empties it.
        MakeOfflineStreamRegistry();
        // Being registered after the objects it uses, the handler runs before any of them are
        // destroyed.
        std::atexit(&ShutdownAtUnload);
    }
}

// Releases the offline streams before the database they use. The kept values are dropped last, so
// the next attach reads the settings afresh.
void ShutdownStore() {
    ReleaseOfflineStreams();
    StoreSql::GetInstance().ReleaseDatabase();
    StoreSettings::GetInstance().ForgetKeptValues();
}

// ---- start-up and the database -------------------------------------------------------------

void StoreFacade::InitProgram() { StoreSql::GetInstance().SetName(L"ledgerWeave"); }

// Both version-check entry points share RunVersionCheck.
int StoreFacade::CheckDbVersion() { return RunVersionCheck(); }

int StoreFacade::CheckDbVersion_HG() { return RunVersionCheck(); }

// Returns 1 when the database may be used: the schema is current, or the user agreed and the
// upgrade finished. It returns 0 for an unknown schema, a refused upgrade, or a database newer
// than the program. The upgrade runs only after a yes.
int StoreFacade::RunVersionCheck() {
    return TranslateFailures([] {
        switch (CheckSchemaVersionOfFile()) {
        case SchemaUnknown:
            AskUser(kPromptError, kVersionErrorText);
            return 0;
        case SchemaNeedsConsent:
            if (!AskUser(kPromptQuestion, kUpgradeQuestionText))
                return 0;
            UpgradeSchema();
            AskUser(kPromptInformation, kUpgradeDoneText);
            return 1;
        case SchemaTooNew:
            AskUser(kPromptError, kProgramTooOldText);
            return 0;
        default:
            return 1;
        }
    });
}

void StoreFacade::ReleaseDatabase() { StoreSql::GetInstance().ReleaseDatabase(); }

// ---- accounts and logins -------------------------------------------------------------------

long StoreFacade::GetAccountId(const std::wstring& provider, const std::wstring& name) {
    return TranslateFailures([&] { return STK::Account::FindId(provider, name); });
}

// Writes the account (when needed), a new enciphered login record and the login row in one
// transaction, then returns the login id.
long StoreFacade::RememberLogin(long accountId, long loginId, const std::wstring& provider,
                                const std::wstring& account, const std::wstring& user, const std::wstring& password,
                                const std::wstring& loginName, bool rememberUser, bool rememberPassword,
                                bool autoLogin) {
    return TranslateFailures([&] {
        CheckTextLength(loginName, kMaxLoginNameLength, L"The login name");
        LoginRecord record;
        record.Set(provider, account, user, password, rememberUser, rememberPassword, autoLogin);
        // Blanks the user and password whose remember flags are false before enciphering, so the
        // stored record never holds them.
        if (!rememberUser && !record.User().empty())
            record.SetUser(std::wstring());
        if (!rememberPassword && !record.Password().empty())
            record.SetPassword(std::wstring());

        TransactionScope scope;
        long id = accountId;
        // Account id 0 means: look the account up by provider and name, and create it if none
        // exists.
        if (id == 0) {
            id = STK::Account::FindId(provider, account);
            if (id == 0) {
                STK::Account created;
                created.SetName(account);
                created.SetProvider(provider);
                created.Save();
                id = created.GetId();
            }
        }
        // Login id 0 makes a new login. Any other id must name a stored login, or the call is
        // refused.
        STK::AccountLogin login = loginId == 0 ? STK::AccountLogin() : LoadStored<STK::AccountLogin>(loginId, L"login");

        TeaBuffer cipher(record.Bytes(), LoginRecord::kSize);
        cipher.EncryptAll();
        FB::BinSetting stored(0);
        StoreSettings& settings = StoreSettings::GetInstance();
        // Numbers each record from the kept counter. For example, a last id of 4 names the field
        // "ACC_LOG_ID_5" and moves the counter to 5.
        const int number = settings.GetLastId(kLastAccountLoginBinId) + 1;
        stored.SetField(L"ACC_LOG_ID_" + platform::FormatLong(number));
        settings.SetLastId(kLastAccountLoginBinId, number);
        stored.SetData(cipher.GetData(), cipher.GetLength());
        stored.Save();

        // The token lives only in the enciphered record; the record the login held before goes.
        const long previousRecord = login.GetBinSettingsId();
        login.SetAccountId(id);
        login.SetName(loginName);
        login.SetUserToken(std::wstring());
        login.SetBinSettingsId(stored.GetId());
        login.SetAutoLogin(autoLogin);
        login.Save();
        // For a new login previousRecord is 0, which DeleteBinSettingRow skips.
        if (previousRecord != stored.GetId())
            DeleteBinSettingRow(previousRecord);

        scope.Commit();
        return login.GetId();
    });
}

void StoreFacade::GetAllAccounts(const std::wstring& provider, TextMap* out) {
    TranslateFailures([&] {
        RequireOut(out, L"GetAllAccounts", L"the accounts");
        std::list<STK::Account> accounts;
        STK::Account::ListByProvider(provider, accounts);
        for (const STK::Account& account : accounts)
            out->insert({account.GetId(), account.GetName()});
    });
}

void StoreFacade::GetAllAccountLogins(long accountId, TextMap* out) {
    TranslateFailures([&] {
        RequireOut(out, L"GetAllAccountLogins", L"the logins");
        const STK::Account account = LoadStored<STK::Account>(accountId, L"account");
        std::list<STK::AccountLogin> logins;
        account.GetLogins(logins);
        for (const STK::AccountLogin& login : logins)
            out->insert({login.GetId(), login.GetName()});
    });
}

// All flag pointers are checked before anything is read. The strings are assigned only after every
// length check passes, so a refusal leaves them untouched.
void StoreFacade::GetAccountLoginInfo(long loginId, std::wstring& provider, std::wstring& account,
                                      std::wstring& user, std::wstring& password, std::wstring& loginName,
                                      bool* rememberUser, bool* rememberPassword, bool* autoLogin) {
    TranslateFailures([&] {
        RequireOut(rememberUser, L"GetAccountLoginInfo", L"the remember-user flag");
        RequireOut(rememberPassword, L"GetAccountLoginInfo", L"the remember-password flag");
        RequireOut(autoLogin, L"GetAccountLoginInfo", L"the auto-login flag");
        const STK::AccountLogin login = LoadStored<STK::AccountLogin>(loginId, L"login");
        const std::vector<unsigned char> stored = StoredBinSetting(login.GetBinSettingsId());
        // Deciphers the stored bytes with the store key. LoginRecord then parses as many bytes as
        // were stored.
        TeaBuffer cipher(stored.data(), static_cast<int>(stored.size()));
        cipher.DecryptAll();
        const LoginRecord record = LoginRecord::FromBytes(cipher.GetData(), stored.size());

        std::wstring outProvider = record.Provider(), outAccount = record.Account();
        // User and password are returned only when their remember flags are set in the record.
        std::wstring outUser = record.RememberUser() ? record.User() : std::wstring();
        std::wstring outPassword = record.RememberPassword() ? record.Password() : std::wstring();
        std::wstring outName = login.GetName();
        CheckTextLength(outProvider, kMaxLoginTextLength, L"The stored provider");
        CheckTextLength(outAccount, kMaxLoginTextLength, L"The stored account name");
        CheckTextLength(outUser, kMaxLoginTextLength, L"The stored user");
        CheckTextLength(outPassword, kMaxLoginTextLength, L"The stored password");
        CheckTextLength(outName, kMaxLoginNameLength, L"The stored login name");

        *rememberUser = record.RememberUser() != 0;
        *rememberPassword = record.RememberPassword() != 0;
        *autoLogin = login.GetAutoLogin();
        provider = std::move(outProvider);
        account = std::move(outAccount);
        user = std::move(outUser);
        password = std::move(outPassword);
        loginName = std::move(outName);
    });
}

// Only the keys carry meaning. Each value is empty text.
void StoreFacade::GetAllAutoLogins(TextMap* out) {
    TranslateFailures([&] {
        RequireOut(out, L"GetAllAutoLogins", L"the logins");
        std::list<long> ids;
        STK::AccountLogin::GetAutoLoginIds(ids);
        for (long id : ids)
            out->insert({id, std::wstring()});
    });
}

// Lists the login rows before the account row goes, so their BIN_SETTINGS ids are still known.
// Those rows are then deleted in the same transaction.
void StoreFacade::DeleteAccount(long accountId) {
    TranslateFailures([&] {
        TransactionScope scope;
        RefuseOtherKind<STK::Account>(accountId, L"account");
        StoreSql& sql = StoreSql::GetInstance();
        std::list<STK::AccountLoginRow> logins;
        sql.ListAccountLoginRows(accountId, logins);
        sql.DeleteAccountRow(accountId);
        for (const STK::AccountLoginRow& login : logins)
            DeleteBinSettingRow(login.BIN_SETTINGS_ID);
        scope.Commit();
    });
}

// ---- offline mode --------------------------------------------------------------------------

Bool StoreFacade::GetHourGlintOffline() {
    // Converts the setting to the 1/0 Bool of the interface.
    return TranslateFailures([] { return StoreSettings::GetInstance().GetHourGlintOffline() ? 1 : 0; });
}

void StoreFacade::SetHourGlintOffline(Bool offline) {
    TranslateFailures([&] {
        TransactionScope scope;
        StoreSettings::GetInstance().SetHourGlintOffline(offline != 0);
        scope.Commit();
    });
}

std::wstring StoreFacade::GetHourGlintOfflineAccountName() {
    return TranslateFailures([] {
        std::wstring name = StoreSettings::GetInstance().GetHourGlintOfflineAccountName();
        CheckTextLength(name, kMaxOfflineAccountNameLength, L"The stored offline account name");
        return name;
    });
}

void StoreFacade::BeginSaveBatch() {
    TranslateFailures([] { DatabaseSession::GetInstalled().BeginBatch(); });
}

void StoreFacade::EndSaveBatch(bool commit) {
    TranslateFailures([&] { DatabaseSession::GetInstalled().EndBatch(commit); });
}

// Runs in a transaction because the first read creates and stores a fresh identity.
std::wstring StoreFacade::GetDatabaseIdentity() {
    return TranslateFailures([] {
        TransactionScope scope;
        std::wstring identity = StoreSettings::GetInstance().GetDatabaseIdentity();
        scope.Commit();
        CheckTextLength(identity, kMaxDatabaseIdentityLength, L"The stored database identity");
        return identity;
    });
}

// Returns empty text when no record is stored. Otherwise it deciphers the record and reads
// little-endian UTF-16 units up to the first zero unit.
std::wstring StoreFacade::GetHourGlintOfflineAccountUser() {
    return TranslateFailures([] {
        const std::vector<unsigned char> stored = StoredBinSetting(FindBinSettingId(kBinSettingOfflineAccountUser));
        if (stored.empty())
            return std::wstring();
        TeaBuffer cipher(stored.data(), static_cast<int>(stored.size()));
        cipher.DecryptAll();
        std::u16string units;
        for (int i = 0; i + 1 < cipher.GetCapacity(); i += 2) {
            // For example, the bytes 0x41 0x00 give the unit 0x0041.
            const auto unit = static_cast<char16_t>(cipher.GetData()[i] | cipher.GetData()[i + 1] << 8);
            if (unit == 0)
                break;
            units.push_back(unit);
        }
        std::wstring user = platform::Utf16ToWide(units);
        CheckTextLength(user, kMaxOfflineAccountUserLength, L"The stored offline user");
        return user;
    });
}

// Storing the offline account also turns offline mode on.
void StoreFacade::SetHourGlintOfflineAccount(const std::wstring& accountName, const std::wstring& user) {
    TranslateFailures([&] {
        CheckTextLength(accountName, kMaxOfflineAccountNameLength, L"The offline account name");
        // Half of 512 bytes allows 256 UTF-16 units.
        CheckUtf16Length(user, kOfflineUserBytes / 2, L"The offline user");
        TransactionScope scope;
        StoreSettings& settings = StoreSettings::GetInstance();
        settings.SetHourGlintOfflineAccountName(accountName);
        settings.SetHourGlintOffline(true);
        const long id = FindBinSettingId(kBinSettingOfflineAccountUser);

        // Zero-filled, so a shorter user ends in a zero unit. For example, "Ann" fills 6 bytes and
        // the rest stay zero.
        unsigned char bytes[kOfflineUserBytes] = {};
        const std::u16string units = platform::WideToUtf16(user);
        for (std::size_t i = 0; i < units.size(); ++i) {
            bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
        }
        TeaBuffer cipher(bytes, kOfflineUserBytes);
        cipher.EncryptAll();

        FB::BinSetting stored(id);
        // A new row gets its field name. An existing row keeps its own and only its data is
        // replaced.
        if (!stored.IsPersistent())
            stored.SetField(kBinSettingOfflineAccountUser);
        stored.SetData(cipher.GetData(), cipher.GetLength());
        stored.Save();
        scope.Commit();
    });
}

// ---- "Go to" links and synchronisation runs ------------------------------------------------

void StoreFacade::GetAllGotoLinks(long accountId, TextMap* out) {
    TranslateFailures([&] {
        RequireOut(out, L"GetAllGotoLinks", L"the links");
        std::list<STK::GotoLinkRow> rows;
        StoreSql::GetInstance().ListGotoLinkRows(accountId, rows);
        for (const STK::GotoLinkRow& row : rows)
            out->insert({row.OBJECT_ID.GetId(), row.GOTO_NAME});
    });
}

// Both texts are checked before either out-parameter changes.
void StoreFacade::GetGotoLinkInfo(long linkId, std::wstring& name, std::wstring& link) {
    TranslateFailures([&] {
        const STK::GotoLink stored = LoadStored<STK::GotoLink>(linkId, kGotoLinkWord);
        std::wstring storedName = stored.GetGotoName(), storedLink = stored.GetGotoLink();
        CheckLinkTexts(storedName, storedLink);
        name = std::move(storedName);
        link = std::move(storedLink);
    });
}

void StoreFacade::DeleteGotoLink(long linkId) {
    TranslateFailures([&] {
        TransactionScope scope;
        RefuseOtherKind<STK::GotoLink>(linkId, kGotoLinkWord);
        StoreSql::GetInstance().DeleteGotoLinkRow(linkId);
        scope.Commit();
    });
}

void StoreFacade::AddGotoLinkInfo(long accountId, const std::wstring& name, const std::wstring& link) {
    TranslateFailures([&] {
        // Editing, like adding, refuses an empty name or link.
        CheckNewLinkTexts(name, link);
        TransactionScope scope;
        STK::GotoLink added;
        added.SetAccountId(accountId);
        added.SetGotoName(name);
        added.SetGotoLink(link);
        added.Save();
        scope.Commit();
    });
}

void StoreFacade::EditGotoLinkInfo(long linkId, const std::wstring& name, const std::wstring& link) {
    TranslateFailures([&] {
        CheckNewLinkTexts(name, link);
        TransactionScope scope;
        STK::GotoLink edited = LoadStored<STK::GotoLink>(linkId, kGotoLinkWord);
        edited.SetGotoName(name);
        edited.SetGotoLink(link);
        edited.Save();
        scope.Commit();
    });
}

// Records an upload as operation 1 and anything else as 0, with the local start time. This call
// runs outside TranslateFailures, so its exceptions reach the caller as thrown.
long StoreFacade::GetNewSyncID(bool upload) {
    TransactionScope scope;
    STK::FreshbooksSync run;
    run.SetOperation(upload ? 1 : 0);
    run.SetStartedAt(platform::OleDateNowLocal());
    run.Save();
    scope.Commit();
    return run.GetId();
}

// Returns -1 for ids of zero or below, for ids naming no stored run, and for ids naming another
// kind. Otherwise it returns the stored operation.
int StoreFacade::GetSyncOperation(long syncId) {
    return TranslateFailures([&] {
        if (syncId <= 0)
            return -1;
        try {
            const STK::FreshbooksSync run(syncId);
            if (run.IsPersistent())
                return static_cast<int>(run.GetOperation());
        } catch (const FB::DbException& e) {
            if (!e.GetMessage().empty())
                throw;
        }
        return -1;
    });
}

// ---- saved running timers ------------------------------------------------------------------

void StoreFacade::GetActiveTimeCounters(long accountId, IdList* out) {
    // Appends the ids of the account's active timers to the caller's list.
    TranslateFailures([&] {
        RequireOut(out, L"GetActiveTimeCounters", L"the timer ids");
        std::list<STK::TimeCounterRow> rows;
        StoreSql::GetInstance().ListActiveTimeCounterRows(accountId, rows);
        for (const STK::TimeCounterRow& row : rows)
            out->push_back(row.OBJECT_ID.GetId());
    });
}

// All seven out-pointers are checked before the load. The notes are assigned last, after their
// length check.
void StoreFacade::GetTimeCounter(long id, long* projectId, long* taskId, long* clientId, std::wstring& notes,
                                 double* originalStart, double* start, double* lastActive, short* status) {
    TranslateFailures([&] {
        RequireOut(projectId, L"GetTimeCounter", L"the project id");
        RequireOut(taskId, L"GetTimeCounter", L"the task id");
        RequireOut(clientId, L"GetTimeCounter", L"the client id");
        RequireOut(originalStart, L"GetTimeCounter", L"the original start");
        RequireOut(start, L"GetTimeCounter", L"the start");
        RequireOut(lastActive, L"GetTimeCounter", L"the last active time");
        RequireOut(status, L"GetTimeCounter", L"the status");
        const STK::TimeCounter counter = LoadStored<STK::TimeCounter>(id, kTimerWord);
        std::wstring storedNotes = counter.GetNotes();
        CheckTextLength(storedNotes, kMaxTimerNotesLength, L"The stored notes");
        *projectId = counter.GetProjectId();
        *taskId = counter.GetTaskId();
        *clientId = counter.GetClientId();
        *originalStart = counter.GetOriginalStartTime();
        *start = counter.GetStartTime();
        *lastActive = counter.GetLastActiveTime();
        *status = counter.GetTimeCounterStatus();
        notes = std::move(storedNotes);
    });
}

long StoreFacade::AddTimeCounter(long accountId, long projectId, long taskId, long clientId,
                                 const std::wstring& notes, double originalStart, double start, double lastActive,
                                 short status) {
    return TranslateFailures([&] {
        CheckTextLength(notes, kMaxTimerNotesLength, L"The notes");
        TransactionScope scope;
        STK::TimeCounter counter;
        counter.SetAccountId(accountId);
        counter.SetProjectId(projectId);
        counter.SetTaskId(taskId);
        counter.SetClientId(clientId);
        counter.SetNotes(notes);
        counter.SetOriginalStartTime(originalStart);
        counter.SetStartTime(start);
        counter.SetLastActiveTime(lastActive);
        counter.SetTimeCounterStatus(status);
        counter.Save();
        scope.Commit();
        return counter.GetId();
    });
}

// An id not yet cached counts as changed. The cache is filled only by UpdateTimeCounter, so the
// first update of each timer always writes. All fields, doubles included, must match exactly for
// the timer to count as unchanged.
bool StoreFacade::IsTimeCounterChanged(const TimeCounterInfo& values) const {
    const auto cached = timeCounters_.find(values.id);
    if (cached == timeCounters_.end())
        return true;
    const TimeCounterInfo& last = cached->second;
    return !(values.projectId == last.projectId && values.taskId == last.taskId &&
             values.clientId == last.clientId && values.notes == last.notes &&
             values.originalStart == last.originalStart && values.start == last.start &&
             values.lastActive == last.lastActive && values.status == last.status);
}

void StoreFacade::UpdateTimeCounter(const TimeCounterInfo& values) {
    TranslateFailures([&] {
        if (!IsTimeCounterChanged(values))
            return;
        CheckTextLength(values.notes, kMaxTimerNotesLength, L"The notes");
        TransactionScope scope;
        STK::TimeCounter counter = LoadStored<STK::TimeCounter>(values.id, kTimerWord);
        counter.SetProjectId(values.projectId);
        counter.SetTaskId(values.taskId);
        counter.SetClientId(values.clientId);
        counter.SetNotes(values.notes);
        counter.SetOriginalStartTime(values.originalStart);
        counter.SetStartTime(values.start);
        counter.SetLastActiveTime(values.lastActive);
        counter.SetTimeCounterStatus(values.status);
        counter.Save();
        scope.Commit();
        // The cache is updated only after the commit. A failed save leaves it stale, so the next
        // identical call writes again.
        timeCounters_[values.id] = values;
    });
}

void StoreFacade::RemoveTimeCounter(long id) {
    TranslateFailures([&] {
        TransactionScope scope;
        RefuseOtherKind<STK::TimeCounter>(id, kTimerWord);
        StoreSql::GetInstance().DeleteTimeCounterRow(id);
        scope.Commit();
        // Dropped after the commit, so a later timer with this id is never mistaken for an
        // unchanged one.
        timeCounters_.erase(id);
    });
}

}  // namespace stowkeeper
