// Saving an object into the local tables.

#include <cmath>
#include <cstdio>
#include <optional>

#include "offline_operations.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "row_fields.h"
#include "store/db/settings.h"
#include "store/schema/entities.h"
#include "store/stream/field_map.h"

namespace quillmere::ledgerWeave::Freshbooks::detail {
namespace {

// How a keyed type names its rows: the service id column, the form of a made-up id and the
// counter it is made from.
struct KeyedType {
    // The row column that holds the service id; SaveKeyed writes either the object's service id or
    // a made-up one into it.
    const wchar_t* remoteColumn;
    const char* idFormat;
    const wchar_t* counterKey;
};

// Any type not named in the switch falls to the time-entry naming, so callers must pass only keyed
// types.
const KeyedType& Keyed(int type) {
    static const KeyedType client{L"CLIENT_ID", "Client %ld", L"LAST_FB_CLIENT_ID"};
    static const KeyedType invoice{L"INVOICE_ID", "Invoice %ld", L"LAST_FB_INVOICE_ID"};
    static const KeyedType item{L"ITEM_ID", "Item %ld", L"LAST_FB_ITEM_ID"};
    static const KeyedType payment{L"PAYMENT_ID", "Payment %ld", L"LAST_FB_PAYMENT_ID"};
    static const KeyedType project{L"PROJECT_ID", "Project %ld", L"LAST_FB_PROJECT_ID"};
    static const KeyedType task{L"TASK_ID", "Task %ld", L"LAST_FB_TASK_ID"};
    static const KeyedType timeEntry{L"TIME_ENTRY_ID", "TimeEntry %ld", L"LAST_FB_TIME_ENTRY_ID"};
    switch (type) {
    case kFreshbooksClient: return client;
    case kFreshbooksInvoice: return invoice;
    case kFreshbooksItem: return item;
    case kFreshbooksPayment: return payment;
    case kFreshbooksProject: return project;
    case kFreshbooksTask: return task;
    default: return timeEntry;
    }
}

// For example, "Invoice %ld" with counter 7 gives L"Invoice 7"; text longer than the 64-byte
// buffer is cut off.
std::wstring MadeUpId(const char* format, long counter) {
    char text[64];
    std::snprintf(text, sizeof text, format, counter);
    return platform::Utf8ToWide(text);
}

ColumnValue Integer(long value) {
    ColumnValue column;
    column.integer = value;
    return column;
}

ColumnValue Text(const std::wstring& value) {
    ColumnValue column;
    column.text = value;
    return column;
}

// Amounts in cents, so that payments adding up to the invoice's amount are seen as equal to it.
long long Cents(double amount) { return std::llround(amount * 100.0); }

// A payment takes its invoice and client by the payment rule: it may not take the invoice's
// payments past the invoice's amount, and the payment that reaches it marks the invoice "paid".
void ApplyPaymentRule(STK::FreshbooksPaymentRow& row, const Object& object, long account, bool created,
                      double earlier) {
    const double amount = platform::ParseDouble(object.ReadValue(5));
    const std::wstring invoiceText = object.ReadValue(3);
    // With no invoice text, the invoice id is 0 and the balance check is skipped entirely.
    const long invoiceId = invoiceText.empty() ? 0 : STK::FreshbooksInvoice::FindId(account, invoiceText);
    long invoiceClient = 0;
    if (invoiceId != 0) {
        Editable<STK::FreshbooksInvoice> invoice(invoiceId);
        invoiceClient = invoice.GetClientId();
        // The row's earlier amount is replaced by the new one. Editing a 30.00 payment to 50.00 on
        // an invoice that already has 80.00 paid gives 80 + 50 - 30 = 100.00. Against an amount of
        // 100.00, the cents are equal, so the invoice becomes "paid".
        const double total = invoice.GetPaidAmount() + amount - earlier;
        if (Cents(invoice.GetAmount()) < Cents(total))
            throw std::wstring(L"Payment cannot exceed invoice balance.");
        // The invoice is written only when the total reaches the amount exactly; a smaller total
        // leaves its status as it was.
        if (Cents(invoice.GetAmount()) == Cents(total)) {
            invoice.SetStatus(L"paid");
            invoice.Save();
        }
    }
    row.INVOICE_ID = invoiceId;
    const std::wstring clientText = object.ReadValue(2);
    // An empty client text takes the invoice's client, which is 0 when there is no invoice.
    row.CLIENT_ID = !clientText.empty() ? STK::FreshbooksClient::FindId(account, clientText) : invoiceClient;
    // Only a payment created in this save, naming both a client and an invoice, is marked as paid
    // from credit.
    if (row.CLIENT_ID != 0 && invoiceId != 0 && created)
        row.PAID_FROM_CREDIT = true;
}

// All existing lines are removed first, then one detail row is written per line index from 0 to
// count-1. This runs after the invoice's Save, so each line takes the id the invoice was saved
// under.
void WriteInvoiceLines(STK::FreshbooksInvoice& invoice, const Object& object, long account) {
    invoice.DeleteLines();
    const int count = object.ReadCount(kInvoiceLineCountField);
    for (int line = 0; line < count; ++line) {
        Editable<STK::FreshbooksInvoiceDet> detail;
        detail.Row().INVOICE_ID = invoice.GetId();
        SaveFields(detail.Row(), InvoiceLineFields(), line, object, account);
        detail.Save();
    }
}

// The task links are rewritten only when the program changed the project's task list, so that
// saving a project as it was loaded (which carries no task ids) keeps its links.
void WriteTaskLinks(STK::FreshbooksProject& project, const Object& object, long account, bool created) {
    // The list counts as changed when the tasks-modified field holds any text, or when the write
    // layer changed the task count.
    const bool changed = !object.ReadValue(kProjectTasksModifiedField).empty() ||
                         object.GetWriteData()->IsChanged(kProjectTaskCountField, 0);
    if (!changed)
        return;
    project.DeleteTaskLinks();
    const int count = object.ReadCount(kProjectTaskCountField);
    // Every link takes the project's own sync id.
    const long syncId = platform::ParseLong(object.ReadValue(SyncIdField(kFreshbooksProject)));
    for (int i = 0; i < count; ++i) {
        Editable<STK::FreshbooksProjectTask> link;
        auto& row = link.Row();
        row.PROJECT_ID = project.GetId();
        row.TASK_ID = STK::FreshbooksTask::FindId(account, object.ReadValue(kProjectTaskIdField, i));
        // Links written for a project created in this save are local only.
        row.LOCAL_ONLY = created ? 1 : 0;
        row.SYNC_ID = syncId;
        link.Save();
    }
}

// Chooses the row in one of three ways. A local id selects that row. With no service id either, a
// new row gets a made-up id from counter + 1 and is marked created. Otherwise the row is found by
// its service id. The counter is written back only after the row and its lines or links are saved,
// so a throw such as the payment rule's leaves it unchanged.
template <class E>
std::wstring SaveKeyed(const Object& object, int type, long account) {
    const KeyedType& keyed = Keyed(type);
    std::wstring remoteId = object.ReadValue(kServiceIdField);
    const long localId = platform::ParseLong(object.ReadValue(kLocalIdField));
    bool created = false;
    long counter = 0;
    long rowId = 0;
    std::optional<FB::Settings> counterSetting;  // read once, written once
    if (localId != 0) {
        rowId = localId;
    } else if (remoteId.empty()) {
        // The counter setting defaults to "0", so the first made-up id uses counter 1.
        counterSetting.emplace(keyed.counterKey, L"0");
        counter = counterSetting->GetIntValue() + 1;
        remoteId = MadeUpId(keyed.idFormat, counter);
        created = true;
    } else {
        rowId = E::FindId(account, remoteId);
    }

    Editable<E> entity(rowId);
    auto& row = entity.Row();
    // A new row is marked local only. A row given by local id is unmarked once the object carries
    // a service id that differs from the stored one.
    if (created)
        WriteColumn(row, L"LOCAL_ONLY", Integer(1));
    else if (localId != 0 && remoteId != ReadColumn(row, keyed.remoteColumn).text)
        WriteColumn(row, L"LOCAL_ONLY", Integer(0));  // the object has received its FreshBooks id

    const int syncField = SyncIdField(type);
    const ObjectProviderData* changes = object.GetWriteData();
    // SYNC_ID takes the sync field only when the write layer changed it; otherwise it is written
    // as 0.
    WriteColumn(row, L"SYNC_ID",
                Integer(changes->IsChanged(syncField, 0) ? platform::ParseLong(changes->GetValue(syncField, 0)) : 0));
    WriteColumn(row, L"ACCOUNT_ID", Integer(account));
    WriteColumn(row, keyed.remoteColumn, Text(remoteId));
    // The old amount must be read before SaveFields overwrites AMOUNT, so the payment rule can
    // subtract it.
    const double earlierAmount = ReadColumn(row, L"AMOUNT").number;
    SaveFields(row, SingleFields(type), 0, object, account);
    if constexpr (std::is_same_v<E, STK::FreshbooksPayment>)
        ApplyPaymentRule(row, object, account, created, earlierAmount);

    // The row is saved before its lines and task links, which refer to its id.
    entity.Save();
    if constexpr (std::is_same_v<E, STK::FreshbooksInvoice>)
        WriteInvoiceLines(entity, object, account);
    if constexpr (std::is_same_v<E, STK::FreshbooksProject>)
        WriteTaskLinks(entity, object, account, created);
    if (created) {
        counterSetting->SetValue(static_cast<int>(counter));
        counterSetting->Save();
    }
    return remoteId;
}

// Taxes are keyed by name instead of a made-up id; an empty name writes nothing and answers empty.
std::wstring SaveTax(const Object& object, long account) {
    const std::wstring name = object.ReadValue(kServiceIdField);
    if (name.empty())
        return name;
    Editable<STK::FreshbooksTax> tax(STK::FreshbooksTax::FindId(account, name));
    auto& row = tax.Row();
    row.ACCOUNT_ID = account;
    row.NAME = name;
    SaveFields(row, SingleFields(kFreshbooksTax), 0, object, account);
    tax.Save();
    return name;
}

}  // namespace

// Names the same eight types that SaveObject writes.
bool SavesType(int type) {
    switch (type) {
    case kFreshbooksClient:
    case kFreshbooksInvoice:
    case kFreshbooksItem:
    case kFreshbooksPayment:
    case kFreshbooksTax:
    case kFreshbooksProject:
    case kFreshbooksTask:
    case kFreshbooksTimeEntry: return true;
    default: return false;
    }
}

// An unknown type writes nothing and answers an empty id.
std::wstring SaveObject(const Object& object, int type, long account) {
    switch (type) {
    case kFreshbooksClient: return SaveKeyed<STK::FreshbooksClient>(object, type, account);
    case kFreshbooksInvoice: return SaveKeyed<STK::FreshbooksInvoice>(object, type, account);
    case kFreshbooksItem: return SaveKeyed<STK::FreshbooksItem>(object, type, account);
    case kFreshbooksPayment: return SaveKeyed<STK::FreshbooksPayment>(object, type, account);
    case kFreshbooksTax: return SaveTax(object, account);
    case kFreshbooksProject: return SaveKeyed<STK::FreshbooksProject>(object, type, account);
    case kFreshbooksTask: return SaveKeyed<STK::FreshbooksTask>(object, type, account);
    case kFreshbooksTimeEntry: return SaveKeyed<STK::FreshbooksTimeEntry>(object, type, account);
    default: return {};
    }
}

}  // namespace quillmere::ledgerWeave::Freshbooks::detail
