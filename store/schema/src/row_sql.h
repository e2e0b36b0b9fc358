/*
 * Builds and runs the statements every entity table shares, from each row type's column table.
 * Columns() fixes the order of the fields, and ColumnList() gives the select list, which starts
 * with OBJECT_ID. SaveRow binds the fields through BindColumn in the same order that UpdateText
 * and InsertText name them. ReadRow reads them back in the order SelectFrom lists them, so those
 * two orders must always agree. Each statement text is built once per row type and kept in a
 * function-local static. Deletion goes through OBJECTS and relies on cascading keys, unless the
 * caller also asks for the table row itself.
 */
#pragma once
// The statements every entity table shares, built from its column table.

#include <list>
#include <string>
#include <type_traits>
#include <variant>

#include "sql_run.h"
#include "store/schema/rows.h"

namespace store_sql {

// Appends the parameter of one column of `row` by the rules of its kind.
template <class Row>
void BindColumn(ibase::ibParams& params, const STK::Column<Row>& column, const Row& row) {
    using STK::ColumnKind;
    std::visit(
        [&](auto member) {
            // member is the pointer to member held in column.field. The lambda is instantiated
            // once for each alternative of that variant, and the if-constexpr chain picks the
            // binding by field type.
            const auto& value = row.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, long>) {
                // A long of 0 binds as NULL, so for every long column 0 and "no value" are one
                // state.
                if (value == 0) params.Null(); else params.Long(value);
            } else if constexpr (std::is_same_v<Value, std::wstring>) {
                // The length check runs before binding, so text that is too long throws before any
                // statement runs. Empty text returns from the check at once.
                STK::CheckColumnText(Row::kTable, column.name, value);
                // Empty text binds as NULL, except in TextNotNull columns, where it binds as an
                // empty string so the NOT NULL column still receives a value.
                if (value.empty() && column.kind != ColumnKind::TextNotNull) params.Null();
                else params.Text(value);
            } else if constexpr (std::is_same_v<Value, double>) {
                // 0.0 also binds as NULL, so an amount of exactly zero is stored as NULL.
                if (value == 0.0) params.Null(); else params.Double(value);
            } else if constexpr (std::is_same_v<Value, bool> || std::is_same_v<Value, std::int32_t>) {
                // bool and int32_t both bind as a SMALLINT 0 or 1. An int32_t of 7, for example,
                // is stored as 1.
                params.Short(value != 0 ? 1 : 0);
            } else if constexpr (std::is_same_v<Value, short>) {
                params.Short(value);
            } else {
                static_assert(std::is_same_v<Value, std::tm>);
                // A tm with tm_year 0, that is the year 1900, counts as unset only in TimeOrNull
                // columns. In any other kind it binds as a real timestamp.
                if (column.kind == ColumnKind::TimeOrNull && value.tm_year == 0) params.Null();
                else params.Timestamp(value);
            }
        },
        column.field);
}

// Reads result column `index` into the field of `column`.
template <class Row>
void ReadColumn(const ibase::ibData& data, int index, const STK::Column<Row>& column, Row& row) {
    std::visit(
        [&](auto member) {
            auto& value = row.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, long>) {
                value = data.GetLong(index);
            } else if constexpr (std::is_same_v<Value, std::wstring>) {
                data.GetString(index, value);
            } else if constexpr (std::is_same_v<Value, double>) {
                value = data.GetDouble(index);
            } else if constexpr (std::is_same_v<Value, bool>) {
                // Reading mirrors BindColumn: the SMALLINT is folded back, to a bool here and to 0
                // or 1 for int32_t below.
                value = data.GetShort(index) != 0;
            } else if constexpr (std::is_same_v<Value, std::int32_t>) {
                value = data.GetShort(index) != 0 ? 1 : 0;
            } else if constexpr (std::is_same_v<Value, short>) {
                value = data.GetShort(index);
            } else {
                data.GetTimestamp(index, value);
            }
        },
        column.field);
}

// Fills a row from a result row of its column list.
template <class Row>
void ReadRow(const ibase::ibData& data, Row& row) {
    // Result column 0 is always OBJECT_ID, because ColumnList starts with it. The table's own
    // columns therefore begin at index 1, in Columns() order.
    row.OBJECT_ID.AssignId(data.GetLong(0));
    int index = 1;
    for (const STK::Column<Row>& column : Row::Columns()) ReadColumn(data, index++, column, row);
}

template <class Row>
std::wstring SelectFrom() {
    return L"SELECT" + Row::ColumnList() + L"FROM " + Row::kTable;
}

template <class Row>
void LoadRow(long id, Row& row) {
    // Built once per Row type on the first call, then reused.
    static const std::wstring sql = SelectFrom<Row>() + L" WHERE OBJECT_ID = ?";
    Query(sql, Params().Long(id), [&](ibase::ibData& data) {
        ReadRow(data, row);
        // Returning false stops after the first row. If no row has the id, row keeps whatever it
        // held before the call.
        return false;
    });
}

template <class Row>
std::wstring UpdateText() {
    // Sets every column, so a save always writes all fields, not only the changed ones.
    std::wstring sql = std::wstring(L"UPDATE ") + Row::kTable + L" SET ";
    bool first = true;
    for (const STK::Column<Row>& column : Row::Columns()) {
        if (!first) sql += L",";
        first = false;
        sql += column.name;
        sql += L" = ?";
    }
    // OBJECT_ID is the last parameter, which is why SaveRow binds the id after the columns.
    return sql + L" WHERE OBJECT_ID = ?";
}

template <class Row>
std::wstring InsertText() {
    // OBJECT_ID comes first, so SaveRow binds newId before the columns. For columns A and B the
    // text is "INSERT INTO T (OBJECT_ID,A,B) VALUES (?,?,?)".
    std::wstring names = L"OBJECT_ID";
    std::wstring marks = L"?";
    for (const STK::Column<Row>& column : Row::Columns()) {
        names += L",";
        names += column.name;
        marks += L",?";
    }
    return std::wstring(L"INSERT INTO ") + Row::kTable + L" (" + names + L") VALUES (" + marks + L")";
}

template <class Row>
void SaveRow(Row& row, long newId) {
    static const std::wstring update = UpdateText<Row>();
    static const std::wstring insert = InsertText<Row>();
    // An id of 0 or less means the row has not been stored yet, so it is inserted under newId.
    // Otherwise the stored row is updated.
    const long id = NonNegativeId(row.OBJECT_ID.GetId());
    ibase::ibParams params;
    // newId leads the parameters only for an insert, matching InsertText. An update does not bind
    // it.
    if (id <= 0) params.Long(newId);
    for (const STK::Column<Row>& column : Row::Columns()) BindColumn(params, column, row);
    if (id > 0) {
        params.Long(id);
        Execute(update, params);
    } else {
        Execute(insert, params);
    }
    // The row takes newId only after Execute returns, so if Execute throws, the row keeps its old
    // id.
    if (NonNegativeId(row.OBJECT_ID.GetId()) <= 0) row.OBJECT_ID.SetId(newId);
}

// Deletes the OBJECTS row of the id; the table row follows by its cascading key. For the tables
// that have no such key, `alsoTableRow` deletes the table row itself.
template <class Row>
void DeleteRow(long id, bool alsoTableRow) {
    if (alsoTableRow) {
        static const std::wstring sql = std::wstring(L"DELETE FROM ") + Row::kTable + L" WHERE OBJECT_ID = ?";
        Execute(sql, Params().Long(id));
    }
    // Deleting the OBJECTS row relies on the table's cascading ObjectKey to remove the table row,
    // where that key exists.
    Execute(L"DELETE FROM OBJECTS WHERE OBJECT_ID = ?", Params().Long(id));
}

// Appends the rows of "SELECT <column list> FROM <table> <tail>".
template <class Row>
void ListRows(const std::wstring& tail, const ibase::ibParams& params, std::list<Row>& rows) {
    // tail goes straight after the table name, so it must carry its own WHERE or ORDER BY. Each
    // result becomes a fresh Row copied onto the end of rows, and rows is appended to, never
    // cleared.
    Query(SelectFrom<Row>() + L" " + tail, params, [&](ibase::ibData& data) {
        Row row;
        ReadRow(data, row);
        rows.push_back(row);
        return true;
    });
}

}  // namespace store_sql
