/*
 * Implements the stream fixture in two builds chosen by HG_STREAM_VIA_LIBRARY. One build takes
 * streams, sync runs and queries from the loaded library by ordinal. The other takes them from the
 * linked stream code and a StoreDatabase it owns. Both builds open an acme/me stream in SetUp and
 * wrap it in the connection that Make, SaveNew, Load and LoadList use. TearDown drops that
 * connection before the database or library goes away, and the shared helpers below work only
 * through the connection's objects and plain queries.
 */
#include "stream_fixture.h"

#include "platform/text.h"

#ifdef HG_STREAM_VIA_LIBRARY
#include "store/api/stowkeeper_exports.h"
#else
#include "platform/oledate.h"
#include "store/db/object.h"
#include "store/schema/entities.h"
#include "store/stream/freshbooks_stream.h"
#endif

namespace stream_test {

#ifdef HG_STREAM_VIA_LIBRARY

void StreamTest::SetUp() {
    StowkeeperLibrary::SetUp();
    // GTEST_SKIP in SetUp skips the test body too, so the connection_ left empty here is never
    // used.
    if (!library_->Ordinal(stowkeeper::kGetFreshbooksStream))
        GTEST_SKIP() << "libstowkeeper offers no offline stream by ordinal 4 yet";
    UseCurrentDatabase();
    lw::DataStream* stream = OpenStream(L"acme", L"me");
    // The one stream is passed in both stream positions of the connection.
    connection_ = std::make_unique<lw::Connection>(stream, stream, 5, L"acme", L"me");
}

void StreamTest::TearDown() {
    connection_.reset();  // every stream goes back before the library is unloaded
    StowkeeperLibrary::TearDown();
}

lw::DataStream* StreamTest::OpenStream(const wchar_t* account, const wchar_t* user) {
    lw::DataStream* stream = Entry<stowkeeper::GetFreshbooksStreamFn>(stowkeeper::kGetFreshbooksStream)(account, user);
    EXPECT_NE(stream, nullptr);
    return stream;
}

long StreamTest::NewSyncRun() { return Entry<stowkeeper::GetNewSyncIDFn>(stowkeeper::kGetNewSyncID)(0); }

long StreamTest::QueryLong(const std::wstring& sql) { return File().Number(sql); }

std::wstring StreamTest::Counter(const wchar_t* key) {
    const std::wstring value =
        File().Text(L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = '" + std::wstring(key) + L"'");
    // A missing setting comes back here as the text "<no row>" and is mapped to "", so both builds
    // answer a missing counter alike.
    return value == L"<no row>" ? L"" : value;
}

#else

void StreamTest::SetUp() {
    database_ = std::make_unique<schema_test::StoreDatabase>();
    lw::DataStream* stream = OpenStream(L"acme", L"me");
    connection_ = std::make_unique<lw::Connection>(stream, stream, 5, L"acme", L"me");
}

void StreamTest::TearDown() {
    // The connection goes first, so no stream outlives the database it works on.
    connection_.reset();
    database_.reset();
}

lw::DataStream* StreamTest::OpenStream(const wchar_t* account, const wchar_t* user) {
    return lw::Freshbooks::GetFreshbooksStream(account, user);
}

long StreamTest::NewSyncRun() {
    TransactionScope transaction;
    STK::FreshbooksSync run;
    run.SetOperation(STK::SyncDownload);
    run.SetStartedAt(platform::OleDateNowLocal());
    run.Save();
    // The run row is committed before its id is handed to the tests.
    transaction.Commit();
    return run.GetId();
}

long StreamTest::QueryLong(const std::wstring& sql) { return schema_test::QueryLong(sql); }

std::wstring StreamTest::Counter(const wchar_t* key) {
    const auto rows = schema_test::QueryTexts(L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = ?", 1,
                                              ibase::ibParams().Text(key));
    return rows.empty() ? L"" : rows[0][0];
}

#endif

std::shared_ptr<lw::Object> StreamTest::Make(lw::Connection& connection, int type) {
    auto object = connection.CreateObject(type);
    // EXPECT_NE only records a failure, so a caller can still get back a null object.
    EXPECT_NE(object, nullptr) << type;
    return object;
}

void StreamTest::Set(lw::Object& object, const Fields& fields) {
    for (const auto& [field, text] : fields)
        object.GetWriteData()->SetValue(field, 0, text);
}

// A refused save is reported with its type and message as a test failure and then rethrown, so the
// test stops unless it catches the message. On success field 1 holds the service id, a made-up one
// such as "Client 1" when none was set.
std::wstring StreamTest::SaveNew(int type, const Fields& fields) {
    auto object = Make(type);
    Set(*object, fields);
    try {
        object->Save();
    } catch (const std::wstring& message) {
        ADD_FAILURE() << "save of type " << type << ": " << platform::WideToUtf8(message);
        throw;
    }
    return object->ReadValue(1);
}

void SetKey(lw::FreshbooksParams& params, int type, const std::wstring& key) {
    switch (type) {
    case lw::kFreshbooksClient: params.clientId = key; break;
    case lw::kFreshbooksInvoice: params.invoiceId = key; break;
    case lw::kFreshbooksItem: params.itemId = key; break;
    case lw::kFreshbooksPayment: params.paymentId = key; break;
    case lw::kFreshbooksTax: params.taxName = key; break;
    case lw::kFreshbooksProject: params.projectId = key; break;
    case lw::kFreshbooksTask: params.taskId = key; break;
    case lw::kFreshbooksTimeEntry: params.timeEntryId = key; break;
    // An unkeyed type records a failure and leaves params as they were.
    default: ADD_FAILURE() << "no key for type " << type;
    }
}

std::shared_ptr<lw::Object> StreamTest::Load(int type, const std::wstring& key) {
    lw::FreshbooksParams params;
    SetKey(params, type, key);
    auto object = Make(type);
    object->Load(&params);
    return object;
}

std::shared_ptr<lw::Object> StreamTest::LoadList(int type, const lw::FreshbooksParams& params) {
    auto object = Make(type);
    // Load takes a non-const pointer, so the caller's params are copied first.
    lw::FreshbooksParams copy = params;
    object->Load(&copy);
    return object;
}

std::vector<std::wstring> StreamTest::Column(const lw::Object& list, int field) {
    std::vector<std::wstring> values;
    // The item count is taken from field 1, and the requested field is read up to that count.
    const int count = list.GetReadData()->GetCount(1);
    for (int i = 0; i < count; ++i)
        values.push_back(list.GetReadData()->GetValue(field, i));
    return values;
}

long StreamTest::Count(const std::wstring& table) { return QueryLong(L"SELECT COUNT(*) FROM " + table); }

void StreamTest::SaveWorkBasics() {
    SaveNew(lw::kFreshbooksClient, {{1, L"c1"}, {4, L"Org One"}});
    SaveNew(lw::kFreshbooksTask, {{1, L"t1"}, {2, L"Design"}});
    // The project names client c1 in field 6, so the client is saved before it.
    SaveNew(lw::kFreshbooksProject, {{1, L"p1"}, {2, L"Site"}, {6, L"c1"}});
}

}  // namespace stream_test
