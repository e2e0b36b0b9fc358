/*
 * Holds an object's values keyed by (field, index) for the ledgerWeave data layer. The constructor
 * decides once whether the type is a single object. For a single object, SetValue writes to
 * pending_, GetValue prefers pending over committed, and Commit moves pending into committed. For
 * a collection, SetValue writes straight to committed_ and Commit does nothing.
 */
#include "field_bag.h"

#include "object_map.h"
#include "platform/numbers.h"

namespace tallyport {

namespace {
constexpr int kInvoiceType = 6;
constexpr int kInvoiceLineCountField = 29;
}  // namespace

// Project objects report their count in kProjectTaskCountField (8), type 6 in field 29, and all
// other types have no count field.
FieldBag::FieldBag(int objectType)
    : single_(IsSingleObjectType(objectType)),
      countField_(objectType == kProject       ? kProjectTaskCountField
                  : objectType == kInvoiceType ? kInvoiceLineCountField
                                               : 0) {}

std::wstring FieldBag::GetProviderName() const {
    return L"Tallyport Freshbooks";
}

int FieldBag::GetCount(int field) const {
    if (single_)
        return field != 0 && field == countField_ ? static_cast<int>(platform::ParseLong(GetValue(field, 0))) : 0;
    int count = 0;
    // A collection counts consecutive indexes from 0, so indexes 0, 1 and 3 give 2.
    while (committed_.count({field, count}))
        ++count;
    return count;
}

std::wstring FieldBag::GetValue(int field, int index) const {
    if (single_) {
        const auto it = pending_.find({field, index});
        if (it != pending_.end())
            return it->second;
    }
    const auto it = committed_.find({field, index});
    return it == committed_.end() ? std::wstring() : it->second;
}

void FieldBag::SetValue(int field, int index, const std::wstring& value) {
    (single_ ? pending_ : committed_)[{field, index}] = value;
}

bool FieldBag::IsChanged(int field, int index) const {
    return single_ && pending_.count({field, index}) > 0;
}

void FieldBag::Clear() {
    committed_.clear();
    pending_.clear();
}

void FieldBag::Commit() {
    if (!single_)
        return;
    // Commit replaces rather than merges: afterwards committed_ holds exactly what was pending,
    // and pending_ is emptied.
    committed_ = std::move(pending_);
    pending_.clear();
}

}  // namespace tallyport
