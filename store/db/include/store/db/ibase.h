#pragma once
// A small object layer over the C interface of the Firebird client library.
//
// Every wrapper object keeps the status vector of the client calls it makes; a failed call raises
// ibase::ibException with the client's error text (UTF-8). Text crosses the client as UTF-8 bytes.
// Values reach a statement only as typed input parameters (ibParams): statement texts carry "?"
// placeholders and never a value.

#include <ibase.h>

#include <cstddef>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TransactionGuard;

namespace ibase {

class ibDatabase;
class ibTransaction;
class ibReader;

// Base of the wrapper classes: the status vector of the last client call of the object.
class ibError {
public:
    ibError();
    virtual ~ibError() = default;

    // True when the last client call left an error in the status vector.
    bool HasError() const;
    // The error text of the status vector: one message per line, no trailing line feed.
    std::string GetErrorText() const;
    // True when the status vector of the last call holds that error code.
    bool HasErrorCode(ISC_STATUS code) const;

protected:
    ISC_STATUS status_[20];
};

// The exception of the wrapper: the client's error text as UTF-8.
class ibException : public std::exception {
public:
    explicit ibException(std::string message);
    std::string GetMessage() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Typed input parameters of one statement, in the order of its "?" placeholders.
class ibParams {
public:
    enum class Kind { Null, Text, Long, Short, Double, Timestamp, Blob };

    struct Value {
        Kind kind = Kind::Null;
        std::string text;                 // Text: UTF-8 bytes
        long number = 0;                  // Long, Short
        double real = 0.0;                // Double
        struct tm time {};                // Timestamp: year - 1900, month 0..11, day, hour, minute, second
        std::vector<unsigned char> bytes; // Blob: written as a new blob when the statement runs
    };

    ibParams& Null();
    ibParams& Text(std::wstring_view text);     // sent as UTF-8
    ibParams& Long(long value);                 // 32-bit INTEGER (the value must fit)
    ibParams& Short(short value);
    ibParams& Double(double value);
    ibParams& Timestamp(const struct tm& time);
    ibParams& Blob(std::vector<unsigned char> bytes);
    ibParams& Blob(const unsigned char* data, std::size_t length);

    std::size_t Count() const { return values_.size(); }
    bool Empty() const { return values_.empty(); }
    const std::vector<Value>& Values() const { return values_; }

private:
    std::vector<Value> values_;
};

// One transaction over one or more databases (concurrency, wait, write).
class ibTransaction : public ibError {
public:
    ibTransaction() = default;
    ~ibTransaction() override;  // rolls back; never throws
    ibTransaction(const ibTransaction&) = delete;
    ibTransaction& operator=(const ibTransaction&) = delete;

    void AddDatabase(ibDatabase* database);
    bool Start();
    bool Commit();
    bool Rollback();
    bool IsActive() const { return handle_ != 0; }
    isc_tr_handle* Handle() { return &handle_; }

private:
    bool End(bool commit);

    isc_tr_handle handle_ = 0;
    std::vector<ibDatabase*> databases_;
};

// A prepared statement of an attachment, kept for reuse under its text (see ibDatabase).
struct PreparedStatement;

// One database attachment.
//
// Statements are prepared once per attachment and kept under their text (and dialect); a
// statement in use by one reader is prepared afresh for a second one at the same time. A
// statement whose execution fails is dropped, so the next call prepares it again. Detach releases
// them all; a statement that changes the metadata (DDL) releases the kept ones before it runs and
// is not kept itself.
class ibDatabase : public ibError {
public:
    ibDatabase();
    ~ibDatabase() override;  // detaches; never throws
    ibDatabase(const ibDatabase&) = delete;
    ibDatabase& operator=(const ibDatabase&) = delete;

    // Whether the engine writes each page through to the disk before going on (forced writes).
    enum class ForcedWrites { Keep, On, Off };

    // Attaches the file (path as UTF-8; at most kMaxPathBytes bytes, a longer one is refused).
    // `forcedWrites` On or Off also switches the file's forced writes.
    void Attach(const std::string& path, const std::string& user, const std::string& password,
                ForcedWrites forcedWrites = ForcedWrites::Keep);
    // Creates a new database file and leaves it attached (dialect 3, default character set UNICODE_FSS).
    void Create(const std::string& path, const std::string& user, const std::string& password,
                ForcedWrites forcedWrites = ForcedWrites::Keep);
    // Whether the attached file has forced writes on.
    bool HasForcedWrites();
    // Detaches; a failure keeps the handle so that a later call tries again.
    void Detach();
    bool IsAttached() const { return handle_ != 0; }

    ibTransaction* GetCurrentTransaction();
    void SetCurrentTransaction(ibTransaction* transaction);
    // The current transaction without making the default one current.
    ibTransaction* PeekCurrentTransaction() const { return current_; }

    // Runs a statement that returns no rows in the current transaction (immediate execution, dialect 1).
    void Execute(const std::wstring& statement);
    void Execute(const std::wstring& statement, const ibParams& params);
    // The statement has one "?" placeholder; the bytes are written as a new blob and bound to it.
    void ExecuteWithBlob(const std::wstring& statement, const std::vector<unsigned char>& bytes);

    isc_db_handle* Handle() { return &handle_; }

    static constexpr std::size_t kMaxPathBytes = 1023;

    // The statement of the text, prepared now or taken from those kept; `owner` gets the status.
    // Throws ibException when the statement does not prepare.
    PreparedStatement* TakeStatement(const std::string& text, short dialect, ibTransaction* transaction, ibError& owner,
                                     ISC_STATUS* status);
    // Gives a statement back: kept for the next use, or dropped (`keep` false: it failed).
    void GiveBackStatement(PreparedStatement* statement, bool keep);
    // Frees every kept statement.
    void ReleaseStatements();
    // How many statements the process has prepared so far (for tests and measurements).
    static long PreparedStatementCount();

private:
    isc_db_handle handle_ = 0;
    std::unordered_map<std::string, std::unique_ptr<PreparedStatement>> statements_;
    ibTransaction defaultTransaction_;
    ibTransaction* current_ = nullptr;
};

// Runs one query (prepared, dialect 3) and reads its rows. Also runs a statement with a
// RETURNING clause: its one row is fetched like a query's.
class ibReader : public ibError {
public:
    explicit ibReader(ibDatabase* database);
    ~ibReader() override;  // as Close; never throws
    ibReader(const ibReader&) = delete;
    ibReader& operator=(const ibReader&) = delete;

    void Execute(const std::wstring& query);
    void Execute(const std::wstring& query, const ibParams& params);
    // The next row; false after the last one (also on repeated calls). A failed fetch throws.
    bool Fetch();
    void ReadBlob(const ISC_QUAD& blobId, std::vector<unsigned char>& out);
    void FreeStatement();
    // Ends the reader; when it had to start a transaction for the query, that one is rolled back.
    void Close();

private:
    friend class ibData;
    class Columns;

    friend struct PreparedStatement;

    ibDatabase* database_;
    ::TransactionGuard* ownGuard_ = nullptr;
    PreparedStatement* prepared_ = nullptr;
    isc_stmt_handle statement_ = 0;  // the prepared statement's handle while one is held
    Columns* columns_ = nullptr;     // its output columns
    bool cursorOpen_ = false;
    bool singleton_ = false;     // a RETURNING statement: its row came with the execution
    bool singletonRead_ = false;
    bool atEnd_ = false;
};

// Typed reading of the current row of a reader. A NULL column reads as empty, 0, 0.0,
// an all-zero time or no bytes.
class ibData : public ibError {
public:
    explicit ibData(ibReader* reader) : reader_(reader) {}

    bool IsNull(int index) const;
    void GetString(int index, std::wstring& out) const;
    std::wstring GetString(int index) const;
    long GetLong(int index) const;
    short GetShort(int index) const;
    double GetDouble(int index) const;
    void GetTimestamp(int index, struct tm& out) const;
    void GetBlob(int index, std::vector<unsigned char>& out) const;

private:
    ibReader* reader_;
};

}  // namespace ibase

// Holds a started transaction; rolls it back on destruction unless it was committed.
class TransactionGuard {
public:
    TransactionGuard(ibase::ibTransaction* transaction, bool owns);
    ~TransactionGuard();  // never throws
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void Commit();
    // Rolls back and lets go of the transaction; a failure raises ibase::ibException.
    void Rollback();
    ibase::ibTransaction* Transaction() const { return transaction_; }

private:
    ibase::ibTransaction* transaction_;
    bool owns_;
};
