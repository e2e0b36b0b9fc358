/*
 * Implements the test fakes from the header: an in-memory field bag that follows a provider
 * layer's rules, and a data stream that records each call before it may fail. Every stream
 * operation first calls Record, which snapshots the object's layers into calls_ and appends to a
 * CallLog held by shared pointer. It then calls MaybeFail, which may throw a std::wstring before
 * anything changes. Bags from CreateProviderData get that same log and the stream's name as
 * source, so their changes and destruction interleave with stream calls in one ordered log. The
 * stream's mutex guards its own lists; the log has a separate one.
 */
#include "testsupport/fakes.h"

#include "platform/numbers.h"

namespace testsupport {

namespace {

// Chooses the form in ForType: these listed types get a Collection bag and every other type a
// Single one.
bool IsCollectionType(int type) {
    switch (type) {
    case lw::kBlinksaleClients:
    case lw::kFreshbooksClients:
    case lw::kFreshbooksInvoices:
    case lw::kBlinksaleInvoices:
    case lw::kFreshbooksItems:
    case lw::kFreshbooksPayments:
    case lw::kFreshbooksTaxes:
    case lw::kFreshbooksProjects:
    case lw::kFreshbooksTasks:
    case lw::kFreshbooksTimeEntries:
        return true;
    default:
        return false;
    }
}

}  // namespace

// ---- CallLog

void CallLog::Add(CallRecord record) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(record));
}

std::vector<CallRecord> CallLog::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

CallRecord CallLog::Last() const {
    std::lock_guard lock(mutex_);
    return entries_.empty() ? CallRecord{} : entries_.back();
}

std::vector<std::string> CallLog::Events(std::initializer_list<std::string_view> kinds) const {
    std::vector<std::string> out;
    // Entries() returns a copy taken under the lock, so the filtering below runs without holding
    // it.
    for (const CallRecord& r : Entries()) {
        // With no kinds given, every entry is wanted; otherwise an entry is kept when its what
        // equals any of the kinds.
        bool wanted = kinds.size() == 0;
        for (std::string_view k : kinds)
            wanted = wanted || r.what == k;
        if (wanted)
            out.push_back(r.source + ":" + r.what);
    }
    return out;
}

// ---- FakeProviderData

FakeProviderData::FakeProviderData(Form form, std::set<int> countFields, std::set<int> indexedFields,
                                   std::shared_ptr<CallLog> log, std::string source)
    : form_(form),
      countFields_(std::move(countFields)),
      indexedFields_(std::move(indexedFields)),
      log_(std::move(log)),
      source_(std::move(source)) {}

FakeProviderData::~FakeProviderData() {
    // Logged even when the bag is destroyed by its owner through the base pointer, so tests can
    // see when a layer is released.
    Record("Destroy");
}

std::unique_ptr<FakeProviderData> FakeProviderData::ForType(int objectType, std::shared_ptr<CallLog> log,
                                                            std::string source) {
    std::set<int> countFields;
    std::set<int> indexedFields;
    switch (objectType) {
    case lw::kFreshbooksInvoice: countFields = {29}; break;
    case lw::kFreshbooksProject: countFields = {8}; break;
    case lw::kBlinksaleInvoice: countFields = {30, 35, 43}; break;
    case lw::kFreshbooksInvoices: indexedFields = {2}; break;
    case lw::kFreshbooksPayments: indexedFields = {2, 6}; break;
    default: break;
    }
    // Only the listed types get count or indexed fields; any other type gets empty sets, so
    // GetCount answers 0 for every field on a Single bag and FindNextIndex always answers -1.
    return std::make_unique<FakeProviderData>(IsCollectionType(objectType) ? Form::Collection : Form::Single,
                                              std::move(countFields), std::move(indexedFields),
                                              std::move(log), std::move(source));
}

void FakeProviderData::Record(const char* what, int field, int index, const std::wstring& value) {
    // Bags built without a log record nothing.
    if (!log_)
        return;
    CallRecord r;
    r.source = source_;
    r.what = what;
    r.who = this;
    r.field = field;
    r.index = index;
    r.value = value;
    log_->Add(std::move(r));
}

int FakeProviderData::GetCount(int field) const {
    if (form_ == Form::Single)
        return countFields_.count(field) ? static_cast<int>(platform::ParseLong(GetValue(field, 0))) : 0;
    int count = 0;
    // Stops at the first missing index: keys (5,0), (5,1) and (5,3) give a count of 2.
    while (committed_.count({field, count}))
        ++count;
    return count;
}

std::wstring FakeProviderData::GetValue(int field, int index) const {
    if (auto it = pending_.find({field, index}); it != pending_.end())
        return it->second;
    if (auto it = committed_.find({field, index}); it != committed_.end())
        return it->second;
    return {};
}

void FakeProviderData::SetValue(int field, int index, const std::wstring& value) {
    Record("SetValue", field, index, value);
    (form_ == Form::Single ? pending_ : committed_)[{field, index}] = value;
}

bool FakeProviderData::IsChanged(int field, int index) const {
    return pending_.count({field, index}) != 0;
}

void FakeProviderData::Clear() {
    Record("Clear");
    committed_.clear();
    pending_.clear();
}

int FakeProviderData::FindNextIndex(int field, const std::wstring& value, unsigned int* cursor) const {
    if (!indexedFields_.count(field))
        return -1;
    // The cursor counts the matches already returned; that many matches are skipped. With field 2
    // holding "A" at indexes 0 and 2 and "B" at 1, cursor 0 gives 0 and cursor becomes 1, the next
    // call gives 2, and a third gives -1 with the cursor unchanged.
    unsigned int skip = *cursor;
    // Scans only committed_, starting at index 0 of the field, so pending values and negative
    // indexes are never found.
    for (auto it = committed_.lower_bound({field, 0}); it != committed_.end() && it->first.first == field; ++it) {
        if (it->second != value)
            continue;
        if (skip == 0) {
            ++*cursor;
            return it->first.second;
        }
        --skip;
    }
    return -1;
}

void FakeProviderData::Commit() {
    Record("Commit");
    if (form_ == Form::Single) {
        // Committed keys that are not pending are dropped, not kept.
        committed_ = std::move(pending_);
        // A moved-from map has an unspecified state, so it is cleared to make HasPending false.
        pending_.clear();
    }
}

std::vector<std::pair<int, int>> FakeProviderData::Keys() const {
    std::set<Key> keys;
    for (const auto& [key, value] : committed_)
        keys.insert(key);
    for (const auto& [key, value] : pending_)
        keys.insert(key);
    return {keys.begin(), keys.end()};
}

// ---- FakeDataStream

const char* OpName(FakeDataStream::Op op) {
    switch (op) {
    case FakeDataStream::Op::Save: return "Save";
    case FakeDataStream::Op::Delete: return "Delete";
    case FakeDataStream::Op::Load: return "Load";
    case FakeDataStream::Op::CreateProviderData: return "CreateProviderData";
    case FakeDataStream::Op::Release: return "Release";
    }
    return "?";
}

FakeDataStream::FakeDataStream(std::string name) : name_(std::move(name)) {}

void FakeDataStream::Record(Op op, lw::Object* object, int objectType, lw::RequestParams* params) {
    StreamCall call{op, object, objectType, {}, std::nullopt};
    // The snapshot is taken only when both layers are fake bags; the write layer's keys come
    // second, but each value is read through the object either way.
    if (object && (op == Op::Save || op == Op::Delete)) {
        auto* write = dynamic_cast<FakeProviderData*>(object->GetWriteData());
        auto* read = dynamic_cast<FakeProviderData*>(object->GetReadData());
        if (write && read) {
            for (const auto& key : read->Keys())
                call.values[key] = object->ReadValue(key.first, key.second);
            for (const auto& key : write->Keys())
                call.values[key] = object->ReadValue(key.first, key.second);
        }
    }
    if (auto* fb = dynamic_cast<lw::FreshbooksParams*>(params))
        call.freshbooksParams = *fb;

    CallRecord r;
    r.source = name_;
    r.what = OpName(op);
    r.who = this;
    r.objectType = objectType;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    log_->Add(std::move(r));
}

void FakeDataStream::MaybeFail(Op op) {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(op);
    if (it == failures_.end())
        return;
    // The message is copied before a possible erase, which would destroy the stored string.
    std::wstring message = it->second.first;
    // A count of -1 is never decremented, so it fails forever; with 2, the first call leaves 1 and
    // the second erases the entry, both throwing.
    if (it->second.second > 0 && --it->second.second == 0)
        failures_.erase(it);
    throw message;
}

void FakeDataStream::FailOn(Op op, std::wstring message, int times) {
    std::lock_guard lock(mutex_);
    // A count of 0 removes any failure for the op instead of storing one.
    if (times == 0)
        failures_.erase(op);
    else
        failures_[op] = {std::move(message), times};
}

void FakeDataStream::SetLoadData(int objectType, std::vector<FieldValue> values) {
    std::lock_guard lock(mutex_);
    loadData_[objectType] = std::move(values);
}

int FakeDataStream::Save(lw::Object* object) {
    Record(Op::Save, object, object->GetType());
    // Recording comes first, so a failed call still shows in Calls() and the log, and the object
    // stays untouched.
    MaybeFail(Op::Save);
    if (!saveServiceId.empty()) {
        // The id goes to field 1, index 0 of each layer.
        object->GetWriteData()->SetValue(1, 0, saveServiceId);
        object->GetReadData()->SetValue(1, 0, saveServiceId);
    }
    if (onSave)
        onSave(*object);
    return 0;
}

int FakeDataStream::Delete(lw::Object* object) {
    Record(Op::Delete, object, object->GetType());
    MaybeFail(Op::Delete);
    return 0;
}

void FakeDataStream::Load(lw::Object* object, lw::RequestParams* params) {
    Record(Op::Load, object, object->GetType(), params);
    MaybeFail(Op::Load);
    if (clearOnLoad)
        object->Reset();
    std::vector<FieldValue> values;
    {
        // The values are copied out under the lock and written after it is released, so the logged
        // SetValue calls and onLoad run without holding the stream's mutex.
        std::lock_guard lock(mutex_);
        if (auto it = loadData_.find(object->GetType()); it != loadData_.end())
            values = it->second;
    }
    for (const FieldValue& v : values)
        object->GetReadData()->SetValue(v.field, v.index, v.value);
    if (onLoad)
        onLoad(*object, params);
}

lw::ObjectProviderData* FakeDataStream::CreateProviderData(int objectType) {
    Record(Op::CreateProviderData, nullptr, objectType);
    MaybeFail(Op::CreateProviderData);
    if (typesWithoutData.count(objectType))
        return nullptr;
    // Ownership passes to the caller; the bag shares this stream's log and carries its name as
    // source.
    return FakeProviderData::ForType(objectType, log_, name_).release();
}

void FakeDataStream::Release() {
    // Release only records and may fail; the stream is never deleted here.
    Record(Op::Release, nullptr, 0);
    MaybeFail(Op::Release);
}

std::vector<FakeDataStream::StreamCall> FakeDataStream::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int FakeDataStream::CallCount(Op op) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const StreamCall& c : calls_)
        n += c.op == op;
    return n;
}

std::optional<FakeDataStream::StreamCall> FakeDataStream::LastCall(Op op) const {
    std::lock_guard lock(mutex_);
    // Scans from the newest call, so the most recent call of that op is returned.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->op == op)
            return *it;
    }
    return std::nullopt;
}

}  // namespace testsupport
