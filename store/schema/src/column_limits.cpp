// Checks of the values a column cannot keep, made before a statement carries them.

#include <cmath>
#include <cwctype>
#include <map>
#include <mutex>

#include "platform/numbers.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "sql_run.h"
#include "store/schema/columns.h"

namespace STK {
namespace {

// The byte limits of the text columns of each table, read from the database's own description
// once per attachment (an upgrade may widen a column; a new attachment reads it again).
struct TextLimits {
    std::mutex mutex;
    unsigned long attachment = 0;
    std::map<std::wstring, std::map<std::wstring, long>> tables;
};

TextLimits& Limits() {
    static TextLimits limits;
    return limits;
}

std::map<std::wstring, long> ReadTableLimits(const wchar_t* table) {
    std::map<std::wstring, long> limits;
    // 14 CHAR, 37 VARCHAR; RDB$FIELD_LENGTH counts bytes.
    store_sql::Query(
        L"SELECT TRIM(RF.RDB$FIELD_NAME), CAST(F.RDB$FIELD_LENGTH AS INTEGER) FROM RDB$RELATION_FIELDS RF "
        L"JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        L"WHERE RF.RDB$RELATION_NAME = ? AND F.RDB$FIELD_TYPE IN (14, 37)",
        store_sql::Params().Text(table), [&](ibase::ibData& data) {
            limits[data.GetString(0)] = data.GetLong(1);
            return true;
        });
    return limits;
}

long ByteLimit(const wchar_t* table, const wchar_t* column) {
    // The session lock first, as every user of the database takes it, then the limits'.
    DatabaseAccess access;
    TextLimits& limits = Limits();
    std::lock_guard<std::mutex> lock(limits.mutex);
    const unsigned long attachment = DatabaseSession::AttachmentNumber();
    if (limits.attachment != attachment) {
        limits.tables.clear();
        limits.attachment = attachment;
    }
    auto found = limits.tables.find(table);
    if (found == limits.tables.end())
        found = limits.tables.emplace(table, ReadTableLimits(table)).first;
    const auto entry = found->second.find(column);
    return entry == found->second.end() ? -1 : entry->second;
}

}  // namespace

std::wstring ColumnWords(const wchar_t* column) {
    std::wstring words;
    for (const wchar_t* c = column ? column : L""; *c; ++c)
        words.push_back(*c == L'_' ? L' ' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*c))));
    return words;
}

void CheckColumnText(const wchar_t* table, const wchar_t* column, const std::wstring& text) {
    if (text.empty())
        return;
    const std::size_t bytes = platform::WideToUtf8(text).size();
    const long limit = ByteLimit(table, column);
    if (limit >= 0 && bytes > static_cast<std::size_t>(limit))
        throw L"The " + ColumnWords(column) + L" is too long for the local store: it takes " +
            platform::FormatLong(static_cast<long>(bytes)) + L" bytes as UTF-8, and at most " +
            platform::FormatLong(limit) + L" fit (" + platform::FormatLong(limit / 3) +
            L" characters, fewer where they lie beyond the Basic Multilingual Plane, such as emoji).";
}

void ForgetColumnLimits() {
    std::lock_guard<std::mutex> lock(Limits().mutex);
    Limits().tables.clear();
}

void CheckColumnDate(const wchar_t* column, double oleDate) {
    platform::CalendarTime time{};
    if (!platform::CalendarFromOleDate(oleDate, time))
        throw L"The " + ColumnWords(column) + L" is not a date the local store can keep (years 100 to 9999).";
}

}  // namespace STK
