#pragma once
// The registry of open provider connections. It opens a connection of a provider kind by
// obtaining the kind's data streams from the connector libraries and the local store, keeps it
// under a key (kind, account, user; the texts compared without regard to case) and a numeric id,
// and answers which connection data requests use: the FreshBooks connection online, a local-store
// connection in offline mode.
//
// The main thread and the list loader use the manager at the same time: its maps are guarded by
// a lock that is never held while a dialog shows or a stream works, and entries are handed out as
// shared pointers, so a connection in use stays alive until its last user lets it go, also when it
// is disconnected meanwhile.

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ledgerweave/connection.h"

class StowkeeperDLL;
class TallyportDLL;
class BillportDLL;
class AccountDialogs;

enum ProviderType : int {
    PROVIDER_BLINKSALE = 1,
    PROVIDER_FRESHBOOKS = 2,           // online; the user text is the authentication token
    PROVIDER_FRESHBOOKS_DOWNLOAD = 3,  // loads from the service, saves into the local store
    PROVIDER_FRESHBOOKS_UPLOAD = 4,    // loads from the local store, saves to the service
    PROVIDER_LOCAL_STORE = 5,          // loads from and saves into the local store
};

const std::wstring& GetProviderNotSupportedText();  // "This Provider is not yet supported."
const std::wstring& GetAlreadyConnectedText();      // "This Account Name and User is already connected."
const std::wstring& GetNoDataStreamText();          // a library gave no data stream for the connection

struct ConnectionKey {
    int kind = 0;
    std::wstring account;
    std::wstring user;

    // By kind, then account, then user, the texts compared without regard to case.
    bool operator<(const ConnectionKey& other) const;
};

// The account, user and kind of a FreshBooks or local-store connection, for callers that open
// further connections for the same account.
struct ConnectionCache {
    std::wstring account;
    std::wstring user;
    int kind = 0;
};

class ManagedConnection {
public:
    ManagedConnection(std::unique_ptr<quillmere::ledgerWeave::Connection> connection, const ConnectionKey& key, int id);
    ~ManagedConnection();
    ManagedConnection(const ManagedConnection&) = delete;
    ManagedConnection& operator=(const ManagedConnection&) = delete;

    quillmere::ledgerWeave::Connection* GetConnection() const { return connection_.get(); }
    // Present for kinds 2 and 5.
    const ConnectionCache* GetCache() const { return cache_.get(); }
    const std::wstring& GetAccount() const { return account_; }
    const std::wstring& GetUser() const { return user_; }
    int GetId() const { return id_; }
    int GetKind() const { return kind_; }

private:
    std::unique_ptr<quillmere::ledgerWeave::Connection> connection_;
    std::unique_ptr<ConnectionCache> cache_;
    std::wstring account_;
    std::wstring user_;
    int id_;
    int kind_;
};

using ConnectionEntry = std::shared_ptr<ManagedConnection>;

class ConnectionManager {
public:
    // The process-wide manager, on the program's library bindings and account dialogs.
    static ConnectionManager& GetInstance();

    // A manager on other bindings (null: the program's ones), for tests.
    ConnectionManager(StowkeeperDLL* store, TallyportDLL* tallyport, BillportDLL* billport,
                      AccountDialogs* dialogs = nullptr);
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // Opens and registers a connection; throws a std::wstring message when it cannot (the key is
    // registered, the kind is not 1-5, a library gives no stream, a stream fails).
    void Connect(int kind, const std::wstring& account, const std::wstring& user, const std::wstring& password);
    // Connects the first stored login of the stored FreshBooks account of that name; does nothing
    // for a name that is not stored or has no login. Lets failures through.
    void ConnectStoredLogin(const std::wstring& accountName);
    // Opens a local-store connection for every stored FreshBooks login that has none open yet;
    // once it has run through, later calls do nothing. Never throws: failures are reported.
    void ConnectAllLocalLogins();

    // The connection data requests use: offline the first local-store connection; online the
    // single FreshBooks connection, and with none open and `askToConnect` the "Connect to
    // FreshBooks" dialog's connection; none with two or more open.
    ConnectionEntry GetDataConnection(bool askToConnect);
    bool HasOnlineConnection() const;
    // Offline: a local-store connection is open, after opening one for the stored offline account
    // when none was. Online: HasOnlineConnection(). May throw.
    bool HasDataConnection();
    ConnectionEntry ChooseOnlineConnection();
    ConnectionEntry ChooseConnection(int kind);
    // The entry of the key; for kinds 3, 4 and 5 an absent key is connected first. May throw.
    ConnectionEntry GetConnectionByKey(const ConnectionKey& key);
    ConnectionEntry GetConnection(int kind, const std::wstring& account, const std::wstring& user);
    // The entries of a kind, in key order.
    std::list<ConnectionEntry> ListConnections(int kind) const;

    // The local store and the dialogs the manager works with.
    StowkeeperDLL& GetStore() const { return store_; }
    AccountDialogs& GetDialogs() const;

    // Closes the connection of that id; false when the id is not known.
    bool Disconnect(int id);
    void DisconnectAll();

private:
    ConnectionEntry Find(const ConnectionKey& key) const;
    ConnectionEntry FirstOfKind(int kind) const;
    int CountOfKind(int kind) const;
    bool IsOffline();
    std::unique_ptr<quillmere::ledgerWeave::Connection> Open(int kind, const std::wstring& account,
                                                             const std::wstring& user, const std::wstring& password);

    StowkeeperDLL& store_;
    TallyportDLL& tallyport_;
    BillportDLL& billport_;
    AccountDialogs* dialogs_;

    mutable std::mutex mutex_;
    std::map<ConnectionKey, ConnectionEntry> connections_;
    std::map<int, ConnectionKey> ids_;
    int lastId_ = 0;
    bool allLocalLoginsConnected_ = false;
};
