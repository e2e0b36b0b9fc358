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
#include "store_fixture.h"

namespace stream_test {

namespace lw = quillmere::ledgerWeave;
using Fields = std::vector<std::pair<int, std::wstring>>;  // (field, text) at index 0

class StreamTest : public ::testing::Test {
protected:
    StreamTest();
    ~StreamTest() override;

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
    static std::wstring Counter(const wchar_t* key);
    static long Count(const std::wstring& table);

    // A client, a project and a task of the account, for entries and payments to refer to.
    void SaveWorkBasics();

    schema_test::StoreDatabase database_;
    std::unique_ptr<lw::Connection> connection_;
};

// The key member of a single object's request.
void SetKey(lw::FreshbooksParams& params, int type, const std::wstring& key);

}  // namespace stream_test
