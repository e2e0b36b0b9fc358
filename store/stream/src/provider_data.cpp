/*
 * Implements the value layers an object reads and writes, and the factory that makes one per
 * object type. ListProviderData keeps values by (field, index) and tracks no changes.
 * SingleProviderData keeps uncommitted writes in `pending_` on top of `committed_`: reads prefer
 * `pending_`, IsChanged reports only `pending_`, and Commit makes `pending_` the new committed
 * set. The invoice and payment list layers also index item numbers by client or invoice id text,
 * so FindNextIndex can walk the matching items with a caller-held cursor.
 */
#include "store/stream/provider_data.h"

#include "ledgerweave/object.h"
#include "platform/numbers.h"

namespace quillmere::ledgerWeave::Freshbooks {
namespace {

// A missing (field, index) pair reads as an empty text, so an absent value and an empty one look
// alike to every caller.
std::wstring Find(const FieldValues& values, int field, int index) {
    const auto it = values.find({field, index});
    return it == values.end() ? std::wstring() : it->second;
}

}  // namespace

FreshbooksProviderData::~FreshbooksProviderData() = default;

std::wstring FreshbooksProviderData::GetProviderName() const { return L"Stowkeeper Freshbooks"; }

// Counts the consecutive indexes from 0 that hold a value, so a gap ends the count: values at
// indexes 0, 1 and 3 give 2.
int ListProviderData::GetCount(int field) const {
    int count = 0;
    while (values_.count({field, count}))
        ++count;
    return count;
}

std::wstring ListProviderData::GetValue(int field, int index) const { return Find(values_, field, index); }

void ListProviderData::SetValue(int field, int index, const std::wstring& value) {
    values_[{field, index}] = value;
}

// List layers report no field as changed, whatever was set on them.
bool ListProviderData::IsChanged(int, int) const { return false; }

void ListProviderData::Clear() { values_.clear(); }

void ListProviderData::Commit() {}

// Only the configured count field has a count, read as a number from its value at index 0; a
// negative `countField_` means the layer has no count field, and any other field answers 0.
int SingleProviderData::GetCount(int field) const {
    if (countField_ < 0 || field != countField_)
        return 0;
    return static_cast<int>(platform::ParseLong(GetValue(field, 0)));
}

// A pending write hides the committed value of the same pair until Commit or Clear.
std::wstring SingleProviderData::GetValue(int field, int index) const {
    const auto it = pending_.find({field, index});
    return it != pending_.end() ? it->second : Find(committed_, field, index);
}

void SingleProviderData::SetValue(int field, int index, const std::wstring& value) {
    pending_[{field, index}] = value;
}

bool SingleProviderData::IsChanged(int field, int index) const { return pending_.count({field, index}) != 0; }

void SingleProviderData::Clear() {
    committed_.clear();
    pending_.clear();
}

// Committed values are replaced wholesale, not merged: committed {A} with pending {B} leaves only
// {B}. `pending_` is cleared explicitly because a moved-from map has no guaranteed contents.
void SingleProviderData::Commit() {
    committed_ = std::move(pending_);
    pending_.clear();
}

// Empty texts are not indexed, so looking up an empty id never finds an item.
void ItemIndex::Add(const std::wstring& text, int item) {
    if (!text.empty())
        items_[text].push_back(item);
}

// Answers the item at the cursor and advances it, so repeated calls return the matching items in
// the order they were added. Answers -1 for an unknown text, a null cursor or an exhausted list.
int ItemIndex::Next(const std::wstring& text, unsigned* cursor) const {
    const auto it = items_.find(text);
    if (it == items_.end() || !cursor || *cursor >= it->second.size())
        return -1;
    return it->second[(*cursor)++];
}

void InvoicesProviderData::IndexItem(int item, const std::wstring& clientId) { clientIndex_.Add(clientId, item); }

int InvoicesProviderData::FindNextIndex(int field, const std::wstring& value, unsigned* cursor) const {
    // Only field 2 is indexed here, by client id; any other field answers -1.
    return field == 2 ? clientIndex_.Next(value, cursor) : -1;
}

void InvoicesProviderData::Clear() {
    ListProviderData::Clear();
    clientIndex_.Clear();
}

void PaymentsProviderData::IndexItem(int item, const std::wstring& invoiceId, const std::wstring& clientId) {
    invoiceIndex_.Add(invoiceId, item);
    clientIndex_.Add(clientId, item);
}

// Field 2 looks up by invoice id and field 6 by client id; any other field answers -1.
int PaymentsProviderData::FindNextIndex(int field, const std::wstring& value, unsigned* cursor) const {
    if (field == 2)
        return invoiceIndex_.Next(value, cursor);
    if (field == 6)
        return clientIndex_.Next(value, cursor);
    return -1;
}

void PaymentsProviderData::Clear() {
    ListProviderData::Clear();
    invoiceIndex_.Clear();
    clientIndex_.Clear();
}

// Answers a newly allocated layer for the type, or nullptr for a type that has none.
ObjectProviderData* CreateOfflineProviderData(int objectType) {
    switch (objectType) {
    case kFreshbooksClient: return new ClientProviderData;
    case kFreshbooksClients: return new ClientsProviderData;
    case kFreshbooksInvoice: return new InvoiceProviderData;
    case kFreshbooksInvoices: return new InvoicesProviderData;
    case kFreshbooksItem: return new ItemProviderData;
    case kFreshbooksItems: return new ItemsProviderData;
    case kFreshbooksPayments: return new PaymentsProviderData;
    case kFreshbooksPayment: return new PaymentProviderData;
    case kFreshbooksTaxes: return new TaxesProviderData;
    case kFreshbooksTax: return new TaxProviderData;
    case kFreshbooksProjects: return new ProjectsProviderData;
    case kFreshbooksProject: return new ProjectProviderData;
    case kFreshbooksTasks: return new TasksProviderData;
    case kFreshbooksTask: return new TaskProviderData;
    case kFreshbooksTimeEntries: return new TimeEntriesProviderData;
    case kFreshbooksTimeEntry: return new TimeEntryProviderData;
    default: return nullptr;
    }
}

}  // namespace quillmere::ledgerWeave::Freshbooks
