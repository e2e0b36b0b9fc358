#pragma once
// Test fakes for the providers behind a Connection: the connector libraries and the local store
// sit outside the unit under test, so tests hand a Connection these instead.
//
//   testsupport::FakeDataStream stream("fb");
//   stream.SetLoadData(lw::kFreshbooksClients, {{1, 0, L"7"}, {2, 0, L"Acme"}});
//   lw::Connection connection(&stream, &stream, 2, L"acct", L"token");
//   auto clients = connection.Create<lw::FreshbooksClients>();
//   clients->Load(&params);               // fills the loaded layer from SetLoadData
//   stream.FailOn(FakeDataStream::Op::Save, L"offline");   // the next saves throw L"offline"
//   stream.Calls();                       // what the stream was asked, with snapshots
//
// The stream does not delete itself on Release (the test owns it); ReleaseCount tells how often
// it was given back.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ledgerweave/data_stream.h"
#include "ledgerweave/object.h"
#include "ledgerweave/provider_data.h"
#include "ledgerweave/request_params.h"

namespace testsupport {

namespace lw = quillmere::ledgerWeave;

// One value of a layer.
struct FieldValue {
    int field = 0;
    int index = 0;
    std::wstring value;
};

// One call on a fake stream or a change to a fake bag, in the order they happened.
struct CallRecord {
    std::string source;  // the name of the stream (bags carry the name of the stream that made them)
    std::string what;    // stream: "Save", "Delete", "Load", "CreateProviderData", "Release";
                         // bag: "SetValue", "Clear", "Commit", "Destroy"
    const void* who = nullptr;  // the stream or the bag
    int objectType = 0;         // stream calls: the object's type, or the type asked for
    int field = 0;              // SetValue
    int index = 0;              // SetValue
    std::wstring value;         // SetValue
};
// The log a stream and its bags share. Safe to write from several threads.
class CallLog {
public:
    void Add(CallRecord record);
    std::vector<CallRecord> Entries() const;
    // The newest entry; an empty record when there is none.
    CallRecord Last() const;
    // The entries of the given kinds (all when none are given), as "source:what".
    std::vector<std::string> Events(std::initializer_list<std::string_view> kinds = {}) const;

private:
    mutable std::mutex mutex_;
    std::vector<CallRecord> entries_;
};

// A real in-memory field bag with the rules of a provider's layer (see ObjectProviderData):
// - Single: committed values and pending changes; GetValue answers pending, then committed;
//   IsChanged is true for a pending key; Commit replaces the committed set by the pending one;
//   GetCount answers the integer held in a count field (pending first), 0 for other fields.
// - Collection: one set of values; IsChanged false; Commit does nothing; GetCount counts the
//   consecutive indexes 0, 1, ... that hold the field.
// FindNextIndex answers for the indexed fields only (items in ascending index whose field holds
// the whole value), -1 otherwise. Reads are not recorded; SetValue, Clear, Commit and the
// destruction are, into the shared log when one is given.
class FakeProviderData : public lw::ObjectProviderData {
public:
    enum class Form { Single, Collection };

    FakeProviderData(Form form, std::set<int> countFields = {}, std::set<int> indexedFields = {},
                     std::shared_ptr<CallLog> log = nullptr, std::string source = "bag");
    ~FakeProviderData() override;

    // The bag a provider makes for the object type: collections (types 3, 4, 7, 8, 10, 11, 13,
    // 15, 17, 19) are Collection, the rest Single; count fields: invoice 29, project 8, Blinksale
    // invoice 30, 35 and 43; indexed fields: invoices 2, payments 2 and 6.
    static std::unique_ptr<FakeProviderData> ForType(int objectType, std::shared_ptr<CallLog> log = nullptr,
                                                     std::string source = "bag");

    std::wstring GetProviderName() const override { return L"Fake"; }
    int GetCount(int field) const override;
    std::wstring GetValue(int field, int index) const override;
    void SetValue(int field, int index, const std::wstring& value) override;
    bool IsChanged(int field, int index) const override;
    void Clear() override;
    int FindNextIndex(int field, const std::wstring& value, unsigned int* cursor) const override;
    void Commit() override;

    Form GetForm() const { return form_; }
    // Every key that holds a value (committed or pending), in (field, index) order.
    std::vector<std::pair<int, int>> Keys() const;
    bool HasPending() const { return !pending_.empty(); }

private:
    using Key = std::pair<int, int>;
    void Record(const char* what, int field = 0, int index = 0, const std::wstring& value = {});

    Form form_;
    std::set<int> countFields_;
    std::set<int> indexedFields_;
    std::shared_ptr<CallLog> log_;
    std::string source_;
    std::map<Key, std::wstring> committed_;  // the values of a Collection live here
    std::map<Key, std::wstring> pending_;
};

// A provider's data stream. Every call is recorded (also one that then fails), into Calls() and
// into the shared log that the bags it makes write to as well. Calls may come from several
// threads; set the public members before that. A Release told to fail throws out of the
// Connection's destructor, which ends the program: fail it only when calling it directly.
class FakeDataStream : public lw::DataStream {
public:
    enum class Op { Save, Delete, Load, CreateProviderData, Release };

    struct StreamCall {
        Op op;
        lw::Object* object = nullptr;  // Save, Delete, Load
        int objectType = 0;            // the object's type, or the type asked of CreateProviderData
        // Save and Delete: every key of the object's two layers as the object read it at the
        // call (pending wins); filled when both layers are fake bags.
        std::map<std::pair<int, int>, std::wstring> values;
        // Load: a copy of the parameters when they were FreshbooksParams.
        std::optional<lw::FreshbooksParams> freshbooksParams;
    };

    explicit FakeDataStream(std::string name = "stream");

    int Save(lw::Object* object) override;
    int Delete(lw::Object* object) override;
    void Load(lw::Object* object, lw::RequestParams* params) override;
    lw::ObjectProviderData* CreateProviderData(int objectType) override;
    void Release() override;

    // The next `times` calls of op (every call while times is -1) throw the message as a
    // std::wstring after being recorded, before they change anything.
    void FailOn(Op op, std::wstring message, int times = -1);
    void ClearFailures() { failures_.clear(); }

    // Load writes these values into the object's loaded layer (SetValue, in order), for objects
    // of that type; then onLoad runs. With clearOnLoad set, Load first clears both layers, as the
    // local store's stream does.
    void SetLoadData(int objectType, std::vector<FieldValue> values);
    bool clearOnLoad = false;
    std::function<void(lw::Object&, lw::RequestParams*)> onLoad;

    // When not empty, Save writes this id into field 1 of both layers of the object, as the local
    // store's stream does with the id it stored; then onSave runs.
    std::wstring saveServiceId;
    std::function<void(lw::Object&)> onSave;

    // Object types for which CreateProviderData answers null (as the local store does for the
    // Blinksale types and the staff record).
    std::set<int> typesWithoutData;

    std::vector<StreamCall> Calls() const;
    int CallCount(Op op) const;
    std::optional<StreamCall> LastCall(Op op) const;  // none when there was none
    int ReleaseCount() const { return CallCount(Op::Release); }
    const std::shared_ptr<CallLog>& Log() const { return log_; }
    const std::string& Name() const { return name_; }

private:
    void Record(Op op, lw::Object* object, int objectType, lw::RequestParams* params = nullptr);
    void MaybeFail(Op op);

    mutable std::mutex mutex_;  // guards calls_, failures_ and loadData_
    std::string name_;
    std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
    std::vector<StreamCall> calls_;
    std::map<Op, std::pair<std::wstring, int>> failures_;
    std::map<int, std::vector<FieldValue>> loadData_;
};

// The name of a stream operation ("Save", ...).
const char* OpName(FakeDataStream::Op op);

}  // namespace testsupport
