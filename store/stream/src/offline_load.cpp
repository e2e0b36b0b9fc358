// Loading objects and lists from the local tables, and deleting rows by service id.

#include <list>

#include "date_text.h"
#include "offline_operations.h"
#include "platform/numbers.h"
#include "row_fields.h"
#include "store/schema/entities.h"
#include "store/stream/field_map.h"
#include "store/stream/provider_data.h"

namespace quillmere::ledgerWeave::Freshbooks::detail {
namespace {

template <class E>
void LoadSingle(Object& object, int type, long account, const std::wstring& key) {
    RemoteIdMemo memo;  // invoice lines name the same rows again and again
    // An empty key is never looked up, a tax name included, and an unknown key finds 0. In either
    // case the read layer stays as Load cleared it, and no error is raised.
    const long id = key.empty() ? 0 : E::FindId(account, key);
    if (id == 0)
        return;
    const E entity(id);
    ObjectProviderData* layer = object.GetReadData();
    // The object's own fields go to index 0; the invoice lines below use indexes 0, 1, 2 and so on
    // for fields 20-28 of the same bag.
    LoadFields(entity.GetRow(), id, SingleFields(type), 0, layer);
    // if constexpr keeps the GetLines call out of the instantiations for the other entity types.
    if constexpr (std::is_same_v<E, STK::FreshbooksInvoice>) {
        std::list<STK::FreshbooksInvoiceDet> lines;
        entity.GetLines(lines);
        int index = 0;
        for (const auto& line : lines)
            LoadFields(line.GetRow(), line.GetId(), InvoiceLineFields(), index++, layer);
        // The count is stored as text: three lines give "3", and an invoice with no lines gives
        // "0".
        layer->SetValue(kInvoiceLineCountField, 0, platform::FormatLong(index));
    }
}

// Runs the list operation fill on a new list and stores its items at indexes 0, 1, 2, ...
template <class E, class Fill>
void LoadList(Object& object, int type, Fill fill) {
    RemoteIdMemo memo;  // many rows name the same projects, tasks and clients
    std::list<E> items;
    fill(items);
    ObjectProviderData* layer = object.GetReadData();
    // Only the invoice and payment bags carry indexes; for every other list both casts give null.
    auto* invoices = dynamic_cast<InvoicesProviderData*>(layer);
    auto* payments = dynamic_cast<PaymentsProviderData*>(layer);
    int index = 0;
    for (const E& item : items) {
        LoadFields(item.GetRow(), item.GetId(), ListFields(type), index, layer);
        // Indexing has to follow LoadFields, because it reads back the field 2 and field 6 texts
        // just written for this item; an empty text goes unindexed.
        if (invoices)
            invoices->IndexItem(index, layer->GetValue(2, index));
        if (payments)
            payments->IndexItem(index, layer->GetValue(2, index), layer->GetValue(6, index));
        ++index;
    }
}

// A list bound: the OLE date of the text; open (0) when empty or no date.
double Bound(const std::wstring& text) {
    double ole = 0.0;
    // An unreadable text also opens the bound instead of failing the load, so "not a date" gives 0
    // just as "" does.
    return ParseDateText(text, ole) ? ole : 0.0;
}

template <class E>
long Filter(long account, const std::wstring& key) {
    // An unknown key also gives 0, so the list call cannot tell it apart from an empty one.
    return key.empty() ? 0 : E::FindId(account, key);
}

template <class E>
void DeleteKeyed(const Object& object, long account, const wchar_t* unknown) {
    const std::wstring key = object.ReadValue(kServiceIdField);
    // Rows are found by their service id alone; a tax by its name, an empty one included.
    const bool lookUp = !key.empty() || std::is_same_v<E, STK::FreshbooksTax>;
    const long id = lookUp ? E::FindId(account, key) : 0;
    // The type's own message is thrown as std::wstring, and the caller's TransactionScope then
    // rolls back.
    if (id == 0)
        throw std::wstring(unknown);
    // The row is looked up within the given account only.
    E entity(id);
    entity.Delete();
}

}  // namespace

// A type is loaded when either table knows it; taxes appear in both through the shared table.
bool LoadsType(int type) { return !SingleFields(type).empty() || !ListFields(type).empty(); }

void LoadObject(Object& object, int type, long account, const FreshbooksParams& params) {
    switch (type) {
    case kFreshbooksClient: return LoadSingle<STK::FreshbooksClient>(object, type, account, params.clientId);
    case kFreshbooksInvoice: return LoadSingle<STK::FreshbooksInvoice>(object, type, account, params.invoiceId);
    case kFreshbooksItem: return LoadSingle<STK::FreshbooksItem>(object, type, account, params.itemId);
    case kFreshbooksPayment: return LoadSingle<STK::FreshbooksPayment>(object, type, account, params.paymentId);
    // A tax is looked up by its name, not by a service id.
    case kFreshbooksTax: return LoadSingle<STK::FreshbooksTax>(object, type, account, params.taxName);
    case kFreshbooksProject: return LoadSingle<STK::FreshbooksProject>(object, type, account, params.projectId);
    case kFreshbooksTask: return LoadSingle<STK::FreshbooksTask>(object, type, account, params.taskId);
    case kFreshbooksTimeEntry:
        return LoadSingle<STK::FreshbooksTimeEntry>(object, type, account, params.timeEntryId);
    case kFreshbooksClients:
        return LoadList<STK::FreshbooksClient>(object, type, [&](auto& items) {
            STK::FreshbooksClient::List(account, items);
        });
    case kFreshbooksInvoices:
        return LoadList<STK::FreshbooksInvoice>(object, type, [&](auto& items) {
            STK::FreshbooksInvoice::List(account, items);
        });
    case kFreshbooksItems:
        return LoadList<STK::FreshbooksItem>(object, type, [&](auto& items) {
            STK::FreshbooksItem::List(account, items);
        });
    case kFreshbooksPayments:
        return LoadList<STK::FreshbooksPayment>(object, type, [&](auto& items) {
            // Payments can be narrowed by client and by invoice at once; each filter is 0 when its
            // key is empty or unknown.
            STK::FreshbooksPayment::List(account, Filter<STK::FreshbooksClient>(account, params.clientId),
                                         Filter<STK::FreshbooksInvoice>(account, params.invoiceId), items);
        });
    case kFreshbooksTaxes:
        return LoadList<STK::FreshbooksTax>(object, type, [&](auto& items) {
            STK::FreshbooksTax::List(account, items);
        });
    case kFreshbooksProjects:
        return LoadList<STK::FreshbooksProject>(object, type, [&](auto& items) {
            // Projects are narrowed by client, and tasks below by project.
            STK::FreshbooksProject::List(account, items, Filter<STK::FreshbooksClient>(account, params.clientId));
        });
    case kFreshbooksTasks:
        return LoadList<STK::FreshbooksTask>(object, type, [&](auto& items) {
            STK::FreshbooksTask::ListByProject(account, Filter<STK::FreshbooksProject>(account, params.projectId), items);
        });
    case kFreshbooksTimeEntries:
        return LoadList<STK::FreshbooksTimeEntry>(object, type, [&](auto& items) {
            // The date bounds accept any text ParseDateText reads, such as "2024-01-31" or the
            // locale's short date.
            STK::FreshbooksTimeEntry::List(account, items, Bound(params.dateFrom), Bound(params.dateTo));
        });
    default: return;
    }
}

// Payments are excluded even where SavesType admits them, so Delete returns 0 for them without
// touching the store.
bool DeletesType(int type) { return SavesType(type) && type != kFreshbooksPayment; }

void DeleteObject(const Object& object, int type, long account) {
    switch (type) {
    case kFreshbooksClient: return DeleteKeyed<STK::FreshbooksClient>(object, account, L"Unknown Client, can't delete");
    case kFreshbooksInvoice:
        return DeleteKeyed<STK::FreshbooksInvoice>(object, account, L"Unknown Invoice, can't delete");
    case kFreshbooksItem: return DeleteKeyed<STK::FreshbooksItem>(object, account, L"Unknown Item, can't delete");
    case kFreshbooksTax: return DeleteKeyed<STK::FreshbooksTax>(object, account, L"Unknown Tax, can't delete");
    case kFreshbooksProject:
        return DeleteKeyed<STK::FreshbooksProject>(object, account, L"Unknown Project, can't delete");
    case kFreshbooksTask: return DeleteKeyed<STK::FreshbooksTask>(object, account, L"Unknown Task, can't delete");
    case kFreshbooksTimeEntry:
        return DeleteKeyed<STK::FreshbooksTimeEntry>(object, account, L"Unknown Time entry, can't delete");
    default: return;
    }
}

}  // namespace quillmere::ledgerWeave::Freshbooks::detail
