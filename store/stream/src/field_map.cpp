/*
 * Lists, for each object type, which local column each provider field maps to. Every entry gives
 * the field number, the column, the form its value is converted through, and its use, marked kLoad
 * or kBoth. Single-object tables and list tables number their fields separately, and a gap in the
 * numbering is a field with no column. SingleFields, ListFields and InvoiceLineFields hand the
 * tables out as spans, empty for a type they do not know. SyncIdField searches a single table for
 * its SYNC_ID column.
 */
#include "store/stream/field_map.h"

#include <string_view>

#include "ledgerweave/object.h"

namespace quillmere::ledgerWeave::Freshbooks {
namespace {

using F = FieldForm;

// Expands to six Text entries at first to first+5, each column being the prefix pasted before
// _STREET1 through _CODE. The empty L"" piece makes the joined literal wide, so (13, P, kBoth)
// gives fields 13-18 on P_STREET1 through P_CODE.
#define HG_ADDRESS_FIELDS(first, P, use)                                                        \
    {first, L"" #P "_STREET1", F::Text, use}, {first + 1, L"" #P "_STREET2", F::Text, use},   \
        {first + 2, L"" #P "_CITY", F::Text, use}, {first + 3, L"" #P "_STATE", F::Text, use}, \
        {first + 4, L"" #P "_COUNTRY", F::Text, use}, {first + 5, L"" #P "_CODE", F::Text, use}

// Fields 13-18 and 19-24 are the P and S address blocks; OBJECT_ID, CLIENT_ID, LOCAL_ONLY and
// SYNC_ID are the entries marked kLoad.
const FieldEntry kClient[] = {
    {0, L"OBJECT_ID", F::Id, kLoad},
    {1, L"CLIENT_ID", F::Text, kLoad},
    {2, L"FIRST_NAME", F::Text, kBoth},
    {3, L"LAST_NAME", F::Text, kBoth},
    {4, L"ORGANIZATION", F::Text, kBoth},
    {5, L"EMAIL", F::Text, kBoth},
    {6, L"USERNAME", F::Text, kBoth},
    // 7: no local column
    {8, L"WORK_PHONE", F::Text, kBoth},
    {9, L"HOME_PHONE", F::Text, kBoth},
    {10, L"MOBILE", F::Text, kBoth},
    {11, L"FAX", F::Text, kBoth},
    {12, L"NOTES", F::Text, kBoth},
    HG_ADDRESS_FIELDS(13, P, kBoth),
    HG_ADDRESS_FIELDS(19, S, kBoth),
    {25, L"LOCAL_ONLY", F::Flag, kLoad},
    {26, L"SYNC_ID", F::Integer, kLoad},
};

// Numbering in a list table is its own: CLIENT_ID is field 1 in both tables, but ORGANIZATION is
// field 2 here against field 4 in a single client.
const FieldEntry kClients[] = {
    {1, L"CLIENT_ID", F::Text, kLoad},     {2, L"ORGANIZATION", F::Text, kLoad},
    {3, L"USERNAME", F::Text, kLoad},      {4, L"FIRST_NAME", F::Text, kLoad},
    {5, L"LAST_NAME", F::Text, kLoad},     {6, L"EMAIL", F::Text, kLoad},
};

// SYNC_ID sits at field 32 here, so SyncIdField(kFreshbooksInvoice) answers 32.
const FieldEntry kInvoice[] = {
    {0, L"OBJECT_ID", F::Id, kLoad},
    {1, L"INVOICE_ID", F::Text, kLoad},
    {2, L"CLIENT_ID", F::RefClient, kBoth},
    {3, L"AMOUNT", F::Amount, kBoth},
    {4, L"STATUS", F::Text, kBoth},
    {5, L"DATE_INVOICE", F::InvoiceDate, kBoth},
    {6, L"PO_NUMBER", F::Text, kBoth},
    {7, L"DISCOUNT", F::Amount, kBoth},
    {8, L"NOTES", F::Text, kBoth},
    {9, L"TERMS", F::Text, kBoth},
    {10, L"URL", F::Text, kLoad},
    {11, L"ORGANIZATION", F::Text, kBoth},
    {12, L"FIRST_NAME", F::Text, kBoth},
    {13, L"LAST_NAME", F::Text, kBoth},
    HG_ADDRESS_FIELDS(14, P, kBoth),
    // 20-28: the lines; 29: their number; 30: the program's marker
    {31, L"LOCAL_ONLY", F::Flag, kLoad},
    {32, L"SYNC_ID", F::Integer, kLoad},
};

// These entries go into the invoice's own bag, with each line at its own index, so field 21 at
// index 2 is the third line's name; only LINE_AMOUNT is marked kLoad.
const FieldEntry kInvoiceLine[] = {
    {20, L"LINE_AMOUNT", F::Amount, kLoad},
    {21, L"LINE_NAME", F::Text, kBoth},
    {22, L"LINE_DESCRIPTION", F::Text, kBoth},
    {23, L"LINE_UNIT_COST", F::Amount, kBoth},
    {24, L"LINE_QUANTITY", F::Amount, kBoth},
    {25, L"LINE_TAX1_NAME", F::Text, kBoth},
    {26, L"LINE_TAX2_NAME", F::Text, kBoth},
    {27, L"LINE_TAX1_PERCENT", F::Amount, kBoth},
    {28, L"LINE_TAX2_PERCENT", F::Amount, kBoth},
};

// Field 2 carries the client reference that InvoicesProviderData indexes. The amount and date use
// display forms rather than the single invoice's Amount and InvoiceDate forms.
const FieldEntry kInvoices[] = {
    {1, L"INVOICE_ID", F::Text, kLoad},         {2, L"CLIENT_ID", F::RefClient, kLoad},
    {3, L"ORGANIZATION", F::Text, kLoad},       {4, L"STATUS", F::Text, kLoad},
    {5, L"AMOUNT", F::DisplayAmount, kLoad},    {6, L"DATE_INVOICE", F::DisplayDate, kLoad},
};

const FieldEntry kItem[] = {
    {0, L"OBJECT_ID", F::Id, kLoad},         {1, L"ITEM_ID", F::Text, kLoad},
    {2, L"NAME", F::Text, kBoth},            {3, L"DESCRIPTION", F::Text, kBoth},
    {4, L"UNIT_COST", F::Amount, kBoth},     {5, L"QUANTITY", F::Amount, kBoth},
    {6, L"INVENTORY", F::Amount, kBoth},     {7, L"LOCAL_ONLY", F::Flag, kLoad},
    {8, L"SYNC_ID", F::Integer, kLoad},
};

const FieldEntry kItems[] = {
    {1, L"ITEM_ID", F::Text, kLoad},       {2, L"NAME", F::Text, kLoad},
    {3, L"DESCRIPTION", F::Text, kLoad},   {4, L"UNIT_COST", F::Amount, kLoad},
    {5, L"QUANTITY", F::Amount, kLoad},    {6, L"INVENTORY", F::Amount, kLoad},
};

// The payment's client and invoice (2, 3) follow the payment rule when saved.
const FieldEntry kPayment[] = {
    {0, L"OBJECT_ID", F::Id, kLoad},
    {1, L"PAYMENT_ID", F::Text, kLoad},
    {2, L"CLIENT_ID", F::CreditClient, kLoad},
    {3, L"INVOICE_ID", F::RefInvoice, kLoad},
    {4, L"DATE_PAYMENT", F::PaymentDate, kBoth},
    {5, L"AMOUNT", F::Amount, kBoth},
    {6, L"TYPE", F::Text, kBoth},
    {7, L"NOTES", F::Text, kBoth},
    {8, L"LOCAL_ONLY", F::Flag, kLoad},
    {9, L"SYNC_ID", F::Integer, kLoad},
};

// Fields 2 (invoice) and 6 (client) are the texts that PaymentsProviderData indexes, and the
// loader reads them back by these numbers.
const FieldEntry kPayments[] = {
    {1, L"PAYMENT_ID", F::Text, kLoad},           {2, L"INVOICE_ID", F::RefInvoice, kLoad},
    {3, L"DATE_PAYMENT", F::PaymentDate, kLoad},  {4, L"TYPE", F::Text, kLoad},
    {5, L"NOTES", F::Text, kLoad},                {6, L"CLIENT_ID", F::CreditClient, kLoad},
    {7, L"AMOUNT", F::Amount, kLoad},
};

// A tax is known by its name (field 1), which save takes apart.
const FieldEntry kTax[] = {
    {1, L"NAME", F::Text, kLoad},
    {2, L"TAX_PERCENT", F::Amount, kBoth},
};

// Field 8 has no column, only the Zero form; it is the task-id count that ProjectProviderData
// answers through GetCount.
const FieldEntry kProject[] = {
    {0, L"OBJECT_ID", F::Id, kLoad},
    {1, L"PROJECT_ID", F::Text, kLoad},
    {2, L"PROJECT_NAME", F::Text, kBoth},
    {3, L"DESCRIPTION", F::Text, kBoth},
    {4, L"RATE", F::Amount, kBoth},
    {5, L"BILL_METHOD", F::Text, kBoth},
    {6, L"CLIENT_ID", F::RefClient, kBoth},
    // 7: the task ids, kept in FB_PROJECT_TASKS
    {8, nullptr, F::Zero, kLoad},
    // 9: the program's marker
    {10, L"LOCAL_ONLY", F::Flag, kLoad},
    {11, L"SYNC_ID", F::Integer, kLoad},
};

const FieldEntry kProjects[] = {
    {1, L"PROJECT_ID", F::Text, kLoad},    {2, L"PROJECT_NAME", F::Text, kLoad},
    {3, L"DESCRIPTION", F::Text, kLoad},   {4, L"RATE", F::Amount, kLoad},
    {5, L"BILL_METHOD", F::Text, kLoad},   {6, L"CLIENT_ID", F::RefClient, kLoad},
};

// BILLABLE goes through the Flag form in both directions, unlike LOCAL_ONLY, which is marked
// kLoad.
const FieldEntry kTask[] = {
    {0, L"OBJECT_ID", F::Id, kLoad},       {1, L"TASK_ID", F::Text, kLoad},
    {2, L"TASK_NAME", F::Text, kBoth},     {3, L"BILLABLE", F::Flag, kBoth},
    {4, L"RATE", F::Amount, kBoth},        {5, L"DESCRIPTION", F::Text, kBoth},
    {6, L"LOCAL_ONLY", F::Flag, kLoad},    {7, L"SYNC_ID", F::Integer, kLoad},
};

const FieldEntry kTasks[] = {
    {1, L"TASK_ID", F::Text, kLoad},   {2, L"TASK_NAME", F::Text, kLoad}, {3, L"BILLABLE", F::Flag, kLoad},
    {4, L"RATE", F::Amount, kLoad},    {5, L"DESCRIPTION", F::Text, kLoad},
};

const FieldEntry kTimeEntry[] = {
    {0, L"OBJECT_ID", F::Id, kLoad},          {1, L"TIME_ENTRY_ID", F::Text, kLoad},
    {2, L"PROJECT_ID", F::RefProject, kBoth}, {3, L"TASK_ID", F::RefTask, kBoth},
    {4, L"HOURS", F::Amount, kBoth},          {5, L"NOTES", F::Text, kBoth},
    {6, L"FB_DATE", F::EntryDate, kBoth},     {7, L"LOCAL_ONLY", F::Flag, kLoad},
    {8, L"SYNC_ID", F::Integer, kLoad},
};

const FieldEntry kTimeEntries[] = {
    {1, L"TIME_ENTRY_ID", F::Text, kLoad},   {2, L"PROJECT_ID", F::RefProject, kLoad},
    {3, L"TASK_ID", F::RefTask, kLoad},      {4, L"HOURS", F::Amount, kLoad},
    {5, L"NOTES", F::Text, kLoad},           {6, L"FB_DATE", F::EntryDate, kLoad},
};

#undef HG_ADDRESS_FIELDS

}  // namespace

// An array converts to a span of its own length; a type outside the eight single types gives an
// empty span, which LoadsType reads as a type the store does not keep.
std::span<const FieldEntry> SingleFields(int objectType) {
    switch (objectType) {
    case kFreshbooksClient: return kClient;
    case kFreshbooksInvoice: return kInvoice;
    case kFreshbooksItem: return kItem;
    case kFreshbooksPayment: return kPayment;
    case kFreshbooksTax: return kTax;
    case kFreshbooksProject: return kProject;
    case kFreshbooksTask: return kTask;
    case kFreshbooksTimeEntry: return kTimeEntry;
    default: return {};
    }
}

std::span<const FieldEntry> ListFields(int objectType) {
    switch (objectType) {
    case kFreshbooksClients: return kClients;
    case kFreshbooksInvoices: return kInvoices;
    case kFreshbooksItems: return kItems;
    case kFreshbooksPayments: return kPayments;
    // The taxes list shares the single tax table, so list and single taxes use the same numbers: 1
    // for the name and 2 for the percent.
    case kFreshbooksTaxes: return SingleFields(kFreshbooksTax);
    case kFreshbooksProjects: return kProjects;
    case kFreshbooksTasks: return kTasks;
    case kFreshbooksTimeEntries: return kTimeEntries;
    default: return {};
    }
}

std::span<const FieldEntry> InvoiceLineFields() { return kInvoiceLine; }

// Searches by column name, so the answer follows the table: a client gives 26, an invoice 32 and a
// project 11, while the tax table has no SYNC_ID and so gives -1.
int SyncIdField(int objectType) {
    for (const FieldEntry& entry : SingleFields(objectType)) {
        // The null check must come first because the project's field 8 has no column, and a
        // string_view cannot be built from a null pointer.
        if (entry.column && std::wstring_view(entry.column) == L"SYNC_ID")
            return entry.field;
    }
    return -1;
}

}  // namespace quillmere::ledgerWeave::Freshbooks
