#pragma once
// The column tables of the local entity tables.
//
// Each table's columns are written once, as an X-macro list (rows.h). That list gives the row
// record its fields, the statement layer its column table (name, kind, field) and the entity
// class its setters and getters, so no column list is spelt out twice.

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <variant>

namespace STK {

// A flag held as a 32-bit integer (1 or 0), as several row records keep it.
using BOOL = std::int32_t;

// How a column is written to and read from the database.
enum class ColumnKind {
    Ref,         // INTEGER, long; 0 is stored as NULL
    Text,        // VARCHAR, std::wstring; empty is stored as NULL
    TextNotNull, // VARCHAR, std::wstring; empty is stored as '' (never NULL)
    Double,      // DOUBLE PRECISION, double; 0.0 is stored as NULL
    Flag,        // SMALLINT 1/0, bool
    FlagBOOL,    // SMALLINT 1/0, BOOL (setter takes a BOOL)
    FlagInt01,   // SMALLINT 1/0, 32-bit integer (setter takes a bool)
    Code,        // SMALLINT, short; always written, 0 included
    Time,        // TIMESTAMP, struct tm; always written
    TimeOrNull,  // TIMESTAMP, struct tm; stored as NULL when its year field is 0
};

template <ColumnKind K> struct ColumnTraits;
template <> struct ColumnTraits<ColumnKind::Ref> { using Field = long; using Arg = long; using Result = long; };
template <> struct ColumnTraits<ColumnKind::Text> { using Field = std::wstring; using Arg = const std::wstring&; using Result = std::wstring; };
template <> struct ColumnTraits<ColumnKind::TextNotNull> { using Field = std::wstring; using Arg = const std::wstring&; using Result = std::wstring; };
template <> struct ColumnTraits<ColumnKind::Double> { using Field = double; using Arg = double; using Result = double; };
template <> struct ColumnTraits<ColumnKind::Flag> { using Field = bool; using Arg = bool; using Result = bool; };
template <> struct ColumnTraits<ColumnKind::FlagBOOL> { using Field = BOOL; using Arg = BOOL; using Result = BOOL; };
template <> struct ColumnTraits<ColumnKind::FlagInt01> { using Field = std::int32_t; using Arg = bool; using Result = bool; };
template <> struct ColumnTraits<ColumnKind::Code> { using Field = short; using Arg = short; using Result = short; };
// Time columns cross the entity interface as OLE dates (days since 1899-12-30, local time).
template <> struct ColumnTraits<ColumnKind::Time> { using Field = std::tm; using Arg = double; using Result = double; };
template <> struct ColumnTraits<ColumnKind::TimeOrNull> { using Field = std::tm; using Arg = double; using Result = double; };

template <ColumnKind K> using ColumnField = typename ColumnTraits<K>::Field;

// One entry of a table's column table: the column's name, its kind and the row field that holds it.
template <class Row>
struct Column {
    using Field = std::variant<long Row::*, std::wstring Row::*, double Row::*, bool Row::*,
                               std::int32_t Row::*, short Row::*, std::tm Row::*>;
    const wchar_t* name;
    ColumnKind kind;
    Field field;
};

// A column's name as the words of a message: "FIRST_NAME" gives "first name".
std::wstring ColumnWords(const wchar_t* column);

// Refuses, with a message naming the field, a text that the table's column cannot keep. Text
// columns measure their limit in bytes of UTF-8 (three per declared character), so a text of
// characters beyond the Basic Multilingual Plane (four bytes each) reaches it sooner.
void CheckColumnText(const wchar_t* table, const wchar_t* column, const std::wstring& text);

// Reads the limits again at the next check (after a schema step).
void ForgetColumnLimits();

// Refuses, naming the field, an OLE date that is no date (not finite, or outside the years
// 100 to 9999).
void CheckColumnDate(const wchar_t* column, double oleDate);

}  // namespace STK

// Expands one column of an X-macro list to a row record field.
#define STK_ROW_FIELD(column, Accessor, kind) ::STK::ColumnField<::STK::ColumnKind::kind> column{};

// Expands one column of an X-macro list to its entry in the column table of ROW.
#define STK_COLUMN_ENTRY(ROW, column, kind) \
    ::STK::Column<ROW>{L"" #column, ::STK::ColumnKind::kind, &ROW::column},
