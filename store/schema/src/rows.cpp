// The column tables and column lists of the row records.

#include "store/schema/rows.h"

namespace STK {
namespace {

template <class Row>
std::wstring BuildColumnList() {
    // With kQualifiedColumns set, table T with one column NAME gives " T.OBJECT_ID,T.NAME ". The
    // leading and trailing spaces let SelectFrom join "SELECT" and "FROM" without adding its own.
    const std::wstring prefix = Row::kQualifiedColumns ? std::wstring(Row::kTable) + L"." : std::wstring();
    std::wstring list = L" " + prefix + L"OBJECT_ID";
    for (const Column<Row>& column : Row::Columns()) {
        list += L",";
        list += prefix;
        list += column.name;
    }
    return list + L" ";
}

}  // namespace

// Each expansion defines Columns(), a static array built by applying STK_ROW_ENTRY to every entry
// of the COLUMNS list macro. It also defines ColumnList(), built once by BuildColumnList and then
// returned as a copy.
#define STK_DEFINE_ROW(Row, COLUMNS)                                  \
    std::span<const Column<Row>> Row::Columns() {                     \
        static const Column<Row> columns[] = {COLUMNS(STK_ROW_ENTRY)}; \
        return columns;                                               \
    }                                                                 \
    std::wstring Row::ColumnList() {                                  \
        static const std::wstring list = BuildColumnList<Row>();     \
        return list;                                                  \
    }

// Drops the accessor argument and fills in ROW_TYPE. ROW_TYPE must therefore be defined before
// each STK_DEFINE_ROW and undefined afterwards, as every block below does.
#define STK_ROW_ENTRY(column, Accessor, kind) STK_COLUMN_ENTRY(ROW_TYPE, column, kind)

// Adding a row type takes the same three lines, define, expand and undefine, plus its own column
// list macro.
#define ROW_TYPE AccountRow
STK_DEFINE_ROW(AccountRow, STK_ACCOUNT_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE AccountLoginRow
STK_DEFINE_ROW(AccountLoginRow, STK_ACCOUNT_LOGIN_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksClientRow
STK_DEFINE_ROW(FreshbooksClientRow, STK_FRESHBOOKS_CLIENT_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksInvoiceRow
STK_DEFINE_ROW(FreshbooksInvoiceRow, STK_FRESHBOOKS_INVOICE_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksInvoiceDetRow
STK_DEFINE_ROW(FreshbooksInvoiceDetRow, STK_FRESHBOOKS_INVOICE_DET_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksItemRow
STK_DEFINE_ROW(FreshbooksItemRow, STK_FRESHBOOKS_ITEM_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksTaxRow
STK_DEFINE_ROW(FreshbooksTaxRow, STK_FRESHBOOKS_TAX_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksPaymentRow
STK_DEFINE_ROW(FreshbooksPaymentRow, STK_FRESHBOOKS_PAYMENT_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksSyncRow
STK_DEFINE_ROW(FreshbooksSyncRow, STK_FRESHBOOKS_SYNC_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE GotoLinkRow
STK_DEFINE_ROW(GotoLinkRow, STK_GOTO_LINK_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksProjectRow
STK_DEFINE_ROW(FreshbooksProjectRow, STK_FRESHBOOKS_PROJECT_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksTaskRow
STK_DEFINE_ROW(FreshbooksTaskRow, STK_FRESHBOOKS_TASK_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksProjectTaskRow
STK_DEFINE_ROW(FreshbooksProjectTaskRow, STK_FRESHBOOKS_PROJECT_TASK_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE FreshbooksTimeEntryRow
STK_DEFINE_ROW(FreshbooksTimeEntryRow, STK_FRESHBOOKS_TIME_ENTRY_COLUMNS)
#undef ROW_TYPE
#define ROW_TYPE TimeCounterRow
STK_DEFINE_ROW(TimeCounterRow, STK_TIME_COUNTER_COLUMNS)
#undef ROW_TYPE

}  // namespace STK
