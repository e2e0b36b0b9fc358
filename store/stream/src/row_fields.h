#pragma once
// Moves the fields of the field map between a row record and an object's data layers.

#include <cstring>
#include <map>
#include <utility>
#include <ctime>
#include <string>
#include <type_traits>
#include <variant>

#include "ledgerweave/object.h"
#include "store/schema/columns.h"
#include "store/stream/field_map.h"

namespace quillmere::ledgerWeave::Freshbooks::detail {

// The column of a row record by name; null when the row has none.
template <class Row>
const STK::Column<Row>* FindColumn(const wchar_t* name) {
    if (!name)
        return nullptr;
    for (const STK::Column<Row>& column : Row::Columns()) {
        if (std::wcscmp(column.name, name) == 0)
            return &column;
    }
    return nullptr;
}

// A column's value as the forms need it: integers (flags included), doubles, texts and times.
struct ColumnValue {
    long integer = 0;
    double number = 0.0;
    std::wstring text;
    std::tm time{};
};

template <class Row>
ColumnValue ReadColumn(const Row& row, const wchar_t* name) {
    ColumnValue value;
    if (const STK::Column<Row>* column = FindColumn<Row>(name)) {
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(row.*member)>;
                if constexpr (std::is_same_v<T, std::wstring>)
                    value.text = row.*member;
                else if constexpr (std::is_same_v<T, double>)
                    value.number = row.*member;
                else if constexpr (std::is_same_v<T, std::tm>)
                    value.time = row.*member;
                else
                    value.integer = static_cast<long>(row.*member);
            },
            column->field);
    }
    return value;
}

// Stores one of the value's parts into the column, chosen by the column's type.
template <class Row>
void WriteColumn(Row& row, const wchar_t* name, const ColumnValue& value) {
    if (const STK::Column<Row>* column = FindColumn<Row>(name)) {
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(row.*member)>;
                if constexpr (std::is_same_v<T, std::wstring>)
                    row.*member = value.text;
                else if constexpr (std::is_same_v<T, double>)
                    row.*member = value.number;
                else if constexpr (std::is_same_v<T, std::tm>)
                    row.*member = value.time;
                else if constexpr (std::is_same_v<T, bool>)
                    row.*member = value.integer != 0;
                else
                    row.*member = static_cast<T>(value.integer);
            },
            column->field);
    }
}

// While one lives (in its thread), the service id of each row that LoadText names by reference
// is read once: a list of many rows looks each of its projects, tasks and clients up once.
class RemoteIdMemo {
public:
    RemoteIdMemo();
    ~RemoteIdMemo();
    RemoteIdMemo(const RemoteIdMemo&) = delete;
    RemoteIdMemo& operator=(const RemoteIdMemo&) = delete;

    // The kept id of (form, row id), or the one `read` gives, kept from then on.
    template <class Read>
    static std::wstring Find(int form, long id, Read read) {
        if (!current_)
            return read();
        const auto key = std::make_pair(form, id);
        const auto found = current_->ids_.find(key);
        if (found != current_->ids_.end())
            return found->second;
        return current_->ids_.emplace(key, read()).first->second;
    }

private:
    std::map<std::pair<int, long>, std::wstring> ids_;
    RemoteIdMemo* previous_;
    static thread_local RemoteIdMemo* current_;
};

// The text of one field of the map for a row whose OBJECT_ID is id; references are read as the
// service ids of the rows they name.
std::wstring LoadText(const FieldEntry& entry, long id, const ColumnValue& value, bool paidFromCredit);

// The column value of one field's text; references are looked up in the account. Throws the
// message of a refused text.
ColumnValue SaveValue(const FieldEntry& entry, const std::wstring& text, long account);

template <class Row>
void LoadFields(const Row& row, long id, std::span<const FieldEntry> entries, int index,
                ObjectProviderData* layer) {
    const bool credit = ReadColumn(row, L"PAID_FROM_CREDIT").integer != 0;
    for (const FieldEntry& entry : entries) {
        if (entry.use & kLoad)
            layer->SetValue(entry.field, index, LoadText(entry, id, ReadColumn(row, entry.column), credit));
    }
}

// Reads each saved field of the map from the object (by the read rule) into the row.
template <class Row>
void SaveFields(Row& row, std::span<const FieldEntry> entries, int index, const Object& object,
                long account) {
    for (const FieldEntry& entry : entries) {
        if (entry.use & kSave)
            WriteColumn(row, entry.column, SaveValue(entry, object.ReadValue(entry.field, index), account));
    }
}

}  // namespace quillmere::ledgerWeave::Freshbooks::detail
