#pragma once
// Which local column each field of an offline object carries, and in which text form. Load and
// save both work from these tables.

#include <span>

namespace quillmere::ledgerWeave::Freshbooks {

enum class FieldForm {
    Id,            // the row's OBJECT_ID, "%ld"
    Text,          // the column's text as stored
    Integer,       // an integer column, "%ld"; saved from the text's leading integer
    Amount,        // a double column, "%.2f"; saved from the text's leading number
    Flag,          // "1" or "0"; saved from the text's leading integer
    RefClient,     // the service id of the FB_CLIENTS row the column names; saved by looking it up
    RefInvoice,    // likewise FB_INVOICES
    RefProject,    // likewise FB_PROJECTS
    RefTask,       // likewise FB_TASKS
    CreditClient,  // RefClient, but empty when the payment was paid from credit
    InvoiceDate,   // the date, "%02d-%02d-%02d" of year, month, day; empty when none
    PaymentDate,   // the date, "%04d-%02d-%02d"; empty when none
    EntryDate,     // a time entry's date text; saved only in the form yyyy-mm-dd
    DisplayAmount, // the amount as a number of the regional settings
    DisplayDate,   // the date as a short date of the regional settings
    Zero,          // always "0" (the task count of a project: its tasks are listed separately)
};

enum FieldUse : unsigned { kLoad = 1, kSave = 2, kBoth = kLoad | kSave };

struct FieldEntry {
    int field;
    const wchar_t* column;  // the row record's column; null for Zero
    FieldForm form;
    FieldUse use;
};

// The fields of the single object of each type (field 1, the service id, is kept by the table too
// and is load-only: save takes it apart), of each list's items, and of invoice lines.
std::span<const FieldEntry> SingleFields(int objectType);
std::span<const FieldEntry> ListFields(int objectType);
std::span<const FieldEntry> InvoiceLineFields();

// Field numbers the stream treats on their own.
inline constexpr int kLocalIdField = 0;
inline constexpr int kServiceIdField = 1;
inline constexpr int kInvoiceLineCountField = 29;
inline constexpr int kProjectTaskIdField = 7;
inline constexpr int kProjectTaskCountField = 8;
inline constexpr int kProjectTasksModifiedField = 9;

// The field of the sync id of a keyed single type (-1 for others).
int SyncIdField(int objectType);

}  // namespace quillmere::ledgerWeave::Freshbooks
