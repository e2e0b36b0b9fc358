#pragma once
// The database session of the local store: where the database file is, the attached database,
// the hand-over of the file between processes, the stack of open transactions and the
// statements of the OBJECTS, SETTINGS and BIN_SETTINGS tables.
//
// Every failure that leaves the session is a std::wstring (the client's error text for database
// errors), except that GetDatabase lets a failed attach pass as ibase::ibException.
//
// Threads: one session lock (recursive) is held by every user of the database: by each statement,
// by DatabaseAccess for a run of statements and for the whole life of a transaction. The hand-over
// watcher gives the database up while it can take that lock; when the lock stays busy, it marks
// the request, and the holder gives the database up at its next boundary (the start of an
// outermost statement run or transaction), so a process that keeps writing still hands over.

#include "store/db/ibase.h"

#include <atomic>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace FB {
struct ObjectRow;
struct SettingsRow;
struct BinSettingRow;
}  // namespace FB

// Where the session reads its settings. The program fills it from its per-user settings;
// MemoryDatabaseSettings is the default.
class DatabaseSettings {
public:
    virtual ~DatabaseSettings() = default;
    // The "DatabaseFile" value; no value when the setting is missing.
    virtual std::optional<std::wstring> GetDatabaseFile() const = 0;
    virtual void SetDatabaseFile(const std::wstring& path) = 0;
    // The password of the attach, "quarzbeet" unless set otherwise.
    virtual std::wstring GetDatabasePassword() const = 0;
};

class MemoryDatabaseSettings : public DatabaseSettings {
public:
    std::optional<std::wstring> GetDatabaseFile() const override { return databaseFile_; }
    void SetDatabaseFile(const std::wstring& path) override { databaseFile_ = path; }
    void ClearDatabaseFile() { databaseFile_.reset(); }
    std::wstring GetDatabasePassword() const override { return password_; }
    void SetDatabasePassword(const std::wstring& password) { password_ = password; }

    static const wchar_t* DefaultPassword() { return L"quarzbeet"; }

private:
    std::optional<std::wstring> databaseFile_;
    std::wstring password_ = DefaultPassword();
};

// Lets the user pick a database file (the program installs one; without it no dialog is shown).
class DatabaseFileChooser {
public:
    virtual ~DatabaseFileChooser() = default;
    // The chosen full path ("*.fdb" files, default extension "FDB"), or no value when cancelled.
    virtual std::optional<std::wstring> ChooseDatabaseFile() = 0;
};

// A ready-made empty database that a new database file may be copied from: the file, and the
// text of the "version" setting it must hold (its only setting) to be used.
struct DatabaseTemplate {
    std::filesystem::path file;
    std::wstring version;
};

class DatabaseSession {
public:
    DatabaseSession();
    virtual ~DatabaseSession();  // gives the database up; never throws
    DatabaseSession(const DatabaseSession&) = delete;
    DatabaseSession& operator=(const DatabaseSession&) = delete;

    static DatabaseSession* GetCurrent();
    // The installed session; throws std::wstring when none is installed.
    static DatabaseSession& GetInstalled();
    static void SetCurrent(DatabaseSession* session);

    // A non-empty name switches the cross-process hand-over on; set once, before any database use.
    void SetName(const std::wstring& name);
    std::wstring GetName() const;

    // When not empty, used as the database path instead of the "DatabaseFile" setting (UTF-8).
    static std::string& GetDatabasePathOverride();

    void SetSettings(std::shared_ptr<DatabaseSettings> settings);
    DatabaseSettings& GetSettings() const;
    void SetFileChooser(std::shared_ptr<DatabaseFileChooser> chooser);

    // Folder of the hand-over lock files (default: the per-user runtime folder, else the cache folder).
    void SetHandOverFolder(const std::filesystem::path& folder);
    std::filesystem::path GetHandOverFolder() const;
    // How long an attach waits for another process to give the database up (default 60000 ms).
    void SetHandOverTimeout(int milliseconds);
    int GetHandOverTimeout() const;

    // The attached database of the installed session, attaching it first when needed.
    static ibase::ibDatabase* GetDatabase();
    bool IsAttached() const;
    // Counts the attaches of the process: what is kept for one attachment is read again when it changes.
    static unsigned long AttachmentNumber();

    // Runs `read` on a private copy of the database file and removes the copy: attaching a file
    // writes into it, so a file that is only looked at (and may then be refused) is read this way.
    // With the hand-over the right to the file is taken first. Returns false without running
    // `read` when the session is attached already, the file does not exist (the attach itself
    // reports that) or the session has just made it. A copy the engine refuses is reported as an
    // attach of the file would be. The copy lies in a private folder of the system's temporary
    // folder whose name carries the process id; each call first removes the folders of processes
    // that have ended. A copy that does not fit there is reported as a full
    // temporary folder, naming it.
    bool ReadDatabaseCopy(const std::function<void(ibase::ibDatabase&)>& read);

    // Takes the hand-over right, asking the holder to give it up; false after the time-out.
    bool AcquireDatabase(int timeoutMilliseconds);
    // Stops the watcher, detaches and gives the hand-over right back. Errors are swallowed.
    void ReleaseDatabase();

    // The session lock (see above).
    std::recursive_mutex& Mutex() const { return mutex_; }

    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    bool IsInTransaction() const;

    // A save batch: one transaction that the scopes of many saves share, so that they reach the
    // disk in one commit. It holds only the batch's own work: the scopes opened on the thread that
    // opened it, outside any OutsideBatch, are savepoints of its transaction (a scope's commit
    // releases the savepoint, its rollback goes back to it; the savepoint holds the session lock
    // while it is open). Anything else the store does while the batch is open (another thread,
    // or a call marked OutsideBatch) first commits the batch's work so far, then runs on its own,
    // so that nothing of another caller joins the batch or waits for its commit; the batch goes on
    // in a new transaction. A commit of that kind that fails drops the batch's work so far and is
    // reported by EndBatch (commit). EndBatch commits or rolls back the rest; a failed commit
    // drops it. Without an open batch both do nothing.
    void BeginBatch();
    void EndBatch(bool commit);

    // While one lives on a thread, what the store does on that thread is another caller's work,
    // never a save batch's: the library's exports hold one for each call.
    class OutsideBatch {
    public:
        OutsideBatch();
        ~OutsideBatch();
        OutsideBatch(const OutsideBatch&) = delete;
        OutsideBatch& operator=(const OutsideBatch&) = delete;
    };
    // What TransactionScope opens and closes: a transaction, or in a batch a savepoint (its
    // number, above 0).
    int OpenScope();
    void CloseScope(int savepoint, bool commit);

    void ExecuteSql(const std::wstring& statement);
    void ExecuteSql(const std::wstring& statement, const ibase::ibParams& params);

    // The database path: the override, else the setting, else (setting missing) the file at the
    // default place, the chooser's pick, or a new database made at the default place.
    std::wstring ReadDatabaseFileSetting();

    // OBJECTS.
    void LoadObjectRow(long id, FB::ObjectRow& row);
    void SaveObjectRow(FB::ObjectRow& row);
    void DeleteObjectRow(long id);

    // SETTINGS and BIN_SETTINGS.
    long LoadSettingByField(const std::wstring& name);
    // The row of that name with its id in one read; false when there is none.
    bool LoadSettingRowByField(const std::wstring& name, FB::SettingsRow& row);
    void LoadSettingRow(long id, FB::SettingsRow& row);
    void SaveSettingRow(FB::SettingsRow& row, long id);
    void LoadBinSettingRow(long id, FB::BinSettingRow& row);
    void SaveBinSettingRow(FB::BinSettingRow& row, long id);
    void DeleteBinSettingRow(long id);
    long FindBinSettingId(const std::wstring& name);

    // Where the session reports what it changed on its own (a database file made private): the
    // program's log when set, else the standard error stream.
    static void SetNoticeSink(std::function<void(const std::wstring&)> sink);
    static void Notice(const std::wstring& line);

    // The per-user default database file ($XDG_DATA_HOME/LedgerWeave/LedgerWeave.fdb).
    static std::filesystem::path DefaultDatabasePath();
    // Makes a new database file at version 1.00 (nothing is left behind when it fails). The file is
    // built under a temporary name with forced writes off; `complete`, when given, runs on it there
    // (attached, outside any transaction). Forced writes are switched on before the file appears
    // under its own name, so a crash never leaves a half made file there.
    // With `from`, the file under the temporary name is a copy of that template instead, neither
    // made by the script nor completed; a template that is missing, unreadable or holds anything
    // but its version setting is passed over and the file is made as without it.
    static void CreateDatabaseFile(const std::filesystem::path& path, const std::wstring& password,
                                   const std::function<void(ibase::ibDatabase&)>& complete = {},
                                   const DatabaseTemplate* from = nullptr);
    // The template file of new databases: "stowkeeper-new.fdb" in the folder of the binary that
    // holds the store (the shared library, or a program linked with the store). Empty when that
    // folder is not known.
    static std::filesystem::path TemplateFile();

    // A new database file at `path`, at the version the program uses when this session is the
    // installed one: copied from the template file when it is usable, else made by the script and
    // completed by the session.
    void MakeNewDatabase(const std::filesystem::path& path);
    // The same, always made by the script and completed, whatever template there is: how the
    // template itself is made.
    void BuildNewDatabase(const std::filesystem::path& path);

protected:
    // Brings a database this session has just made to the version the program uses, while it is
    // still under its temporary name; the session has it attached meanwhile. Nothing by default.
    virtual void CompleteNewDatabase() {}
    // The "version" setting of a database this session has just made and completed; empty (the
    // default) when the session completes nothing, and then no template is used.
    virtual std::wstring NewDatabaseVersion() const { return std::wstring(); }

private:
    friend class DatabaseAccess;
    struct OpenTransaction;
    class HandOverLock;

    ibase::ibDatabase* Attach();
    void MakeDatabase(const std::filesystem::path& path, bool useTemplate);
    static void KeepDatabaseFilePrivate(const std::string& path);
    void StartWatcher();
    void StopWatcher();
    void WatchHandOverRequests();
    bool GiveUpDatabase();
    // At a statement or transaction boundary of the thread that holds the session lock: when
    // another process asked for the database and nothing of this process is running on it,
    // gives it up and lets the asker take it before this process asks for it again.
    void HandOverIfAsked();
    void EndTransaction(bool commit);
    // Whether a scope or statement of the calling thread is the open save batch's work.
    bool IsBatchWork() const;
    // Before another caller's work: commits the save batch's work so far (see BeginBatch).
    void SettleBatch();
    // Rolls the innermost transaction back, swallowing a failure.
    void EndTransactionQuietly();

    mutable std::recursive_mutex mutex_;
    std::wstring name_;
    std::deque<OpenTransaction*> transactions_;  // front: innermost
    std::unique_ptr<HandOverLock> handOver_;
    std::thread watcher_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> handOverAsked_{false};  // the watcher saw a request
    int accessDepth_ = 0;                     // open DatabaseAccess objects (under the session lock)
    bool batchOpen_ = false;                  // under the session lock
    std::thread::id batchThread_;             // the thread that opened the batch
    OpenTransaction* batch_ = nullptr;        // the batch's transaction while it holds work
    int savepointDepth_ = 0;                  // the batch's open savepoints
    std::wstring batchFailure_;               // a commit of the batch's work that failed before its end
    std::shared_ptr<DatabaseSettings> settings_;
    std::shared_ptr<DatabaseFileChooser> chooser_;
    std::filesystem::path handOverFolder_;
    int handOverTimeout_ = 60000;
    std::filesystem::path madeFile_;  // the database file this session made last
};

// Holds the session lock and the attached database for a run of statements, e.g. a reader's life.
// Attach failures are thrown as std::wstring.
class DatabaseAccess {
public:
    DatabaseAccess();  // the installed session
    explicit DatabaseAccess(DatabaseSession& session);
    DatabaseAccess(const DatabaseAccess&) = delete;
    DatabaseAccess& operator=(const DatabaseAccess&) = delete;

    ~DatabaseAccess();

    ibase::ibDatabase* Database() const { return database_; }
    ibase::ibDatabase* operator->() const { return database_; }

private:
    DatabaseSession& session_;
    std::unique_lock<std::recursive_mutex> lock_;
    ibase::ibDatabase* database_;
};

// Sets FIREBIRD_LOCK to a per-user folder unless the environment sets it; runs before the first
// client call.
void PrepareFirebirdEnvironment();

// A failure of the database client as the wide message thrown by the store.
[[noreturn]] void ThrowAsWide(const ibase::ibException& error);

// Every apostrophe doubled.
std::wstring EscapeSqlText(const std::wstring& text);
// The id when it is 0 or more, else 0.
long NonNegativeId(long id);
// OLE date to struct tm (year - 1900, month - 1, ...); all zeros when it does not convert.
struct tm OleDateToTm(double oleDate);
// The same, telling whether the date converts; `out` is all zeros when it does not.
bool TryOleDateToTm(double oleDate, struct tm& out);
// The six date and time fields of a struct tm to an OLE date; -1.0 when they do not convert.
double TmToOleDate(const struct tm& time);
// "CAST ('%4d-%02d-%02d %02d:%02d:%02d' AS TIMESTAMP)".
std::wstring SqlTimestampFromTm(const struct tm& time);
std::wstring SqlTimestampFromOleDate(double oleDate);
std::wstring SqlTimestampNow();
// The local time now, whole seconds.
struct tm LocalTimeNow();

// "Unexpected error. We are sorry for the inconvenience."
const std::wstring& GetUnexpectedErrorText();
