#pragma once
// A connection over an offline stream on a real store database in a temporary folder, and
// helpers to set, save and load objects by field number.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ledgerweave/connection.h"
#include "ledgerweave/request_params.h"
#ifdef HG_STREAM_VIA_LIBRARY
#include "stowkeeper_fixture.h"
#else
#include "store_fixture.h"
#endif

namespace stream_test {

namespace lw = quillmere::ledgerWeave;
using Fields = std::vector<std::pair<int, std::wstring>>;  // (field, text) at index 0

#ifdef HG_STREAM_VIA_LIBRARY
// The same cases under their own name, so that the two programs' tests stay apart in CTest.
#define StreamTest LibraryStreamTest
// The streams come from the built libstowkeeper.so by ordinal 4, over a database file that the
// library's own version check brought to the current schema.
using StreamTestBase = stowkeeper_test::StowkeeperLibrary;
#else
// The streams come from the stream library linked into the test, over a database file that the
// schema's version check brought to the current schema.
using StreamTestBase = ::testing::Test;
#endif

class StreamTest : public StreamTestBase {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new stream for (account, user), as ordinal 4 hands it out.
    lw::DataStream* OpenStream(const wchar_t* account, const wchar_t* user);
    // The id of a new synchronisation run.
    long NewSyncRun();

    // A new object of the type on the connection (or on another connection).
    std::shared_ptr<lw::Object> Make(int type) { return Make(*connection_, type); }
    static std::shared_ptr<lw::Object> Make(lw::Connection& connection, int type);
    // Sets the fields through the changes layer.
    static void Set(lw::Object& object, const Fields& fields);
    // A new object of the type with the fields set, saved; answers its service id.
    std::wstring SaveNew(int type, const Fields& fields);
    // A single object loaded by the key member of its type, or a list loaded with `params`.
    std::shared_ptr<lw::Object> Load(int type, const std::wstring& key);
    std::shared_ptr<lw::Object> LoadList(int type, const lw::FreshbooksParams& params = {});
    // Field f of the items of a list, in order.
    static std::vector<std::wstring> Column(const lw::Object& list, int field);

    // The number as text of a counter setting ("" when missing).
    std::wstring Counter(const wchar_t* key);
    long Count(const std::wstring& table);
    // The first column of the first row of a query as a number.
    long QueryLong(const std::wstring& sql);

    // A client, a project and a task of the account, for entries and payments to refer to.
    void SaveWorkBasics();

#ifndef HG_STREAM_VIA_LIBRARY
    std::unique_ptr<schema_test::StoreDatabase> database_;
#endif
    std::unique_ptr<lw::Connection> connection_;
};

// The key member of a single object's request.
void SetKey(lw::FreshbooksParams& params, int type, const std::wstring& key);

}  // namespace stream_test
