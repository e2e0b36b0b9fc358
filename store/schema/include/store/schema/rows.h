#pragma once
// Row records of the 15 local entity tables.
//
// A row record carries one table row between the statement layer (StoreSql) and its entity
// class. Its first field is the row's OBJECT_ID, a SharedObjectId (copies share one identity
// registry entry); the other fields follow the table's column list, one per column, named as the
// column. NULL reads as 0, 0.0, empty text, a clear flag or an all-zero struct tm.
//
// Each table's columns are written once below as an X-macro list of
// X(COLUMN, Accessor, kind), in SELECT column-list order (OBJECT_ID, always first, is implied).

#include <string>

#include "store/db/object.h"
#include "store/schema/columns.h"

// ACCOUNTS (base table)
#define STK_ACCOUNT_COLUMNS(X) \
    X(PROVIDER, Provider, Text)  \
    X(NAME, Name, Text)

// ACCOUNT_LOGINS (base table)
#define STK_ACCOUNT_LOGIN_COLUMNS(X)        \
    X(NAME, Name, Text)                     \
    X(USER_TOKEN, UserToken, Text)          \
    X(ACCOUNT_ID, AccountId, Ref)           \
    X(BIN_SETTINGS_ID, BinSettingsId, Ref)  \
    X(AUTO_LOGIN, AutoLogin, Flag)

#define STK_ADDRESS_COLUMNS(X, P, p)          \
    X(P##_STREET1, p##Street1, Text)          \
    X(P##_STREET2, p##Street2, Text)          \
    X(P##_CITY, p##City, Text)                \
    X(P##_STATE, p##State, Text)              \
    X(P##_COUNTRY, p##Country, Text)          \
    X(P##_CODE, p##Code, Text)

// FB_CLIENTS
#define STK_FRESHBOOKS_CLIENT_COLUMNS(X)  \
    X(ACCOUNT_ID, AccountId, Ref)         \
    X(CLIENT_ID, ClientId, Text)          \
    X(FIRST_NAME, FirstName, Text)        \
    X(LAST_NAME, LastName, Text)          \
    X(ORGANIZATION, Organization, Text)   \
    X(EMAIL, Email, Text)                 \
    X(USERNAME, Username, Text)           \
    X(WORK_PHONE, WorkPhone, Text)        \
    X(HOME_PHONE, HomePhone, Text)        \
    X(MOBILE, Mobile, Text)               \
    X(FAX, Fax, Text)                     \
    X(NOTES, Notes, Text)                 \
    STK_ADDRESS_COLUMNS(X, P, P)          \
    STK_ADDRESS_COLUMNS(X, S, S)          \
    X(LOCAL_ONLY, LocalOnly, Flag)        \
    X(SYNC_ID, SyncId, Ref)

// FB_INVOICES
#define STK_FRESHBOOKS_INVOICE_COLUMNS(X)    \
    X(ACCOUNT_ID, AccountId, Ref)            \
    X(INVOICE_ID, InvoiceId, Text)           \
    X(CLIENT_ID, ClientId, Ref)              \
    X(AMOUNT, Amount, Double)                \
    X(STATUS, Status, Text)                  \
    X(DATE_INVOICE, DateInvoice, TimeOrNull) \
    X(PO_NUMBER, PoNumber, Text)             \
    X(DISCOUNT, Discount, Double)            \
    X(NOTES, Notes, Text)                    \
    X(TERMS, Terms, Text)                    \
    X(URL, Url, Text)                        \
    X(ORGANIZATION, Organization, Text)      \
    X(FIRST_NAME, FirstName, Text)           \
    X(LAST_NAME, LastName, Text)             \
    STK_ADDRESS_COLUMNS(X, P, P)             \
    X(LOCAL_ONLY, LocalOnly, Flag)           \
    X(SYNC_ID, SyncId, Ref)

// FB_INVOICE_DET (invoice lines)
#define STK_FRESHBOOKS_INVOICE_DET_COLUMNS(X)      \
    X(INVOICE_ID, InvoiceId, Ref)                  \
    X(LINE_AMOUNT, LineAmount, Double)             \
    X(LINE_NAME, LineName, Text)                   \
    X(LINE_DESCRIPTION, LineDescription, Text)     \
    X(LINE_UNIT_COST, LineUnitCost, Double)        \
    X(LINE_QUANTITY, LineQuantity, Double)         \
    X(LINE_TAX1_NAME, LineTax1Name, Text)          \
    X(LINE_TAX2_NAME, LineTax2Name, Text)          \
    X(LINE_TAX1_PERCENT, LineTax1Percent, Double)  \
    X(LINE_TAX2_PERCENT, LineTax2Percent, Double)

// FB_ITEMS
#define STK_FRESHBOOKS_ITEM_COLUMNS(X)   \
    X(ACCOUNT_ID, AccountId, Ref)        \
    X(ITEM_ID, ItemId, Text)             \
    X(NAME, Name, Text)                  \
    X(DESCRIPTION, Description, Text)    \
    X(UNIT_COST, UnitCost, Double)       \
    X(QUANTITY, Quantity, Double)        \
    X(INVENTORY, Inventory, Double)      \
    X(LOCAL_ONLY, LocalOnly, Flag)       \
    X(SYNC_ID, SyncId, Ref)

// FB_TAXES
#define STK_FRESHBOOKS_TAX_COLUMNS(X) \
    X(ACCOUNT_ID, AccountId, Ref)     \
    X(NAME, Name, Text)               \
    X(TAX_PERCENT, TaxPercent, Double)

// FB_PAYMENTS
#define STK_FRESHBOOKS_PAYMENT_COLUMNS(X)        \
    X(ACCOUNT_ID, AccountId, Ref)                \
    X(PAYMENT_ID, PaymentId, Text)               \
    X(CLIENT_ID, ClientId, Ref)                  \
    X(INVOICE_ID, InvoiceId, Ref)                \
    X(DATE_PAYMENT, DatePayment, TimeOrNull)     \
    X(AMOUNT, Amount, Double)                    \
    X(TYPE, Type, Text)                          \
    X(NOTES, Notes, Text)                        \
    X(PAID_FROM_CREDIT, PaidFromCredit, Flag)    \
    X(LOCAL_ONLY, LocalOnly, Flag)               \
    X(SYNC_ID, SyncId, Ref)

// FB_SYNCS (OPERATION: a FreshbooksSyncOperation)
#define STK_FRESHBOOKS_SYNC_COLUMNS(X) \
    X(OPERATION, Operation, Code)      \
    X(STARTED_AT, StartedAt, Time)

// GOTO_LINKS
#define STK_GOTO_LINK_COLUMNS(X)    \
    X(ACCOUNT_ID, AccountId, Ref)   \
    X(GOTO_NAME, GotoName, Text)    \
    X(GOTO_LINK, GotoLink, Text)

// FB_PROJECTS (BILL_METHOD is never NULL: an empty one is stored as '')
#define STK_FRESHBOOKS_PROJECT_COLUMNS(X)   \
    X(ACCOUNT_ID, AccountId, Ref)           \
    X(PROJECT_ID, ProjectId, Text)          \
    X(CLIENT_ID, ClientId, Ref)             \
    X(SYNC_ID, SyncId, Ref)                 \
    X(PROJECT_NAME, ProjectName, Text)      \
    X(BILL_METHOD, BillMethod, TextNotNull) \
    X(RATE, Rate, Double)                   \
    X(DESCRIPTION, Description, Text)       \
    X(LOCAL_ONLY, LocalOnly, FlagBOOL)

// FB_TASKS
#define STK_FRESHBOOKS_TASK_COLUMNS(X)    \
    X(ACCOUNT_ID, AccountId, Ref)         \
    X(TASK_ID, TaskId, Text)              \
    X(SYNC_ID, SyncId, Ref)               \
    X(TASK_NAME, TaskName, Text)          \
    X(BILLABLE, Billable, FlagBOOL)       \
    X(RATE, Rate, Double)                 \
    X(DESCRIPTION, Description, Text)     \
    X(LOCAL_ONLY, LocalOnly, FlagBOOL)

// FB_PROJECT_TASKS (PROJECT_ID and TASK_ID: local OBJECT_IDs)
#define STK_FRESHBOOKS_PROJECT_TASK_COLUMNS(X) \
    X(PROJECT_ID, ProjectId, Ref)              \
    X(TASK_ID, TaskId, Ref)                    \
    X(SYNC_ID, SyncId, Ref)                    \
    X(LOCAL_ONLY, LocalOnly, FlagBOOL)

// FB_TIME_ENTRIES (FB_DATE: the entry's date as "YYYY-MM-DD")
#define STK_FRESHBOOKS_TIME_ENTRY_COLUMNS(X) \
    X(ACCOUNT_ID, AccountId, Ref)            \
    X(TIME_ENTRY_ID, TimeEntryId, Text)      \
    X(PROJECT_ID, ProjectId, Ref)            \
    X(TASK_ID, TaskId, Ref)                  \
    X(SYNC_ID, SyncId, Ref)                  \
    X(HOURS, Hours, Double)                  \
    X(NOTES, Notes, Text)                    \
    X(FB_DATE, FbDate, Text)                 \
    X(LOCAL_ONLY, LocalOnly, FlagInt01)

// TIME_COUNTERS (saved running timers; TIME_COUNTER_STATUS 1 running, 2 paused, 4 kept)
#define STK_TIME_COUNTER_COLUMNS(X)                   \
    X(ACCOUNT_ID, AccountId, Ref)                     \
    X(PROJECT_ID, ProjectId, Ref)                     \
    X(TASK_ID, TaskId, Ref)                           \
    X(CLIENT_ID, ClientId, Ref)                       \
    X(NOTES, Notes, Text)                             \
    X(ORIGINAL_START_TIME, OriginalStartTime, Time)   \
    X(START_TIME, StartTime, Time)                    \
    X(LAST_ACTIVE_TIME, LastActiveTime, Time)         \
    X(TIME_COUNTER_STATUS, TimeCounterStatus, Code)

// Declares a row record: OBJECT_ID, one field per column, the table name, whether the column
// list qualifies each name with the table, the column table and the column list text.
#define STK_DECLARE_ROW(Row, TABLE, QUALIFIED, COLUMNS)                       \
    struct Row {                                                              \
        SharedObjectId OBJECT_ID;                                             \
        COLUMNS(STK_ROW_FIELD)                                                \
        static constexpr const wchar_t* kTable = TABLE;                       \
        static constexpr bool kQualifiedColumns = QUALIFIED;                  \
        /* The columns after OBJECT_ID, in column-list order. */              \
        static std::span<const ::STK::Column<Row>> Columns();                 \
        /* " OBJECT_ID,COL1,...,COLn ", one blank before and after. */        \
        static std::wstring ColumnList();                                     \
    };

namespace STK {

enum FreshbooksSyncOperation : short { SyncDownload = 0, SyncUpload = 1 };

STK_DECLARE_ROW(AccountRow, L"ACCOUNTS", true, STK_ACCOUNT_COLUMNS)
STK_DECLARE_ROW(AccountLoginRow, L"ACCOUNT_LOGINS", true, STK_ACCOUNT_LOGIN_COLUMNS)
STK_DECLARE_ROW(FreshbooksClientRow, L"FB_CLIENTS", false, STK_FRESHBOOKS_CLIENT_COLUMNS)
STK_DECLARE_ROW(FreshbooksInvoiceRow, L"FB_INVOICES", false, STK_FRESHBOOKS_INVOICE_COLUMNS)
STK_DECLARE_ROW(FreshbooksInvoiceDetRow, L"FB_INVOICE_DET", false, STK_FRESHBOOKS_INVOICE_DET_COLUMNS)
STK_DECLARE_ROW(FreshbooksItemRow, L"FB_ITEMS", false, STK_FRESHBOOKS_ITEM_COLUMNS)
STK_DECLARE_ROW(FreshbooksTaxRow, L"FB_TAXES", false, STK_FRESHBOOKS_TAX_COLUMNS)
STK_DECLARE_ROW(FreshbooksPaymentRow, L"FB_PAYMENTS", false, STK_FRESHBOOKS_PAYMENT_COLUMNS)
STK_DECLARE_ROW(FreshbooksSyncRow, L"FB_SYNCS", false, STK_FRESHBOOKS_SYNC_COLUMNS)
STK_DECLARE_ROW(GotoLinkRow, L"GOTO_LINKS", false, STK_GOTO_LINK_COLUMNS)
STK_DECLARE_ROW(FreshbooksProjectRow, L"FB_PROJECTS", false, STK_FRESHBOOKS_PROJECT_COLUMNS)
STK_DECLARE_ROW(FreshbooksTaskRow, L"FB_TASKS", true, STK_FRESHBOOKS_TASK_COLUMNS)
STK_DECLARE_ROW(FreshbooksProjectTaskRow, L"FB_PROJECT_TASKS", false, STK_FRESHBOOKS_PROJECT_TASK_COLUMNS)
STK_DECLARE_ROW(FreshbooksTimeEntryRow, L"FB_TIME_ENTRIES", false, STK_FRESHBOOKS_TIME_ENTRY_COLUMNS)
STK_DECLARE_ROW(TimeCounterRow, L"TIME_COUNTERS", false, STK_TIME_COUNTER_COLUMNS)

}  // namespace STK
