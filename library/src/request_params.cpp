/*
 * Turns FreshbooksParams into the XML fragments of list and get requests by appending one element
 * per set filter, with each text escaped. It also turns calendar dates into "YYYY-MM-DD" texts.
 * Empty texts and zero numbers add nothing.
 */
#include "ledgerweave/request_params.h"

#include <cwchar>

#include "platform/numbers.h"

namespace quillmere::ledgerWeave {

namespace {

// Member texts go into the request escaped, so that a typed name cannot change its structure.
void AppendEscaped(std::wstring& out, const std::wstring& text) {
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        default: out += c;
        }
    }
}

// An empty text adds no element, so an unset filter is simply absent; for example, client id "A&B"
// gives "<client_id>A&amp;B</client_id>".
void AppendElement(std::wstring& out, const wchar_t* name, const std::wstring& text) {
    if (text.empty())
        return;
    out += L'<';
    out += name;
    out += L'>';
    AppendEscaped(out, text);
    out += L"</";
    out += name;
    out += L'>';
}

void AppendNumber(std::wstring& out, const wchar_t* name, int value) {
    // Zero omits the element, so setting page or perPage to 0 leaves it out of the list request.
    if (value != 0)
        AppendElement(out, name, platform::FormatLong(value));
}

std::wstring DateText(const platform::CalendarTime& date) {
    wchar_t buffer[32];
    // Fields are zero-padded, so month 3 and day 9 give "03" and "09"; the time of day is never
    // read.
    std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

}  // namespace

std::wstring RequestParams::ToListXml() const { return {}; }
std::wstring RequestParams::ToGetXml() const { return {}; }

void FreshbooksParams::SetDateFrom(const platform::CalendarTime& date) { dateFrom = DateText(date); }
void FreshbooksParams::SetDateTo(const platform::CalendarTime& date) { dateTo = DateText(date); }

// With only the defaults set, this answers "<page>1</page><per_page>25</per_page>". Payment, item,
// task and time entry ids are never part of a list request.
std::wstring FreshbooksParams::ToListXml() const {
    std::wstring xml;
    AppendElement(xml, L"client_id", clientId);
    AppendElement(xml, L"invoice_id", invoiceId);
    AppendElement(xml, L"date_from", dateFrom);
    AppendElement(xml, L"date_to", dateTo);
    AppendNumber(xml, L"page", page);
    AppendNumber(xml, L"per_page", perPage);
    AppendElement(xml, L"project_id", projectId);
    return xml;
}

// Page and per-page never appear in a single-entity request.
std::wstring FreshbooksParams::ToGetXml() const {
    std::wstring xml;
    AppendElement(xml, L"client_id", clientId);
    AppendElement(xml, L"invoice_id", invoiceId);
    AppendElement(xml, L"payment_id", paymentId);
    AppendElement(xml, L"item_id", itemId);
    AppendElement(xml, L"date_from", dateFrom);
    AppendElement(xml, L"date_to", dateTo);
    AppendElement(xml, L"project_id", projectId);
    AppendElement(xml, L"task_id", taskId);
    AppendElement(xml, L"time_entry_id", timeEntryId);
    return xml;
}

}  // namespace quillmere::ledgerWeave
