/*
 * Converts between column values and the field texts of objects, chosen by each field's form.
 * LoadText turns a row's column into text, and SaveValue turns text into a column value, refusing
 * malformed numbers and entry dates. References go both ways between row ids and service ids
 * through the entities' GetRemoteId and FindId. GetRemoteId lookups pass through RemoteIdMemo,
 * which keeps results per thread while a memo lives. Dates go through a calendar time, and an
 * all-zero time stands for NULL.
 */
#include "row_fields.h"

#include <cstdio>

#include "cellvalue/cell_value.h"
#include "date_text.h"
#include "platform/numbers.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "store/schema/entities.h"

namespace quillmere::ledgerWeave::Freshbooks::detail {
namespace {

// The calendar day of a stored time; false for NULL (an all-zero time).
bool StoredDay(const std::tm& time, platform::CalendarTime& day) {
    if (time.tm_year == 0 && time.tm_mon == 0 && time.tm_mday == 0)
        return false;
    day = {time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, 0, 0, 0};
    // An impossible stored day still answers true but with -1 parts, which DayText prints and
    // DisplayDate turns into an empty text.
    if (!platform::IsValidCalendarTime(day))
        day = {-1, -1, -1, 0, 0, 0};
    return true;
}

// Widths are minimums, so "%02d-%02d-%02d" prints 2024-03-05 just as "%04d-%02d-%02d" does; they
// differ only for years below 1000.
std::wstring DayText(const std::tm& time, const char* format) {
    platform::CalendarTime day{};
    if (!StoredDay(time, day))
        return {};
    char text[40];
    std::snprintf(text, sizeof text, format, day.year, day.month, day.day);
    return platform::Utf8ToWide(text);
}

std::wstring ReadRemoteId(FieldForm form, long id) {
    switch (form) {
    case FieldForm::RefClient:
    case FieldForm::CreditClient: return STK::FreshbooksClient::GetRemoteId(id);
    case FieldForm::RefInvoice: return STK::FreshbooksInvoice::GetRemoteId(id);
    case FieldForm::RefProject: return STK::FreshbooksProject::GetRemoteId(id);
    case FieldForm::RefTask: return STK::FreshbooksTask::GetRemoteId(id);
    default: return {};
    }
}

// Row ids of 0 or less name no row and give an empty text without any lookup.
std::wstring RemoteId(FieldForm form, long id) {
    if (id <= 0)
        return {};
    // A client named as the credit's client is the same row as one named as the client.
    const FieldForm table = form == FieldForm::CreditClient ? FieldForm::RefClient : form;
    // Both client forms share the memo key of the client table, so each client row is read once.
    return RemoteIdMemo::Find(static_cast<int>(table), id, [&] { return ReadRemoteId(table, id); });
}

// An empty service id gives 0 without a query.
long FindId(FieldForm form, long account, const std::wstring& remoteId) {
    if (remoteId.empty())
        return 0;
    switch (form) {
    case FieldForm::RefClient:
    case FieldForm::CreditClient: return STK::FreshbooksClient::FindId(account, remoteId);
    case FieldForm::RefInvoice: return STK::FreshbooksInvoice::FindId(account, remoteId);
    case FieldForm::RefProject: return STK::FreshbooksProject::FindId(account, remoteId);
    case FieldForm::RefTask: return STK::FreshbooksTask::FindId(account, remoteId);
    default: return 0;
    }
}

// A number text that must be whole: white space around it, an optional sign, digits and (for
// amounts) one decimal point with digits; nothing else, so "1,5" and "abc" are refused
// instead of being cut to what their start reads as. Empty text stays 0.
bool IsWholeNumberText(std::wstring_view text, bool fraction) {
    // Empty or all-blank text is accepted and parses as 0.
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos)
        return true;
    const std::size_t last = text.find_last_not_of(L" \t");
    text = text.substr(first, last - first + 1);
    std::size_t i = 0;
    if (text[i] == L'-' || text[i] == L'+')
        ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= L'0' && text[i] <= L'9')
            ++digits;
        else if (fraction && text[i] == L'.' && !point)
            point = true;
        else
            return false;
    }
    // At least one digit is required, so "-" and "." alone are refused, while "5." and "-.5" pass
    // as amounts.
    return digits > 0;
}

void CheckNumberText(const FieldEntry& entry, const std::wstring& text, bool fraction) {
    if (!IsWholeNumberText(text, fraction))
        throw L"The " + STK::ColumnWords(entry.column) + L" \"" + text + L"\" is not " +
            (fraction ? L"a number (digits with a decimal point)." : L"a whole number.");
}

}  // namespace

// One current memo per thread. The constructor pushes itself and the destructor restores the
// previous one, so memos nest and must end in reverse order.
thread_local RemoteIdMemo* RemoteIdMemo::current_ = nullptr;

RemoteIdMemo::RemoteIdMemo() : previous_(current_) { current_ = this; }

RemoteIdMemo::~RemoteIdMemo() { current_ = previous_; }

std::wstring LoadText(const FieldEntry& entry, long id, const ColumnValue& value, bool paidFromCredit) {
    switch (entry.form) {
    case FieldForm::Id: return platform::FormatLong(id);
    case FieldForm::Text:
    case FieldForm::EntryDate: return value.text;
    case FieldForm::Integer: return platform::FormatLong(value.integer);
    case FieldForm::Amount: return platform::FormatFixed2(value.number);
    case FieldForm::Flag: return value.integer != 0 ? L"1" : L"0";
    case FieldForm::CreditClient:
        // A payment paid from credit shows no credit client.
        if (paidFromCredit)
            return {};
        return RemoteId(entry.form, value.integer);
    case FieldForm::RefClient:
    case FieldForm::RefInvoice:
    case FieldForm::RefProject:
    case FieldForm::RefTask: return RemoteId(entry.form, value.integer);
    case FieldForm::InvoiceDate: return DayText(value.time, "%02d-%02d-%02d");
    case FieldForm::PaymentDate: return DayText(value.time, "%04d-%02d-%02d");
    case FieldForm::DisplayAmount: return CellValue(value.number).ToString();
    case FieldForm::DisplayDate: {
        platform::CalendarTime day{};
        // NULL and impossible days both display as empty.
        if (!StoredDay(value.time, day) || day.year < 0)
            return {};
        return CellValue(CellDate{platform::OleDateFromCalendar(day)}).ToString();
    }
    case FieldForm::Zero: return L"0";
    }
    return {};
}

// Forms with no save rule (Id, Zero and the display forms) answer a default value.
ColumnValue SaveValue(const FieldEntry& entry, const std::wstring& text, long account) {
    ColumnValue value;
    switch (entry.form) {
    case FieldForm::Text: value.text = text; break;
    case FieldForm::Integer:
    case FieldForm::Flag:
        // Flags are parsed as integers; WriteColumn then stores any nonzero value as true in a
        // bool column.
        CheckNumberText(entry, text, false);
        value.integer = platform::ParseLong(text);
        break;
    case FieldForm::Amount:
        CheckNumberText(entry, text, true);
        value.number = platform::ParseDouble(text);
        break;
    case FieldForm::RefClient:
    case FieldForm::CreditClient:
    case FieldForm::RefInvoice:
    case FieldForm::RefProject:
    case FieldForm::RefTask: value.integer = FindId(entry.form, account, text); break;
    case FieldForm::InvoiceDate:
    case FieldForm::PaymentDate: {
        // A text that is no date leaves the column empty.
        double ole = 0.0;
        // A text that does not parse leaves the time all zero, which StoredDay reads back as NULL.
        if (ParseDateText(text, ole)) {
            platform::CalendarTime day{};
            platform::CalendarFromOleDate(ole, day);
            value.time.tm_year = day.year - 1900;
            value.time.tm_mon = day.month - 1;
            value.time.tm_mday = day.day;
            value.time.tm_hour = day.hour;
            value.time.tm_min = day.minute;
            value.time.tm_sec = day.second;
        }
        break;
    }
    case FieldForm::EntryDate:
        // Entry dates are checked and then stored as text, not as a time.
        if (!IsIsoDay(text))
            throw std::wstring(L"The date of a time entry must be given as yyyy-mm-dd.");
        value.text = text;
        break;
    default: break;
    }
    return value;
}

}  // namespace quillmere::ledgerWeave::Freshbooks::detail
