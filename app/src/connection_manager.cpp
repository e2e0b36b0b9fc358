/*
 * Keeps the program's open data connections, keyed by kind, account and user, and opens new ones
 * through the store and connector libraries. Connect opens streams without the lock, then
 * registers the result under a new id after rechecking the key under the lock. Disconnect removes
 * the entry by id, and the last holder of the shared entry releases the streams. The choosers take
 * the single open connection of a kind directly, and otherwise ask the account dialogs. One mutex
 * guards both maps, the last id and the local-logins flag.
 */
#include "app/connection_manager.h"

#include <QString>

#include <memory>
#include <vector>

#include "app/account_dialogs.h"
#include "app/catch_and_log.h"
#include "app/library_binding.h"
#include "app/secrets.h"
#include "ledgerweave/data_stream.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"

using quillmere::ledgerWeave::Connection;
using quillmere::ledgerWeave::DataStream;

namespace {

// Keys that differ only in letter case compare equal, so they count as the same connection.
int CompareNoCase(const std::wstring& a, const std::wstring& b) {
    return QString::compare(QString::fromStdWString(a), QString::fromStdWString(b), Qt::CaseInsensitive);
}

// Gives back every stream obtained for a connection that does not come about.
class StreamGuard {
public:
    void Add(DataStream* stream) { streams_.push_back(stream); }
    void Dismiss() { streams_.clear(); }
    // Runs when Open throws before Dismiss. For example, if the store stream of a download fails,
    // the connector stream already obtained is released.
    ~StreamGuard() {
        for (DataStream* stream : streams_)
            stream->Release();
    }

private:
    std::vector<DataStream*> streams_;
};

}  // namespace

const std::wstring& GetProviderNotSupportedText() {
    static const std::wstring text = L"This Provider is not yet supported.";
    return text;
}

const std::wstring& GetAlreadyConnectedText() {
    static const std::wstring text = L"This Account Name and User is already connected.";
    return text;
}

const std::wstring& GetNoDataStreamText() {
    static const std::wstring text = L"The data of this account could not be opened.";
    return text;
}

// Orders by kind, then account, then user, ignoring case. So ("Acme","bob") and ("ACME","Bob") of
// the same kind are one map key.
bool ConnectionKey::operator<(const ConnectionKey& other) const {
    if (kind != other.kind)
        return kind < other.kind;
    if (const int byAccount = CompareNoCase(account, other.account))
        return byAccount < 0;
    return CompareNoCase(user, other.user) < 0;
}

ManagedConnection::ManagedConnection(std::unique_ptr<Connection> connection, const ConnectionKey& key, int id)
    : connection_(std::move(connection)), account_(key.account), user_(key.user), id_(id), kind_(key.kind) {
    // Only these two kinds get a cache. Upload, download and Blinksale connections have none.
    if (kind_ == PROVIDER_FRESHBOOKS || kind_ == PROVIDER_LOCAL_STORE)
        cache_ = std::make_unique<ConnectionCache>(ConnectionCache{account_, user_, kind_});
}

ManagedConnection::~ManagedConnection() {
    cache_.reset();
    connection_.reset();  // gives the streams back
}

ConnectionManager& ConnectionManager::GetInstance() {
    // Null for everything means each library's own instance is used, and the dialogs are whatever
    // GetAccountDialogs holds at each call.
    static ConnectionManager manager(nullptr, nullptr, nullptr, nullptr);
    return manager;
}

ConnectionManager::ConnectionManager(StowkeeperDLL* store, TallyportDLL* tallyport, BillportDLL* billport,
                                     AccountDialogs* dialogs)
    : store_(store ? *store : StowkeeperDLL::GetInstance()),
      tallyport_(tallyport ? *tallyport : TallyportDLL::GetInstance()),
      billport_(billport ? *billport : BillportDLL::GetInstance()),
      dialogs_(dialogs) {}

ConnectionManager::~ConnectionManager() { DisconnectAll(); }

AccountDialogs& ConnectionManager::GetDialogs() const { return dialogs_ ? *dialogs_ : GetAccountDialogs(); }

// Kinds with one stream use it for both reading and writing. Download reads from the connector and
// writes to the store, and upload does the reverse. A null stream throws, and an unknown kind
// throws before any stream is obtained.
std::unique_ptr<Connection> ConnectionManager::Open(int kind, const std::wstring& account, const std::wstring& user,
                                                    const std::wstring& password) {
    StreamGuard guard;
    auto need = [&](DataStream* stream) {
        if (!stream)
            throw GetNoDataStreamText();
        guard.Add(stream);
        return stream;
    };
    DataStream* write = nullptr;
    DataStream* read = nullptr;
    switch (kind) {
        case PROVIDER_BLINKSALE:
            write = read = need(billport_.GetBlinksaleStream(account, user, password));
            break;
        case PROVIDER_FRESHBOOKS:
            write = read = need(tallyport_.GetFreshbooksStream(account, user));
            break;
        case PROVIDER_FRESHBOOKS_DOWNLOAD:
            read = need(tallyport_.GetFreshbooksStream(account, user));
            write = need(store_.GetFreshbooksStream(account, user));
            break;
        case PROVIDER_FRESHBOOKS_UPLOAD:
            write = need(tallyport_.GetFreshbooksStream(account, user));
            read = need(store_.GetFreshbooksStream(account, user));
            break;
        case PROVIDER_LOCAL_STORE:
            read = need(store_.GetFreshbooksStream(account, user));
            write = need(store_.GetFreshbooksStream(account, user));
            break;
        default:
            throw GetProviderNotSupportedText();
    }
    // From here the connection owns the streams, so the guard must not release them.
    guard.Dismiss();
    auto connection = std::make_unique<Connection>(write, read, kind, account, user);

    // If this load throws, the unique_ptr destroys the new connection during unwinding, which
    // gives its streams back.
    if (kind == PROVIDER_BLINKSALE) {
        // A first load shows that the service takes the account, user and password.
        quillmere::ledgerWeave::BlinksaleParams params;
        auto clients = connection->Create<quillmere::ledgerWeave::BlinksaleClients>();
        clients->Load(&params);
    }
    return connection;
}

// Checks for a duplicate before the slow open, so it fails fast, and again under the lock, since
// another thread may connect the same key in between. Kinds outside the range Blinksale to local
// store are refused before any secret is registered.
void ConnectionManager::Connect(int kind, const std::wstring& account, const std::wstring& user,
                                const std::wstring& password) {
    const ConnectionKey key{kind, account, user};
    if (Find(key))
        throw GetAlreadyConnectedText();
    if (kind < PROVIDER_BLINKSALE || kind > PROVIDER_LOCAL_STORE)
        throw GetProviderNotSupportedText();
    RegisterSecret(password);
    if (kind != PROVIDER_BLINKSALE)
        RegisterSecret(user);  // the FreshBooks authentication token

    // The streams are opened without the lock: a connector may take long to answer.
    std::unique_ptr<Connection> connection = Open(kind, account, user, password);

    std::unique_lock lock(mutex_);
    if (connections_.count(key)) {
        lock.unlock();
        connection.reset();  // another thread registered the key meanwhile
        throw GetAlreadyConnectedText();
    }
    // Ids only grow, so an id taken by Disconnect is not handed out again.
    const int id = ++lastId_;
    ids_.emplace(id, key);
    connections_.emplace(key, std::make_shared<ManagedConnection>(std::move(connection), key, id));
}

// Connects the account's first stored login as an online connection, using the login's stored
// account, user and password. An unknown account (id 0) or one with no logins does nothing.
void ConnectionManager::ConnectStoredLogin(const std::wstring& accountName) {
    const long accountId = store_.GetAccountId(L"freshbooks", accountName);
    if (accountId == 0)
        return;
    StowkeeperMap logins(store_);
    store_.GetAllAccountLogins(accountId, &logins);
    if (logins.Get().empty())
        return;
    std::wstring provider, account, user, password, loginName;
    bool storeUser = false, storePassword = false, autoLogin = false;
    store_.GetAccountLoginInfo(logins.Get().begin()->first, provider, account, user, password, loginName, storeUser,
                               storePassword, autoLogin);
    Connect(PROVIDER_FRESHBOOKS, account, user, password);
}

// The flag is set only after the whole walk completes. A failure is logged by CatchAndLog and
// leaves the flag unset, so a later call retries.
void ConnectionManager::ConnectAllLocalLogins() {
    {
        std::lock_guard lock(mutex_);
        if (allLocalLoginsConnected_)
            return;
    }
    const bool completed = CatchAndLog(L"", [&] {
        StowkeeperMap accounts(store_);
        store_.GetAllAccounts(L"Freshbooks", &accounts);
        for (const auto& [accountId, accountName] : accounts.Get()) {
            StowkeeperMap logins(store_);
            store_.GetAllAccountLogins(accountId, &logins);
            for (const auto& [loginId, loginName] : logins.Get()) {
                std::wstring provider, account, user, password, name;
                bool storeUser = false, storePassword = false, autoLogin = false;
                store_.GetAccountLoginInfo(loginId, provider, account, user, password, name, storeUser,
                                           storePassword, autoLogin);
                if (!Find({PROVIDER_LOCAL_STORE, account, user}))
                    Connect(PROVIDER_LOCAL_STORE, account, user, L"");
            }
        }
    });
    if (completed) {
        std::lock_guard lock(mutex_);
        allLocalLoginsConnected_ = true;
    }
}

bool ConnectionManager::IsOffline() { return store_.GetHourGlintOffline(); }

// Online with two or more open connections gives null. With none open, the dialogs are asked only
// when askToConnect is set.
ConnectionEntry ConnectionManager::GetDataConnection(bool askToConnect) {
    if (IsOffline())
        return FirstOfKind(PROVIDER_LOCAL_STORE);
    const int open = CountOfKind(PROVIDER_FRESHBOOKS);
    if (open == 1)
        return FirstOfKind(PROVIDER_FRESHBOOKS);
    if (open == 0 && askToConnect)
        return GetDialogs().ConnectPredefined(nullptr);
    return nullptr;
}

bool ConnectionManager::HasOnlineConnection() const { return CountOfKind(PROVIDER_FRESHBOOKS) > 0; }

// Offline with no local connection yet, this connects the store's offline account. Connect may
// throw here.
bool ConnectionManager::HasDataConnection() {
    if (!IsOffline())
        return HasOnlineConnection();
    if (CountOfKind(PROVIDER_LOCAL_STORE) > 0)
        return true;
    Connect(PROVIDER_LOCAL_STORE, store_.GetHourGlintOfflineAccountName(), store_.GetHourGlintOfflineAccountUser(),
            L"");
    return CountOfKind(PROVIDER_LOCAL_STORE) > 0;
}

// Unlike ChooseConnection, two or more open connections give null. The chooser is shown, with kind
// 0, only when none is open.
ConnectionEntry ConnectionManager::ChooseOnlineConnection() {
    const int open = CountOfKind(PROVIDER_FRESHBOOKS);
    if (open == 1)
        return FirstOfKind(PROVIDER_FRESHBOOKS);
    if (open > 1)
        return nullptr;
    const auto key = GetDialogs().ChooseConnection(0, nullptr);
    return key ? GetConnectionByKey(*key) : nullptr;
}

// For the local store, all stored logins are connected first, so the chooser lists them.
ConnectionEntry ConnectionManager::ChooseConnection(int kind) {
    if (kind == PROVIDER_LOCAL_STORE)
        ConnectAllLocalLogins();
    if (CountOfKind(kind) == 1)
        return FirstOfKind(kind);
    const auto key = GetDialogs().ChooseConnection(kind, nullptr);
    return key ? GetConnectionByKey(*key) : nullptr;
}

// A missing key is connected on demand, with an empty password, only for download, upload and
// local store. Other kinds give null.
ConnectionEntry ConnectionManager::GetConnectionByKey(const ConnectionKey& key) {
    if (ConnectionEntry entry = Find(key))
        return entry;
    if (key.kind != PROVIDER_FRESHBOOKS_DOWNLOAD && key.kind != PROVIDER_FRESHBOOKS_UPLOAD &&
        key.kind != PROVIDER_LOCAL_STORE)
        return nullptr;
    Connect(key.kind, key.account, key.user, L"");
    return Find(key);
}

ConnectionEntry ConnectionManager::GetConnection(int kind, const std::wstring& account, const std::wstring& user) {
    return GetConnectionByKey({kind, account, user});
}

std::list<ConnectionEntry> ConnectionManager::ListConnections(int kind) const {
    std::lock_guard lock(mutex_);
    std::list<ConnectionEntry> entries;
    for (const auto& [key, entry] : connections_)
        if (key.kind == kind)
            entries.push_back(entry);
    return entries;
}

// The entry is moved out under the lock and released after it, so a slow release keeps the lock
// free. An id whose key is missing from the connection map is still removed and reported as
// success.
bool ConnectionManager::Disconnect(int id) {
    ConnectionEntry closing;
    {
        std::lock_guard lock(mutex_);
        const auto found = ids_.find(id);
        if (found == ids_.end())
            return false;
        const auto entry = connections_.find(found->second);
        if (entry != connections_.end()) {
            closing = std::move(entry->second);
            connections_.erase(entry);
        }
        ids_.erase(found);
    }
    // Released outside the lock: giving the streams back may take a while. A user still holding
    // the entry keeps the connection until it lets it go.
    closing.reset();
    return true;
}

// Picks the smallest id under the lock, then calls Disconnect with the lock released, because
// Disconnect takes it itself.
void ConnectionManager::DisconnectAll() {
    for (;;) {
        int id = 0;
        {
            std::lock_guard lock(mutex_);
            if (ids_.empty())
                return;
            id = ids_.begin()->first;
        }
        Disconnect(id);
    }
}

ConnectionEntry ConnectionManager::Find(const ConnectionKey& key) const {
    std::lock_guard lock(mutex_);
    const auto found = connections_.find(key);
    return found == connections_.end() ? nullptr : found->second;
}

// Gives the first in key order: within a kind, by account, then by user, ignoring case.
ConnectionEntry ConnectionManager::FirstOfKind(int kind) const {
    std::lock_guard lock(mutex_);
    for (const auto& [key, entry] : connections_)
        if (key.kind == kind)
            return entry;
    return nullptr;
}

int ConnectionManager::CountOfKind(int kind) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& [key, entry] : connections_)
        count += key.kind == kind ? 1 : 0;
    return count;
}
