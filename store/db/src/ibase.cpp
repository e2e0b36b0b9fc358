/*
 * Wraps the InterBase/Firebird C client API (isc_* calls) in small classes that turn each status
 * vector into an ibException carrying the client's message text. ibDatabase attaches or creates a
 * database with a built parameter block and keeps a map of prepared statements keyed by dialect
 * and text; Execute and ibReader borrow them through TakeStatement and return them through
 * GiveBackStatement. ibParams gathers values that InputMessage converts into an input descriptor,
 * writing blob parameters to the database first. ibReader executes a statement, fetches rows into
 * the Columns buffers, and ibData converts those buffers to C++ values. ibTransaction starts one
 * transaction over its registered databases; TransactionGuard starts one and rolls it back unless
 * it was committed.
 */
#include "store/db/ibase.h"

#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace ibase {

namespace {

// Dialect 1 is used by ibDatabase::Execute, both for immediate execution and for its prepared
// statements; dialect 3 is used by ibReader.
constexpr short kDialectImmediate = 1;
constexpr short kDialectPrepared = 3;
// Largest piece passed to isc_put_segment for a blob parameter: 2500 bytes go out as 1024, 1024
// and 452.
constexpr std::size_t kSegmentSize = 1024;

// One entry of the transaction-existence block of isc_start_multiple.
struct TransactionEntry {
    isc_db_handle* database;
    ISC_LONG tpbLength;
    char* tpb;
};

// Owner of one heap XSQLDA for n variables.
class XsqldaBuffer {
public:
    // Room for at least one variable, so a statement without parameters still gets a valid
    // descriptor. calloc zeroes every XSQLVAR, so fields not set later (such as sqlscale) read as
    // 0.
    explicit XsqldaBuffer(int n) : count_(n) {
        const std::size_t length = XSQLDA_LENGTH(n > 0 ? n : 1);
        descriptor_ = static_cast<XSQLDA*>(std::calloc(1, length));
        if (!descriptor_)
            throw ibException("Out of memory for a statement descriptor.");
        descriptor_->version = SQLDA_VERSION1;
        descriptor_->sqln = static_cast<ISC_SHORT>(n);
        descriptor_->sqld = static_cast<ISC_SHORT>(n);
    }
    ~XsqldaBuffer() { std::free(descriptor_); }
    XsqldaBuffer(const XsqldaBuffer&) = delete;
    XsqldaBuffer& operator=(const XsqldaBuffer&) = delete;

    XSQLDA* get() const { return descriptor_; }
    int count() const { return count_; }

private:
    XSQLDA* descriptor_;
    int count_;
};

// Appends one parameter-block item whose value must fit its one length byte.
void AppendItem(std::string& block, char item, const std::string& value, const char* what) {
    // The item's length is stored in a single byte.
    if (value.size() > 255)
        throw ibException(std::string("The ") + what + " is too long for the database client (at most 255 bytes).");
    block.push_back(item);
    block.push_back(static_cast<char>(value.size()));
    block.append(value);
}

// Item order: version byte, user and password only when non-empty, the UNICODE_FSS character set,
// dialect 3, and the forced-writes item only when it is not Keep.
std::string BuildDpb(const std::string& user, const std::string& password,
                     ibDatabase::ForcedWrites forcedWrites = ibDatabase::ForcedWrites::Keep) {
    std::string dpb;
    dpb.push_back(isc_dpb_version1);
    if (!user.empty())
        AppendItem(dpb, isc_dpb_user_name, user, "user name");
    if (!password.empty())
        AppendItem(dpb, isc_dpb_password, password, "password");
    AppendItem(dpb, isc_dpb_set_db_charset, "UNICODE_FSS", "character set");
    AppendItem(dpb, isc_dpb_sql_dialect, std::string(1, '\x03'), "dialect");
    if (forcedWrites != ibDatabase::ForcedWrites::Keep)
        AppendItem(dpb, isc_dpb_force_write, std::string(1, forcedWrites == ibDatabase::ForcedWrites::On ? '\x01' : '\x00'),
                   "forced writes");
    // The block length is passed to the client as a short.
    if (dpb.size() > static_cast<std::size_t>(std::numeric_limits<short>::max()))
        throw ibException("The database parameter block is too long.");
    return dpb;
}

// A NUL would silently cut the path, since the client receives it through c_str().
void CheckPath(const std::string& path) {
    if (path.size() > ibDatabase::kMaxPathBytes)
        throw ibException("The database path is too long (more than 1023 bytes): " + path);
    if (path.find('\0') != std::string::npos)
        throw ibException("The database path holds a NUL character.");
}

}  // namespace

// ---- ibError ----------------------------------------------------------------------------------

ibError::ibError() { std::memset(status_, 0, sizeof status_); }

// A zeroed status vector reads as no error. An error needs a positive first element and a nonzero
// error code in the second.
bool ibError::HasError() const { return status_[0] > 0 && status_[1] > 0; }

// fb_interpret returns one message per call and moves the cursor forward. The messages are joined
// with newlines. The first buffer is appended even when it is empty, so the text is empty when
// there is no message.
std::string ibError::GetErrorText() const {
    std::string text;
    const ISC_STATUS* cursor = status_;
    char buffer[512];
    bool first = true;
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        const ISC_LONG length = fb_interpret(buffer, sizeof buffer, &cursor);
        if (!first && length <= 0)
            break;
        if (!first)
            text.push_back('\n');
        text.append(buffer, strnlen(buffer, sizeof buffer));
        first = false;
        if (length <= 0)
            break;
    }
    return text;
}

// Walks the argument clusters. An isc_arg_cstring cluster holds a length and a pointer, so it
// takes 3 slots; every other cluster takes 2. The walk stops at isc_arg_end or the end of the
// array.
bool ibError::HasErrorCode(ISC_STATUS code) const {
    const std::size_t n = sizeof status_ / sizeof status_[0];
    for (std::size_t i = 0; i + 1 < n && status_[i] != isc_arg_end;) {
        if (status_[i] == isc_arg_gds && status_[i + 1] == code)
            return true;
        i += status_[i] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

ibException::ibException(std::string message) : message_(std::move(message)) {}

// ---- ibParams ---------------------------------------------------------------------------------

namespace {
ibParams::Value Make(ibParams::Kind kind) {
    ibParams::Value v;
    v.kind = kind;
    return v;
}
}  // namespace

ibParams& ibParams::Null() {
    values_.push_back(Make(Kind::Null));
    return *this;
}

ibParams& ibParams::Text(std::wstring_view text) {
    values_.push_back(Make(Kind::Text));
    // The text is converted to UTF-8 once, here, not at execution.
    values_.back().text = platform::WideToUtf8(text);
    return *this;
}

ibParams& ibParams::Long(long value) {
    values_.push_back(Make(Kind::Long));
    values_.back().number = value;
    return *this;
}

ibParams& ibParams::Short(short value) {
    values_.push_back(Make(Kind::Short));
    values_.back().number = value;
    return *this;
}

ibParams& ibParams::Double(double value) {
    values_.push_back(Make(Kind::Double));
    values_.back().real = value;
    return *this;
}

ibParams& ibParams::Timestamp(const struct tm& time) {
    values_.push_back(Make(Kind::Timestamp));
    values_.back().time = time;
    return *this;
}

ibParams& ibParams::Blob(std::vector<unsigned char> bytes) {
    values_.push_back(Make(Kind::Blob));
    values_.back().bytes = std::move(bytes);
    return *this;
}

ibParams& ibParams::Blob(const unsigned char* data, std::size_t length) {
    return Blob(std::vector<unsigned char>(data, data + length));
}

namespace {

// The input descriptor of one execution: buffers for every parameter; blobs are written first.
class InputMessage {
public:
    // One XSQLVAR per value, in order. buffers_ and indicators_ are sized before any pointer into
    // them is taken and are never resized afterwards, so the sqldata and sqlind pointers stay
    // valid. Adding 1 to a type marks it nullable, which makes the client read the indicator.
    InputMessage(const ibParams& params, isc_db_handle* db, isc_tr_handle* tr, ibError& owner,
                 ISC_STATUS* status)
        : sqlda_(static_cast<int>(params.Count())) {
        const auto& values = params.Values();
        buffers_.resize(values.size());
        indicators_.assign(values.size(), 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const ibParams::Value& v = values[i];
            XSQLVAR& var = sqlda_.get()->sqlvar[i];
            var.sqlind = &indicators_[i];
            std::vector<char>& buf = buffers_[i];
            switch (v.kind) {
            // NULL goes as a one-byte nullable CHAR whose indicator is -1.
            case ibParams::Kind::Null:
                var.sqltype = SQL_TEXT + 1;
                buf.assign(1, ' ');
                var.sqllen = 1;
                indicators_[i] = -1;
                break;
            case ibParams::Kind::Text:
                if (v.text.size() > static_cast<std::size_t>(std::numeric_limits<short>::max()))
                    throw ibException("A text parameter is too long for the database client.");
                var.sqltype = SQL_VARYING + 1;
                var.sqlsubtype = 0;  // the bytes pass unchanged, as the statement text does
                var.sqllen = static_cast<ISC_SHORT>(v.text.size());
                // Layout: a 2-byte length in host byte order, then the bytes. On a little-endian
                // host "abc" becomes 03 00 61 62 63.
                buf.resize(2 + v.text.size());
                {
                    const ISC_USHORT length = static_cast<ISC_USHORT>(v.text.size());
                    std::memcpy(buf.data(), &length, 2);
                    std::memcpy(buf.data() + 2, v.text.data(), v.text.size());
                }
                break;
            case ibParams::Kind::Long: {
                // Checked before narrowing: 3000000000 throws instead of wrapping.
                if (v.number < std::numeric_limits<std::int32_t>::min() ||
                    v.number > std::numeric_limits<std::int32_t>::max())
                    throw ibException("An integer parameter does not fit 32 bits.");
                const ISC_LONG n = static_cast<ISC_LONG>(v.number);
                var.sqltype = SQL_LONG + 1;
                var.sqllen = sizeof n;
                buf.resize(sizeof n);
                std::memcpy(buf.data(), &n, sizeof n);
                break;
            }
            case ibParams::Kind::Short: {
                const ISC_SHORT n = static_cast<ISC_SHORT>(v.number);
                var.sqltype = SQL_SHORT + 1;
                var.sqllen = sizeof n;
                buf.resize(sizeof n);
                std::memcpy(buf.data(), &n, sizeof n);
                break;
            }
            case ibParams::Kind::Double: {
                const double d = v.real;
                var.sqltype = SQL_DOUBLE + 1;
                var.sqllen = sizeof d;
                buf.resize(sizeof d);
                std::memcpy(buf.data(), &d, sizeof d);
                break;
            }
            case ibParams::Kind::Timestamp: {
                ISC_TIMESTAMP ts{};
                // Copied because isc_encode_timestamp takes a non-const tm.
                struct tm t = v.time;
                isc_encode_timestamp(&t, &ts);
                var.sqltype = SQL_TIMESTAMP + 1;
                var.sqllen = sizeof ts;
                buf.resize(sizeof ts);
                std::memcpy(buf.data(), &ts, sizeof ts);
                break;
            }
            case ibParams::Kind::Blob: {
                // The blob is written now, within the statement's transaction, and only its 8-byte
                // id goes into the message. The error text is taken before isc_cancel_blob; that
                // call writes into a separate status array.
                ISC_QUAD id{};
                isc_blob_handle blob = 0;
                if (isc_create_blob2(status, db, tr, &blob, &id, 0, nullptr))
                    throw ibException(owner.GetErrorText());
                std::size_t offset = 0;
                while (offset < v.bytes.size()) {
                    const std::size_t piece = std::min(kSegmentSize, v.bytes.size() - offset);
                    if (isc_put_segment(status, &blob, static_cast<unsigned short>(piece),
                                        reinterpret_cast<const char*>(v.bytes.data() + offset))) {
                        const std::string text = owner.GetErrorText();
                        ISC_STATUS ignored[20];
                        isc_cancel_blob(ignored, &blob);
                        throw ibException(text);
                    }
                    offset += piece;
                }
                if (isc_close_blob(status, &blob))
                    throw ibException(owner.GetErrorText());
                var.sqltype = SQL_BLOB + 1;
                var.sqllen = sizeof id;
                buf.resize(sizeof id);
                std::memcpy(buf.data(), &id, sizeof id);
                break;
            }
            }
            var.sqldata = buf.data();
        }
    }

    // A statement without parameters gets no input descriptor at all.
    XSQLDA* get() const { return sqlda_.count() > 0 ? sqlda_.get() : nullptr; }

private:
    XsqldaBuffer sqlda_;
    std::vector<std::vector<char>> buffers_;
    std::vector<ISC_SHORT> indicators_;
};

}  // namespace

// ---- ibTransaction ----------------------------------------------------------------------------

ibTransaction::~ibTransaction() {
    // Rolls back any active transaction and swallows exceptions, so destruction never throws.
    try {
        Rollback();
    } catch (...) {
    }
}

void ibTransaction::AddDatabase(ibDatabase* database) {
    // A database listed twice would make the start fail.
    if (std::find(databases_.begin(), databases_.end(), database) == databases_.end())
        databases_.push_back(database);
}

bool ibTransaction::Start() {
    // Read-write, concurrency isolation, waiting on lock conflicts. The array is non-const because
    // TransactionEntry holds a char pointer.
    static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
    std::vector<TransactionEntry> teb(databases_.size());
    for (std::size_t i = 0; i < databases_.size(); ++i)
        teb[i] = TransactionEntry{databases_[i]->Handle(), static_cast<ISC_LONG>(sizeof tpb), tpb};
    // One entry per registered database. The outcome lands in this transaction's own status
    // vector.
    isc_start_multiple(status_, &handle_, static_cast<short>(teb.size()), teb.data());
    return !HasError();
}

// On a failed commit or rollback it returns false and keeps the handle and the database list, so
// the error text stays readable. Otherwise the list is emptied first, and each database that still
// points at this transaction goes back to none.
bool ibTransaction::End(bool commit) {
    if (handle_ != 0) {
        if (commit)
            isc_commit_transaction(status_, &handle_);
        else
            isc_rollback_transaction(status_, &handle_);
        if (HasError())
            return false;
    }
    std::vector<ibDatabase*> databases;
    databases.swap(databases_);
    for (ibDatabase* db : databases)
        if (db->PeekCurrentTransaction() == this)
            db->SetCurrentTransaction(nullptr);
    handle_ = 0;
    return true;
}

bool ibTransaction::Commit() { return End(true); }
bool ibTransaction::Rollback() { return End(false); }

// ---- ibDatabase -------------------------------------------------------------------------------

ibDatabase::ibDatabase() = default;

// The default transaction ends before Detach frees the statements and the attachment.
ibDatabase::~ibDatabase() {
    try {
        defaultTransaction_.Rollback();
        Detach();
    } catch (...) {
    }
}

void ibDatabase::Attach(const std::string& path, const std::string& user, const std::string& password,
                        ForcedWrites forcedWrites) {
    CheckPath(path);
    const std::string dpb = BuildDpb(user, password, forcedWrites);
    isc_attach_database(status_, 0, path.c_str(), &handle_, static_cast<short>(dpb.size()), dpb.data());
    // The handle is reset so that a later Detach does nothing.
    if (HasError()) {
        handle_ = 0;
        throw ibException(GetErrorText());
    }
}

void ibDatabase::Create(const std::string& path, const std::string& user, const std::string& password,
                        ForcedWrites forcedWrites) {
    CheckPath(path);
    std::string dpb = BuildDpb(user, password, forcedWrites);
    // The page size, 8192, is appended as an item with its length byte 4, followed by four bytes.
    const ISC_LONG pageSize = 8192;
    dpb.push_back(isc_dpb_page_size);
    dpb.push_back(4);
    dpb.append(reinterpret_cast<const char*>(&pageSize), 4);
    isc_create_database(status_, 0, path.c_str(), &handle_, static_cast<short>(dpb.size()), dpb.data(), 0);
    if (HasError()) {
        handle_ = 0;
        throw ibException(GetErrorText());
    }
}

// The reply reads item, a 2-byte little-endian length, then the value, e.g. item, 01 00, 01 gives
// length 1 and value 1, so true.
bool ibDatabase::HasForcedWrites() {
    const char item = isc_info_forced_writes;
    char result[16] = {};
    isc_database_info(status_, &handle_, 1, &item, sizeof result, result);
    if (HasError())
        throw ibException(GetErrorText());
    if (result[0] != isc_info_forced_writes)
        throw ibException("The database client did not tell whether forced writes are on.");
    const short length = static_cast<short>(isc_vax_integer(result + 1, 2));
    return isc_vax_integer(result + 3, length) != 0;
}

// The attachment's statements are freed first. On a failed detach the handle is kept and the error
// is thrown.
void ibDatabase::Detach() {
    if (handle_ == 0)
        return;
    ReleaseStatements();
    isc_detach_database(status_, &handle_);
    if (HasError())
        throw ibException(GetErrorText());
    handle_ = 0;
}

// When no transaction is set, the database falls back to its default transaction and registers
// itself there. It is not started here, so it stays inactive until someone starts it.
ibTransaction* ibDatabase::GetCurrentTransaction() {
    if (!current_) {
        defaultTransaction_.AddDatabase(this);
        current_ = &defaultTransaction_;
    }
    return current_;
}

// An unstarted transaction gets this database added to its list; a started one is used as it is.
// nullptr makes the next GetCurrentTransaction return the default again.
void ibDatabase::SetCurrentTransaction(ibTransaction* transaction) {
    if (transaction && !transaction->IsActive())
        transaction->AddDatabase(this);
    current_ = transaction;
}

void ibDatabase::Execute(const std::wstring& statement) { Execute(statement, ibParams()); }

void ibDatabase::ExecuteWithBlob(const std::wstring& statement, const std::vector<unsigned char>& bytes) {
    Execute(statement, ibParams().Blob(bytes));
}

// ---- ibReader ---------------------------------------------------------------------------------

// The output descriptor of a statement with a buffer (and, for nullable columns, an indicator)
// per column.
class ibReader::Columns {
public:
    // Starts with room for one column. Resize replaces the descriptor, dropping the old one and
    // its buffers' pointers.
    explicit Columns(int n) : sqlda(std::make_unique<XsqldaBuffer>(n)) {}

    void Resize(int n) { sqlda = std::make_unique<XsqldaBuffer>(n); }

    // Buffer sizes per type: VARYING gets sqllen plus its 2-byte length prefix, and fixed types
    // get their width. Every buffer is at least 8 bytes. Only nullable columns (odd type) get an
    // indicator.
    void Allocate() {
        XSQLDA* da = sqlda->get();
        const int n = da->sqld;
        data.assign(static_cast<std::size_t>(n), {});
        indicators.assign(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            XSQLVAR& var = da->sqlvar[i];
            var.sqlind = nullptr;
            std::size_t size = 0;
            switch (var.sqltype & ~1) {
            case SQL_VARYING: size = static_cast<std::size_t>(var.sqllen) + 2; break;
            case SQL_TEXT: size = static_cast<std::size_t>(var.sqllen); break;
            case SQL_DOUBLE: size = 8; break;
            case SQL_FLOAT: size = 4; break;
            case SQL_LONG: size = 4; break;
            case SQL_SHORT: size = 2; break;
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE: size = 8; break;
            case SQL_BLOB: size = 8; break;
            default: size = static_cast<std::size_t>(var.sqllen); break;
            }
            data[static_cast<std::size_t>(i)].assign(std::max<std::size_t>(size, 8), 0);
            var.sqldata = data[static_cast<std::size_t>(i)].data();
            if (var.sqltype & 1)
                var.sqlind = &indicators[static_cast<std::size_t>(i)];
        }
    }

    // An out-of-range index gives nullptr, which the ibData getters read as NULL.
    const XSQLVAR* Column(int index) const {
        XSQLDA* da = sqlda->get();
        if (index < 0 || index >= da->sqld)
            return nullptr;
        return &da->sqlvar[index];
    }

    std::unique_ptr<XsqldaBuffer> sqlda;
    std::vector<std::vector<char>> data;
    std::vector<ISC_SHORT> indicators;
};

namespace {
// Raised on each successful statement allocation. Nothing shown lowers it, so
// PreparedStatementCount reports a running total.
std::atomic<long> g_preparedStatements{0};
}  // namespace

// A prepared statement with its output columns and its kind.
struct PreparedStatement {
    std::string key;
    isc_stmt_handle handle = 0;
    std::unique_ptr<ibReader::Columns> columns;
    long type = 0;
    bool busy = false;  // held by a reader or an execution
    bool kept = false;  // owned by its attachment's map

    PreparedStatement() = default;
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    // Drops the server statement and ignores any error.
    ~PreparedStatement() {
        if (handle != 0) {
            ISC_STATUS ignored[20];
            isc_dsql_free_statement(ignored, &handle, DSQL_drop);
        }
    }

    // The first prepare describes at most one column. When the statement has more, the descriptor
    // is enlarged and described again before the buffers are allocated. If a later step throws,
    // the unique_ptr frees the handle. type stays 0 when the reply does not start with the type
    // item.
    static std::unique_ptr<PreparedStatement> Make(isc_db_handle* db, ibTransaction* tr, const std::string& text,
                                                   short dialect, ibError& owner, ISC_STATUS* status) {
        auto made = std::make_unique<PreparedStatement>();
        made->columns = std::make_unique<ibReader::Columns>(1);
        if (isc_dsql_allocate_statement(status, db, &made->handle))
            throw ibException(owner.GetErrorText());
        ++g_preparedStatements;
        if (isc_dsql_prepare(status, tr->Handle(), &made->handle, 0, text.c_str(), dialect,
                             made->columns->sqlda->get()))
            throw ibException(owner.GetErrorText());
        XSQLDA* out = made->columns->sqlda->get();
        if (out->sqld > out->sqln) {
            made->columns->Resize(out->sqld);
            if (isc_dsql_describe(status, &made->handle, SQLDA_VERSION1, made->columns->sqlda->get()))
                throw ibException(owner.GetErrorText());
        }
        made->columns->Allocate();
        char item = isc_info_sql_stmt_type;
        char info[16] = {};
        if (isc_dsql_sql_info(status, &made->handle, 1, &item, sizeof info, info))
            throw ibException(owner.GetErrorText());
        if (info[0] == isc_info_sql_stmt_type) {
            const short length = static_cast<short>(isc_vax_integer(info + 1, 2));
            made->type = isc_vax_integer(info + 3, length);
        }
        return made;
    }
};

PreparedStatement* ibDatabase::TakeStatement(const std::string& text, short dialect, ibTransaction* transaction,
                                             ibError& owner, ISC_STATUS* status) {
    // The dialect digit comes first, so "SELECT 1" in dialect 3 is keyed "3SELECT 1" and is kept
    // apart from its dialect-1 form.
    std::string key(1, static_cast<char>('0' + dialect));
    key += text;
    const auto found = statements_.find(key);
    // A kept statement is reused only while no reader or execution holds it.
    if (found != statements_.end() && !found->second->busy) {
        found->second->busy = true;
        return found->second.get();
    }
    std::unique_ptr<PreparedStatement> made = PreparedStatement::Make(&handle_, transaction, text, dialect, owner, status);
    made->busy = true;
    // A DDL statement drops every kept statement first and is itself returned unkept.
    if (made->type == isc_info_sql_stmt_ddl) {
        // Kept statements could hold the objects it changes: they go first; it is not kept.
        ReleaseStatements();
        return made.release();
    }
    // The kept one is busy, so the new statement is unkept, and GiveBackStatement deletes it.
    if (found != statements_.end())
        return made.release();  // the kept one is in use: this one lives for one use
    made->kept = true;
    made->key = std::move(key);
    PreparedStatement* raw = made.get();
    statements_.emplace(raw->key, std::move(made));
    return raw;
}

// With keep false, a kept statement is erased from the map, which destroys it and frees its
// handle. An unkept statement is always deleted.
void ibDatabase::GiveBackStatement(PreparedStatement* statement, bool keep) {
    if (!statement)
        return;
    statement->busy = false;
    if (statement->kept) {
        if (!keep)
            statements_.erase(statement->key);
        return;
    }
    delete statement;
}

// Busy statements are detached from their unique_ptr and marked unkept, so GiveBackStatement
// deletes them later. clear() destroys the rest.
void ibDatabase::ReleaseStatements() {
    // One still held by a reader leaves the map and ends when the reader gives it back.
    for (auto& entry : statements_) {
        if (entry.second->busy) {
            entry.second->kept = false;
            entry.second.release();
        }
    }
    statements_.clear();
}

long ibDatabase::PreparedStatementCount() { return g_preparedStatements.load(); }

void ibDatabase::Execute(const std::wstring& statement, const ibParams& params) {
    ibTransaction* tr = GetCurrentTransaction();
    const std::string text = platform::WideToUtf8(statement);
    if (!tr->IsActive()) {
        // No transaction of the caller's: the engine runs the statement in one of its own.
        InputMessage input(params, &handle_, tr->Handle(), *this, status_);
        isc_dsql_execute_immediate(status_, &handle_, tr->Handle(), 0, text.c_str(), kDialectImmediate, input.get());
        if (HasError())
            throw ibException(GetErrorText());
        return;
    }
    // Prepared in the dialect of immediate execution, so the statement means what it always meant.
    PreparedStatement* prepared = TakeStatement(text, kDialectImmediate, tr, *this, status_);
    try {
        InputMessage input(params, &handle_, tr->Handle(), *this, status_);
        XSQLDA* out = prepared->columns->sqlda->get();
        // execute2 is used when the statement yields a row (for instance a RETURNING clause). It
        // fills the kept column buffers, and this method ignores their contents.
        const ISC_STATUS failed =
            out->sqld > 0 ? isc_dsql_execute2(status_, tr->Handle(), &prepared->handle, SQLDA_VERSION1, input.get(), out)
                          : isc_dsql_execute(status_, tr->Handle(), &prepared->handle, SQLDA_VERSION1, input.get());
        // A failed statement goes back with keep false, so it is prepared afresh next time.
        // prepared is cleared so the catch does not give it back a second time.
        if (failed) {
            const std::string message = GetErrorText();
            GiveBackStatement(prepared, false);
            prepared = nullptr;
            throw ibException(message);
        }
    } catch (...) {
        // Other exceptions, such as parameter errors from InputMessage, return the statement still
        // kept.
        if (prepared)
            GiveBackStatement(prepared, true);
        throw;
    }
    GiveBackStatement(prepared, true);
}

ibReader::ibReader(ibDatabase* database) : database_(database) {}

ibReader::~ibReader() {
    try {
        Close();
    } catch (...) {
    }
}

void ibReader::Execute(const std::wstring& query) { Execute(query, ibParams()); }

// Frees the previous statement before anything else. When the current transaction is inactive, the
// reader starts it through its own guard, which does not own the transaction and rolls it back
// when the reader closes.
void ibReader::Execute(const std::wstring& query, const ibParams& params) {
    FreeStatement();
    singleton_ = singletonRead_ = atEnd_ = false;
    const std::string text = platform::WideToUtf8(query);
    ibTransaction* tr = database_->GetCurrentTransaction();
    if (!tr->IsActive()) {
        delete ownGuard_;
        ownGuard_ = nullptr;
        ownGuard_ = new ::TransactionGuard(tr, false);
    }
    prepared_ = database_->TakeStatement(text, kDialectPrepared, tr, *this, status_);
    statement_ = prepared_->handle;
    columns_ = prepared_->columns.get();
    auto fail = [this]() {
        const std::string message = GetErrorText();
        database_->GiveBackStatement(prepared_, false);  // prepared afresh next time
        prepared_ = nullptr;
        statement_ = 0;
        columns_ = nullptr;
        throw ibException(message);
    };
    const long type = prepared_->type;

    // A parameter failure returns the statement through FreeStatement, still kept.
    std::unique_ptr<InputMessage> input;
    try {
        input = std::make_unique<InputMessage>(params, database_->Handle(), tr->Handle(), *this, status_);
    } catch (const ibException&) {
        FreeStatement();
        throw;
    }
    // A non-query with output columns returns its one row on execution, and Fetch then hands out
    // that row once.
    const bool isQuery = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    if (!isQuery && columns_->sqlda->get()->sqld > 0) {
        // A statement with a RETURNING clause: its one row comes with the execution.
        if (isc_dsql_execute2(status_, tr->Handle(), &statement_, SQLDA_VERSION1, input->get(),
                              columns_->sqlda->get()))
            fail();
        singleton_ = true;
    } else {
        if (isc_dsql_execute(status_, tr->Handle(), &statement_, SQLDA_VERSION1, input->get()))
            fail();
        // A statement without rows makes Fetch return false at once. Only a query opens a cursor
        // that FreeStatement must close.
        if (!isQuery)
            atEnd_ = true;
        cursorOpen_ = isQuery;
    }
}

// isc_dsql_fetch returns 100 at the end of the cursor. Any other nonzero result also marks the end
// and is thrown.
bool ibReader::Fetch() {
    if (!columns_ || statement_ == 0)
        return false;
    if (singleton_) {
        if (singletonRead_)
            return false;
        singletonRead_ = true;
        return true;
    }
    if (atEnd_)
        return false;
    const ISC_STATUS result = isc_dsql_fetch(status_, &statement_, SQLDA_VERSION1, columns_->sqlda->get());
    if (result == 0)
        return true;
    if (result == 100) {
        atEnd_ = true;
        return false;
    }
    atEnd_ = true;
    throw ibException(GetErrorText());
}

// Blob info supplies the total length, used to reserve space, and the largest segment, which sets
// the read buffer: clamped to 1..65535, so a 0 reply gives a 1-byte buffer. isc_segment means the
// buffer held only part of a segment; its bytes are kept and reading goes on.
void ibReader::ReadBlob(const ISC_QUAD& blobId, std::vector<unsigned char>& out) {
    out.clear();
    ibTransaction* tr = database_->GetCurrentTransaction();
    isc_blob_handle blob = 0;
    ISC_QUAD id = blobId;
    if (isc_open_blob2(status_, database_->Handle(), tr->Handle(), &blob, &id, 0, nullptr))
        throw ibException(GetErrorText());
    auto fail = [this, &blob]() {
        const std::string message = GetErrorText();
        ISC_STATUS ignored[20];
        isc_close_blob(ignored, &blob);
        throw ibException(message);
    };
    const char items[] = {isc_info_blob_max_segment, isc_info_blob_num_segments, isc_info_blob_total_length};
    char result[256] = {};
    if (isc_blob_info(status_, &blob, sizeof items, items, sizeof result, result))
        fail();
    long segments = 0, maxSegment = 0, total = 0;
    // Each reply item is item byte, 2-byte length, value. Parsing stops at isc_info_end or at a
    // length that would run past the buffer.
    for (const char* p = result; p < result + sizeof result && *p != isc_info_end;) {
        const char item = *p++;
        if (p + 2 > result + sizeof result)
            break;
        const short length = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        if (length < 0 || p + length > result + sizeof result)
            break;
        const long value = isc_vax_integer(p, length);
        p += length;
        if (item == isc_info_blob_num_segments)
            segments = value;
        else if (item == isc_info_blob_max_segment)
            maxSegment = value;
        else if (item == isc_info_blob_total_length)
            total = value;
    }
    out.reserve(static_cast<std::size_t>(std::max(total, 0L)));
    std::vector<char> buffer(static_cast<std::size_t>(std::clamp(maxSegment, 1L, 65535L)));
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(status_, &blob, &got, static_cast<unsigned short>(buffer.size()),
                                              buffer.data());
        if (rc == isc_segstr_eof)
            break;
        if (rc != 0 && rc != isc_segment)
            fail();
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    (void)segments;
    if (isc_close_blob(status_, &blob))
        throw ibException(GetErrorText());
}

// The cursor is closed only when one was opened. The statement goes back kept for reuse.
void ibReader::FreeStatement() {
    if (prepared_) {
        if (cursorOpen_) {
            // A cursor the end of its transaction closed already makes this fail: nothing to do.
            ISC_STATUS ignored[20];
            isc_dsql_free_statement(ignored, &prepared_->handle, DSQL_close);
        }
        database_->GiveBackStatement(prepared_, true);
        prepared_ = nullptr;
    }
    cursorOpen_ = false;
    statement_ = 0;
    columns_ = nullptr;
}

// The guard is taken out first, so the cursor is closed before the guard's rollback ends the
// transaction.
void ibReader::Close() {
    ::TransactionGuard* guard = ownGuard_;
    ownGuard_ = nullptr;
    FreeStatement();
    delete guard;
}

// ---- ibData -----------------------------------------------------------------------------------

namespace {

// Yields nullptr when there is no data, or when the column is nullable and its indicator is -1.
const XSQLVAR* ValueOf(const XSQLVAR* var) {
    if (!var || !var->sqldata)
        return nullptr;
    if ((var->sqltype & 1) && var->sqlind && *var->sqlind == -1)
        return nullptr;
    return var;
}

}  // namespace

bool ibData::IsNull(int index) const {
    return !reader_->columns_ || !ValueOf(reader_->columns_->Column(index));
}

// Only VARYING and TEXT convert; any other type gives an empty string. The stored length is capped
// at sqllen. TEXT keeps its padding.
void ibData::GetString(int index, std::wstring& out) const {
    out.clear();
    const XSQLVAR* var = reader_->columns_ ? ValueOf(reader_->columns_->Column(index)) : nullptr;
    if (!var)
        return;
    switch (var->sqltype & ~1) {
    case SQL_VARYING: {
        ISC_USHORT length = 0;
        std::memcpy(&length, var->sqldata, 2);
        length = std::min<ISC_USHORT>(length, static_cast<ISC_USHORT>(var->sqllen));
        out = platform::Utf8ToWide(std::string_view(var->sqldata + 2, length));
        break;
    }
    case SQL_TEXT:
        out = platform::Utf8ToWide(std::string_view(var->sqldata, static_cast<std::size_t>(var->sqllen)));
        break;
    default:
        break;
    }
}

std::wstring ibData::GetString(int index) const {
    std::wstring out;
    GetString(index, out);
    return out;
}

long ibData::GetLong(int index) const {
    const XSQLVAR* var = reader_->columns_ ? ValueOf(reader_->columns_->Column(index)) : nullptr;
    if (!var)
        return 0;
    switch (var->sqltype & ~1) {
    case SQL_LONG: {
        ISC_LONG n = 0;
        std::memcpy(&n, var->sqldata, sizeof n);
        return n;
    }
    case SQL_INT64: {
        ISC_INT64 n = 0;
        std::memcpy(&n, var->sqldata, sizeof n);
        // Only the low 32 bits are kept: 4294967297 (2^32 + 1) gives 1.
        return static_cast<ISC_LONG>(static_cast<std::uint32_t>(n & 0xFFFFFFFF));
    }
    default:
        return 0;
    }
}

short ibData::GetShort(int index) const {
    const XSQLVAR* var = reader_->columns_ ? ValueOf(reader_->columns_->Column(index)) : nullptr;
    // Only SMALLINT columns are read; any other type gives 0.
    if (!var || (var->sqltype & ~1) != SQL_SHORT)
        return 0;
    ISC_SHORT n = 0;
    std::memcpy(&n, var->sqldata, sizeof n);
    return n;
}

double ibData::GetDouble(int index) const {
    const XSQLVAR* var = reader_->columns_ ? ValueOf(reader_->columns_->Column(index)) : nullptr;
    if (!var)
        return 0.0;
    switch (var->sqltype & ~1) {
    case SQL_DOUBLE: {
        double d = 0.0;
        std::memcpy(&d, var->sqldata, sizeof d);
        return d;
    }
    case SQL_FLOAT: {
        float f = 0.0f;
        std::memcpy(&f, var->sqldata, sizeof f);
        return f;
    }
    default:
        return 0.0;
    }
}

void ibData::GetTimestamp(int index, struct tm& out) const {
    // Reset first, so NULL or another type leaves an all-zero tm. For a DATE the time fields are
    // set to 0.
    out = tm{};
    const XSQLVAR* var = reader_->columns_ ? ValueOf(reader_->columns_->Column(index)) : nullptr;
    if (!var)
        return;
    switch (var->sqltype & ~1) {
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts{};
        std::memcpy(&ts, var->sqldata, sizeof ts);
        isc_decode_timestamp(&ts, &out);
        break;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE date{};
        std::memcpy(&date, var->sqldata, sizeof date);
        isc_decode_sql_date(&date, &out);
        out.tm_hour = out.tm_min = out.tm_sec = 0;
        break;
    }
    default:
        break;
    }
}

void ibData::GetBlob(int index, std::vector<unsigned char>& out) const {
    out.clear();
    const XSQLVAR* var = reader_->columns_ ? ValueOf(reader_->columns_->Column(index)) : nullptr;
    if (!var || (var->sqltype & ~1) != SQL_BLOB)
        return;
    ISC_QUAD id{};
    std::memcpy(&id, var->sqldata, sizeof id);
    // The blob is read through the reader's current transaction.
    reader_->ReadBlob(id, out);
}

}  // namespace ibase

// ---- TransactionGuard -------------------------------------------------------------------------

TransactionGuard::TransactionGuard(ibase::ibTransaction* transaction, bool owns)
    : transaction_(transaction), owns_(owns) {
    if (!transaction_->Start()) {
        // The caller still owns the transaction when the guard could not be made.
        throw ibase::ibException(transaction_->GetErrorText());
    }
}

// Rolls back unless Commit or Rollback already succeeded, which clears transaction_. Deletes the
// transaction only when the guard owns it.
TransactionGuard::~TransactionGuard() {
    if (!transaction_)
        return;
    transaction_->Rollback();
    if (owns_)
        delete transaction_;
}

void TransactionGuard::Commit() {
    if (!transaction_)
        return;
    // On failure transaction_ stays set, so the destructor still attempts a rollback.
    if (!transaction_->Commit())
        throw ibase::ibException(transaction_->GetErrorText());
    if (owns_)
        delete transaction_;
    transaction_ = nullptr;
}

void TransactionGuard::Rollback() {
    if (!transaction_)
        return;
    // On failure transaction_ stays set, so the destructor tries the rollback again.
    if (!transaction_->Rollback())
        throw ibase::ibException(transaction_->GetErrorText());
    if (owns_)
        delete transaction_;
    transaction_ = nullptr;
}
