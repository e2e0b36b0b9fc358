// The store's own paths against the same work done with plain client calls, in one process on
// the same database files (forced writes on, as the store leaves them):
//   - saving one time entry through the offline stream, in stores of 1,000 and 50,000 entries,
//     against the same reads and writes as prepared client statements in one transaction;
//   - listing one month of 50,000 entries through the stream against the plain StoreSql list.
// Each runs 5 repetitions and reports min, median and max.
//   store_paths_benchmark [benchmark options]

#include <benchmark/benchmark.h>
#include <ibase.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ledgerweave/connection.h"
#include "ledgerweave/request_params.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "store/db/object.h"
#include "store/schema/entities.h"
#include "store/schema/schema_upgrade.h"
#include "store/schema/store_sql.h"
#include "store/stream/freshbooks_stream.h"

namespace {

namespace lw = quillmere::ledgerWeave;

// fb_interpret turns the first message of the status vector into text, up to 512 bytes, and that
// text is thrown as std::runtime_error.
[[noreturn]] void Fail(const ISC_STATUS* status) {
    char text[512] = {};
    const ISC_STATUS* cursor = status;
    fb_interpret(text, sizeof text, &cursor);
    throw std::runtime_error(text);
}

// A prepared statement of the plain client with integer, text and double inputs and at most one
// integer result.
class RawStatement {
public:
    // Prepares with SQL dialect 3 and describes the outputs into out_, which has room for one
    // column. in_ is created with sqln and sqld equal to inputs, so the inputs are never described
    // and Bind fills their entries directly.
    RawStatement(isc_db_handle* db, isc_tr_handle* tr, const char* sql, int inputs) : in_(Sqlda(inputs)), out_(Sqlda(1)) {
        if (isc_dsql_allocate_statement(status_, db, &handle_) ||
            isc_dsql_prepare(status_, tr, &handle_, 0, sql, 3, out_.get()))
            Fail(status_);
        // Only the first output column is bound, as a 32-bit integer. The +1 marks it as nullable,
        // so the client writes its null flag into resultNull_.
        hasResult_ = out_->sqld > 0;
        if (hasResult_) {
            out_->sqlvar[0].sqltype = SQL_LONG + 1;
            out_->sqlvar[0].sqllen = sizeof result_;
            out_->sqlvar[0].sqlscale = 0;
            out_->sqlvar[0].sqldata = reinterpret_cast<char*>(&result_);
            out_->sqlvar[0].sqlind = &resultNull_;
        }
        // Each input gets a byte buffer owned by the statement, so bound values outlive the setter
        // calls that passed them.
        buffers_.resize(static_cast<std::size_t>(inputs));
    }
    ~RawStatement() { isc_dsql_free_statement(status_, &handle_, DSQL_drop); }

    RawStatement& Long(int index, ISC_LONG value) {
        Bind(index, SQL_LONG, &value, sizeof value);
        return *this;
    }
    RawStatement& Double(int index, double value) {
        Bind(index, SQL_DOUBLE, &value, sizeof value);
        return *this;
    }
    // The client's VARYING layout is a two-byte length in host byte order followed by the bytes.
    // Bind sets sqllen to the whole buffer, so it is reset to the text's length: "p" gives 3 bytes
    // and sqllen 1.
    RawStatement& Text(int index, const std::string& text) {
        std::string bytes(2, '\0');
        const unsigned short length = static_cast<unsigned short>(text.size());
        std::memcpy(bytes.data(), &length, 2);
        bytes += text;
        Bind(index, SQL_VARYING, bytes.data(), bytes.size());
        in_->sqlvar[index].sqllen = static_cast<ISC_SHORT>(text.size());
        return *this;
    }
    // The current local time, encoded as a client timestamp.
    RawStatement& Now(int index) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        ISC_TIMESTAMP stamp{};
        isc_encode_timestamp(&local, &stamp);
        Bind(index, SQL_TIMESTAMP, &stamp, sizeof stamp);
        return *this;
    }

    // Runs the statement; its one result (0 when it has none or no row).
    long Run(isc_tr_handle* tr) {
        // A statement without inputs is run with a null input descriptor.
        XSQLDA* in = in_->sqln > 0 ? in_.get() : nullptr;
        // The result is reset before each run, so a null result returns 0 and no earlier value is
        // left behind.
        resultNull_ = 0;
        result_ = 0;
        if (hasResult_) {
            if (isc_dsql_execute2(status_, tr, &handle_, SQLDA_VERSION1, in, out_.get()))
                Fail(status_);
        } else if (isc_dsql_execute(status_, tr, &handle_, SQLDA_VERSION1, in)) {
            Fail(status_);
        }
        return resultNull_ ? 0 : result_;
    }

private:
    // The descriptors are allocated with calloc, so they are released with free.
    struct Free {
        void operator()(XSQLDA* d) const { std::free(d); }
    };
    using SqldaPtr = std::unique_ptr<XSQLDA, Free>;
    static SqldaPtr Sqlda(int n) {
        // Sized for at least one entry, so that XSQLDA_LENGTH is never given zero. calloc leaves
        // every other field zeroed.
        auto* d = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n > 0 ? n : 1)));
        d->version = SQLDA_VERSION1;
        d->sqln = d->sqld = static_cast<ISC_SHORT>(n);
        return SqldaPtr(d);
    }
    void Bind(int index, short type, const void* data, std::size_t size) {
        auto& buffer = buffers_[static_cast<std::size_t>(index)];
        buffer.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
        XSQLVAR& var = in_->sqlvar[index];
        var.sqltype = type;
        var.sqllen = static_cast<ISC_SHORT>(size);
        var.sqlscale = 0;
        var.sqlsubtype = 0;
        var.sqldata = buffer.data();
        // A null sqlind marks the input as never null.
        var.sqlind = nullptr;
    }

    ISC_STATUS status_[20] = {};
    isc_stmt_handle handle_ = 0;
    SqldaPtr in_, out_;
    std::vector<std::vector<char>> buffers_;
    bool hasResult_ = false;
    ISC_LONG result_ = 0;
    short resultNull_ = 0;
};

// One time entry's reads and writes, as the stream does them, with statements prepared once:
// the account, project and task by their keys, the counter, the OBJECTS row, the entry, the
// counter back; one transaction.
class RawSaver {
public:
    // Attaches with the given parameter buffer. The statements are prepared inside a transaction
    // that is then committed; they stay prepared and are reused by Save in new transactions.
    explicit RawSaver(const std::string& file) {
        const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
        if (isc_attach_database(status_, 0, file.c_str(), &db_, sizeof dpb, dpb))
            Fail(status_);
        Begin();
        account_ = std::make_unique<RawStatement>(&db_, &tr_, "SELECT OBJECT_ID FROM ACCOUNTS WHERE PROVIDER = ? AND NAME = ?", 2);
        project_ = std::make_unique<RawStatement>(&db_, &tr_, "SELECT OBJECT_ID FROM FB_PROJECTS WHERE ACCOUNT_ID = ? AND PROJECT_ID = ?", 2);
        task_ = std::make_unique<RawStatement>(&db_, &tr_, "SELECT OBJECT_ID FROM FB_TASKS WHERE ACCOUNT_ID = ? AND TASK_ID = ?", 2);
        counter_ = std::make_unique<RawStatement>(&db_, &tr_, "SELECT CAST(SETT_VALUE AS INTEGER) FROM SETTINGS WHERE SETT_FIELD = ?", 1);
        object_ = std::make_unique<RawStatement>(&db_, &tr_, "INSERT INTO OBJECTS (CREATED_ON, MODIFIED_ON) VALUES (?, ?) RETURNING OBJECT_ID", 2);
        entry_ = std::make_unique<RawStatement>(&db_, &tr_,
            "INSERT INTO FB_TIME_ENTRIES (OBJECT_ID, ACCOUNT_ID, TIME_ENTRY_ID, PROJECT_ID, TASK_ID, HOURS, NOTES, "
            "FB_DATE, LOCAL_ONLY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)", 8);
        setCounter_ = std::make_unique<RawStatement>(&db_, &tr_, "UPDATE SETTINGS SET SETT_VALUE = ? WHERE SETT_FIELD = ?", 2);
        Commit();
    }
    ~RawSaver() {
        // The statements belong to the attachment, so they are dropped before the detach. Members
        // would otherwise be destroyed only after this body.
        account_.reset(); project_.reset(); task_.reset(); counter_.reset(); object_.reset(); entry_.reset(); setCounter_.reset();
        isc_detach_database(status_, &db_);
    }

    // Runs, in one transaction, the steps a stream save takes: ids by key, the counter plus one, a
    // new OBJECTS row stamped now, the entry, then the counter written back as text. A stored "41"
    // gives the entry id "TimeEntry 42".
    void Save(const std::string& date) {
        Begin();
        const long account = account_->Text(0, "Freshbooks").Text(1, "Bench").Run(&tr_);
        const long project = project_->Long(0, account).Text(1, "p").Run(&tr_);
        const long task = task_->Long(0, account).Text(1, "t").Run(&tr_);
        const long counter = counter_->Text(0, "LAST_FB_TIME_ENTRY_ID").Run(&tr_) + 1;
        const long id = object_->Now(0).Now(1).Run(&tr_);
        entry_->Long(0, id).Long(1, account).Text(2, "TimeEntry " + std::to_string(counter)).Long(3, project)
            .Long(4, task).Double(5, 1.5).Text(6, "Some notes").Text(7, date).Run(&tr_);
        setCounter_->Text(0, std::to_string(counter)).Text(1, "LAST_FB_TIME_ENTRY_ID").Run(&tr_);
        Commit();
    }

private:
    void Begin() {
        // A writing snapshot transaction that waits on lock conflicts. The buffer is static, so it
        // is built once.
        static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
        if (isc_start_transaction(status_, &tr_, 1, &db_, static_cast<unsigned short>(sizeof tpb), tpb))
            Fail(status_);
    }
    void Commit() {
        if (isc_commit_transaction(status_, &tr_))
            Fail(status_);
    }

    ISC_STATUS status_[20] = {};
    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
    std::unique_ptr<RawStatement> account_, project_, task_, counter_, object_, entry_, setCounter_;
};

// A store file with `entries` time entries over four years (about a thousand a month at 50,000).
struct Store {
    // file stays empty until the file for this size has been made.
    std::filesystem::path file;
    long account = 0;
};

// The temporary folder of the store files, removed at exit.
struct BenchFolder {
    // One folder per process, so runs in separate processes keep their files apart.
    BenchFolder() : path(std::filesystem::temp_directory_path() / ("hg-paths-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

std::filesystem::path Folder() {
    // Created on the first call and removed when static objects are destroyed at exit.
    static const BenchFolder folder;
    return folder.path;
}

// The stream connection over the store that is currently open. It is reset before the store
// switches and before main releases the database.
std::unique_ptr<lw::Connection> g_connection;

// Makes (once) and opens the store of that size; the stream's connection is over it.
const Store& OpenStore(int entries) {
    // Stores are kept by entry count, and open records which one the path override points at. Only
    // one file is open at a time: switching drops the connection, releases the database, repoints
    // the override and connects again.
    static std::map<int, Store> stores;
    static int open = -1;
    auto& store = stores[entries];
    if (open == entries)
        return store;
    g_connection.reset();
    StoreSql::GetInstance().ReleaseDatabase();
    // A file made by an earlier call is only reopened, not refilled, so it keeps the entries that
    // earlier benchmarks saved into it.
    const bool made = !store.file.empty();
    store.file = Folder() / ("store-" + std::to_string(entries) + ".fdb");
    if (!made)
        DatabaseSession::CreateDatabaseFile(store.file, MemoryDatabaseSettings::DefaultPassword());
    DatabaseSession::GetDatabasePathOverride() = store.file.string();
    open = entries;
    if (CheckSchemaVersion() != SchemaCurrent)
        throw std::runtime_error("schema not current");
    lw::DataStream* stream = lw::Freshbooks::GetFreshbooksStream(L"Bench", L"me");
    g_connection = std::make_unique<lw::Connection>(stream, stream, 5, L"Bench", L"me");
    if (made)
        return store;
    auto save = [](int type, std::initializer_list<std::pair<int, std::wstring>> fields) {
        auto object = g_connection->CreateObject(type);
        for (const auto& [field, text] : fields)
            object->GetWriteData()->SetValue(field, 0, text);
        object->Save();
    };
    // The first rows go through the stream. The account id is then looked up by provider and name,
    // after these saves.
    save(lw::kFreshbooksProject, {{1, L"p"}, {2, L"Project"}});
    save(lw::kFreshbooksTask, {{1, L"t"}, {2, L"Task"}});
    save(lw::kFreshbooksTimeEntry, {{2, L"p"}, {3, L"t"}, {4, L"1.5"}, {6, L"2021-01-01"}});
    store.account = STK::Account::FindId(L"Freshbooks", L"Bench");
    TransactionScope scope;
    DatabaseAccess access;
    ibase::ibReader block(access.Database());
    // The block starts at i = 1, so the stream's entry plus entries − 1 block rows give exactly
    // entries rows: 1 + 999 at 1,000. Dates follow MOD(i, 1461) from 2021-01-01, as the stream
    // entry sits at offset 0.
    block.Execute(
        L"EXECUTE BLOCK AS DECLARE i INTEGER = 1; DECLARE id INTEGER; DECLARE p INTEGER; DECLARE t INTEGER; BEGIN "
        L"SELECT OBJECT_ID FROM FB_PROJECTS WHERE PROJECT_ID = 'p' INTO :p; "
        L"SELECT OBJECT_ID FROM FB_TASKS WHERE TASK_ID = 't' INTO :t; "
        L"WHILE (i < " + std::to_wstring(entries) + L") DO BEGIN "
        L"INSERT INTO OBJECTS (CREATED_ON, MODIFIED_ON) VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) "
        L"RETURNING OBJECT_ID INTO :id; "
        L"INSERT INTO FB_TIME_ENTRIES (OBJECT_ID, ACCOUNT_ID, TIME_ENTRY_ID, PROJECT_ID, TASK_ID, HOURS, NOTES, "
        L"FB_DATE, LOCAL_ONLY) VALUES (:id, " + std::to_wstring(store.account) + L", 'te' || :i, :p, :t, "
        L"1.5, 'Some notes', CAST(DATEADD(DAY, MOD(:i, 1461), DATE '2021-01-01') AS VARCHAR(10)), 0); "
        L"i = i + 1; END END");
    // The reader is closed before the commit.
    block.Close();
    scope.Commit();
    return store;
}

std::wstring Day(long i) {
    wchar_t text[16];
    // Month 1 + i % 12 and day 1 + i % 28 keep every date valid: i = 13 gives 2022-02-14. All
    // dates fall in 2022, so saved entries never enter the March 2023 lists.
    std::swprintf(text, 16, L"2022-%02ld-%02ld", 1 + i % 12, 1 + i % 28);
    return text;
}

// The store size comes from the benchmark's argument. Each iteration saves one entry through the
// stream.
void StreamSave(benchmark::State& state) {
    OpenStore(static_cast<int>(state.range(0)));
    long i = 0;
    for (auto _ : state) {
        auto entry = g_connection->CreateObject(lw::kFreshbooksTimeEntry);
        auto* data = entry->GetWriteData();
        data->SetValue(2, 0, L"p");
        data->SetValue(3, 0, L"t");
        data->SetValue(4, 0, L"1.5");
        data->SetValue(5, 0, L"Some notes");
        data->SetValue(6, 0, Day(i++));
        entry->Save();
    }
}

void RawSave(benchmark::State& state) {
    const Store& store = OpenStore(static_cast<int>(state.range(0)));
    // The saver opens its own attachment to the file while the store's connection stays open.
    RawSaver raw(store.file.string());
    long i = 0;
    for (auto _ : state)
        raw.Save(platform::WideToUtf8(Day(i++)));
}

// As in the 50,000 setup, March 2023 holds 34 entries a day, 1,054 in all.
void StoreSqlMonthList(benchmark::State& state) {
    const Store& store = OpenStore(50000);
    const double from = platform::OleDateFromCalendar({2023, 3, 1, 0, 0, 0});
    const double to = platform::OleDateFromCalendar({2023, 3, 31, 23, 59, 59});
    std::size_t found = 0;
    for (auto _ : state) {
        std::list<STK::FreshbooksTimeEntry> entries;
        STK::FreshbooksTimeEntry::List(store.account, entries, from, to);
        found = entries.size();
    }
    state.counters["entries"] = static_cast<double>(found);
}

void StreamMonthList(benchmark::State& state) {
    OpenStore(50000);
    int found = 0;
    for (auto _ : state) {
        // The list is filled from date texts, and its count is the number of consecutive indexes
        // of field 1.
        auto list = g_connection->CreateObject(lw::kFreshbooksTimeEntries);
        lw::FreshbooksParams params;
        params.dateFrom = L"2023-03-01";
        params.dateTo = L"2023-03-31";
        list->Load(&params);
        found = list->GetReadData()->GetCount(1);
    }
    state.counters["entries"] = found;
}

// Give the smallest and largest value of a repetition's results for ComputeStatistics.
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Five repetitions each, reporting only the aggregates, with min and max added, in milliseconds.
#define HG_PATH_BENCHMARK(function)                                                                   \
    BENCHMARK(function)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", Min)    \
        ->ComputeStatistics("max", Max)->Unit(benchmark::kMillisecond)

// A fixed 200 iterations, so each repetition adds 200 entries to the file it saves into.
HG_PATH_BENCHMARK(RawSave)->Arg(1000)->Arg(50000)->Iterations(200);
HG_PATH_BENCHMARK(StreamSave)->Arg(1000)->Arg(50000)->Iterations(200);
HG_PATH_BENCHMARK(StoreSqlMonthList)->Iterations(10);
HG_PATH_BENCHMARK(StreamMonthList)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        // The store's instance is created before any benchmark opens a file. Failures thrown as
        // std::wstring or as std::exception both end the run with status 1.
        StoreSql::GetInstance();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::wstring& message) {
        std::fprintf(stderr, "failed: %ls\n", message.c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    // The connection is dropped before the database is released, in the same order OpenStore uses
    // when it switches stores.
    g_connection.reset();
    StoreSql::GetInstance().ReleaseDatabase();
    benchmark::Shutdown();
    return 0;
}
