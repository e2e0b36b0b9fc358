// The statements of the local entity tables.

#include "store/schema/store_sql.h"

#include <vector>

#include "row_sql.h"
#include "store/schema/schema_upgrade.h"

using namespace store_sql;

namespace {

// A text parameter compared with a column: wide enough that a long key simply matches nothing,
// and in the columns' character set, so that UPPER() folds it as it folds the column.
const wchar_t* const kTextParam = L"CAST(? AS VARCHAR(8000) CHARACTER SET UNICODE_FSS)";

// Builds a case-insensitive equality taking one text parameter. For example, Upper(L"NAME") gives
// "UPPER(NAME) = UPPER(CAST(? AS VARCHAR(8000) CHARACTER SET UNICODE_FSS))". Each use needs one
// Text parameter, bound in the order the fragments appear in the statement.
std::wstring Upper(const wchar_t* column) {
    return std::wstring(L"UPPER(") + column + L") = UPPER(" + kTextParam + L")";
}

// A date bound as a TIMESTAMP parameter, keeping its time of day.
struct tm TimestampOf(double oleDate) {
    struct tm time {};
    // A date that cannot be converted throws a std::wstring before any statement runs, the same
    // form in which failures of the SQL layer leave.
    if (!TryOleDateToTm(oleDate, time))
        throw std::wstring(L"The date bound cannot be converted to a date.");
    return time;
}

}  // namespace

// Both function-local statics are made on the first call only. The lambda registers the instance
// as the session's current database object once, before the first reference is returned, and later
// calls skip it.
StoreSql& StoreSql::GetInstance() {
    static StoreSql instance;
    static const bool installed = [] {
        DatabaseSession::SetCurrent(&instance);
        return true;
    }();
    (void)installed;
    return instance;
}

// A new database is brought to the program's version by the same chain that upgrades old files.
// UpgradeSchema reads the version setting, which defaults to "1", and runs steps until
// kProgramSchemaVersion.
void StoreSql::CompleteNewDatabase() { UpgradeSchema(); }

std::wstring StoreSql::NewDatabaseVersion() const { return kProgramSchemaVersionText; }

// Load, save and delete of every table. The tables without a cascading key from OBJECT_ID to
// OBJECTS (ACCOUNT_LOGINS, FB_ITEMS, FB_TAXES, FB_PAYMENTS, FB_SYNCS) have their row deleted
// explicitly; deleting a sync run removes, by their cascading keys, the rows it wrote.
#define STK_SQL_ROW_OPERATIONS(Entity, alsoTableRow)                                                  \
    void StoreSql::Load##Entity##Row(long id, STK::Entity##Row& row) { LoadRow(id, row); }            \
    void StoreSql::Save##Entity##Row(STK::Entity##Row& row, long newId) { SaveRow(row, newId); }      \
    void StoreSql::Delete##Entity##Row(long id) { DeleteRow<STK::Entity##Row>(id, alsoTableRow); }

// Each expansion defines Load, Save and Delete for one entity. The flag is true only for the five
// tables that the comment above names.
STK_SQL_ROW_OPERATIONS(AccountLogin, true)
STK_SQL_ROW_OPERATIONS(FreshbooksClient, false)
STK_SQL_ROW_OPERATIONS(FreshbooksInvoice, false)
STK_SQL_ROW_OPERATIONS(FreshbooksInvoiceDet, false)
STK_SQL_ROW_OPERATIONS(FreshbooksItem, true)
STK_SQL_ROW_OPERATIONS(FreshbooksTax, true)
STK_SQL_ROW_OPERATIONS(FreshbooksPayment, true)
STK_SQL_ROW_OPERATIONS(FreshbooksSync, true)
STK_SQL_ROW_OPERATIONS(GotoLink, false)
STK_SQL_ROW_OPERATIONS(FreshbooksProject, false)
STK_SQL_ROW_OPERATIONS(FreshbooksTask, false)
STK_SQL_ROW_OPERATIONS(FreshbooksProjectTask, false)
STK_SQL_ROW_OPERATIONS(FreshbooksTimeEntry, false)
STK_SQL_ROW_OPERATIONS(TimeCounter, false)

void StoreSql::LoadAccountRow(long id, STK::AccountRow& row) { LoadRow(id, row); }
void StoreSql::SaveAccountRow(STK::AccountRow& row, long newId) { SaveRow(row, newId); }

// Deleting an account removes its rows from every table by the cascading keys on ACCOUNT_ID.
// Those rows' OBJECTS rows, and the binary settings that hold its logins' records, go too, so
// nothing of the account stays behind.
void StoreSql::DeleteAccountRow(long id) {
    // The settings ids are read first. Later statements remove the account's login rows, after
    // which their BIN_SETTINGS_ID could no longer be selected.
    std::vector<long> loginSettings;
    Query(L"SELECT BIN_SETTINGS_ID FROM ACCOUNT_LOGINS WHERE ACCOUNT_ID = ? AND BIN_SETTINGS_ID IS NOT NULL",
          Params().Long(id), [&](ibase::ibData& data) {
              loginSettings.push_back(data.GetLong(0));
              return true;
          });
    // Each statement below closes this prefix with its own ")", so that the subquery picks the
    // OBJECTS rows to delete.
    const std::wstring deleteObjectsOf = L"DELETE FROM OBJECTS WHERE OBJECT_ID IN (";
    // Rows that hang below other rows of the account first, while their parents still exist.
    Execute(deleteObjectsOf +
                L"SELECT d.OBJECT_ID FROM FB_INVOICE_DET d INNER JOIN FB_INVOICES i ON d.INVOICE_ID = i.OBJECT_ID "
                L"WHERE i.ACCOUNT_ID = ?)",
            Params().Long(id));
    // Project-task rows are found through their task's ACCOUNT_ID, so they must go before the
    // FB_TASKS rows below.
    Execute(deleteObjectsOf +
                L"SELECT pt.OBJECT_ID FROM FB_PROJECT_TASKS pt INNER JOIN FB_TASKS t ON pt.TASK_ID = t.OBJECT_ID "
                L"WHERE t.ACCOUNT_ID = ?)",
            Params().Long(id));
    // Rows that name others come before the rows they name: payments carry CLIENT_ID and
    // INVOICE_ID, so they are deleted before invoices and clients.
    for (const wchar_t* table :
         {STK::FreshbooksTimeEntryRow::kTable, STK::FreshbooksPaymentRow::kTable, STK::FreshbooksInvoiceRow::kTable,
          STK::FreshbooksProjectRow::kTable, STK::FreshbooksTaskRow::kTable, STK::FreshbooksClientRow::kTable,
          STK::FreshbooksItemRow::kTable, STK::FreshbooksTaxRow::kTable, STK::GotoLinkRow::kTable,
          STK::TimeCounterRow::kTable, STK::AccountLoginRow::kTable}) {
        // Only the compiled-in kTable constants are pasted into the text; the account id is bound
        // as a parameter.
        Execute(deleteObjectsOf + L"SELECT OBJECT_ID FROM " + table + L" WHERE ACCOUNT_ID = ?)", Params().Long(id));
    }
    // Each BIN_SETTINGS_ID is itself an OBJECTS id and is deleted one statement at a time. An
    // account without login settings runs no statement here.
    for (long settingsId : loginSettings) {
        Execute(L"DELETE FROM OBJECTS WHERE OBJECT_ID = ?", Params().Long(settingsId));
    }
    // The account's own row goes last, because every statement above selects rows by their
    // ACCOUNT_ID, and the cascades would clear those rows once the account was gone.
    DeleteRow<STK::AccountRow>(id, false);
}

long StoreSql::FindAccountId(const std::wstring& provider, const std::wstring& name) {
    // Both columns are compared case-insensitively, with the provider and the name bound in that
    // order. The result is 0 when no account matches, and the first row returned when several do.
    return QueryLong(L"SELECT OBJECT_ID FROM ACCOUNTS WHERE " + Upper(L"PROVIDER") + L" AND " + Upper(L"NAME"),
                     Params().Text(provider).Text(name));
}

void StoreSql::ListAccountRowsByProvider(const std::wstring& provider, std::list<STK::AccountRow>& rows) {
    // The provider is matched case-insensitively, as in FindAccountId.
    ListRows(L"WHERE " + Upper(L"PROVIDER") + L" ORDER BY NAME ASC", Params().Text(provider), rows);
}

void StoreSql::ListAccountLoginRows(long accountId, std::list<STK::AccountLoginRow>& rows) {
    ListRows(L"WHERE ACCOUNT_ID = ? ORDER BY NAME ASC", Params().Long(accountId), rows);
}

// The search covers every account, not one. Ids are appended to whatever the list already holds.
void StoreSql::ListAutoLoginIds(std::list<long>& ids) {
    Query(L"SELECT OBJECT_ID FROM ACCOUNT_LOGINS WHERE AUTO_LOGIN = 1", Params(), [&](ibase::ibData& data) {
        ids.push_back(data.GetLong(0));
        return true;
    });
}

namespace {

// Unlike Upper, this compares exactly, so the case matters. The search is limited to one account,
// and the result is 0 when nothing matches.
template <class Row>
long FindExact(long accountId, const wchar_t* keyColumn, const std::wstring& key) {
    return QueryLong(std::wstring(L"SELECT OBJECT_ID FROM ") + Row::kTable + L" WHERE ACCOUNT_ID = ? AND " +
                         keyColumn + L" = " + kTextParam,
                     Params().Long(accountId).Text(key));
}

template <class Row>
std::wstring RemoteId(long id, const wchar_t* keyColumn) {
    std::wstring result;
    Query(std::wstring(L"SELECT ") + keyColumn + L" FROM " + Row::kTable + L" WHERE OBJECT_ID = ?",
          Params().Long(id), [&](ibase::ibData& data) {
              data.GetString(0, result);
              return false;
          });
    return result;
}

}  // namespace

long StoreSql::FindFreshbooksClientId(long accountId, const std::wstring& clientId) {
    return FindExact<STK::FreshbooksClientRow>(accountId, L"CLIENT_ID", clientId);
}
long StoreSql::FindFreshbooksInvoiceId(long accountId, const std::wstring& invoiceId) {
    return FindExact<STK::FreshbooksInvoiceRow>(accountId, L"INVOICE_ID", invoiceId);
}
long StoreSql::FindFreshbooksItemId(long accountId, const std::wstring& itemId) {
    return FindExact<STK::FreshbooksItemRow>(accountId, L"ITEM_ID", itemId);
}
long StoreSql::FindFreshbooksPaymentId(long accountId, const std::wstring& paymentId) {
    return FindExact<STK::FreshbooksPaymentRow>(accountId, L"PAYMENT_ID", paymentId);
}
long StoreSql::FindFreshbooksProjectId(long accountId, const std::wstring& projectId) {
    return FindExact<STK::FreshbooksProjectRow>(accountId, L"PROJECT_ID", projectId);
}
long StoreSql::FindFreshbooksTaskId(long accountId, const std::wstring& taskId) {
    return FindExact<STK::FreshbooksTaskRow>(accountId, L"TASK_ID", taskId);
}
long StoreSql::FindFreshbooksTimeEntryId(long accountId, const std::wstring& timeEntryId) {
    return FindExact<STK::FreshbooksTimeEntryRow>(accountId, L"TIME_ENTRY_ID", timeEntryId);
}
long StoreSql::FindFreshbooksTaxId(long accountId, const std::wstring& name) {
    // Taxes are found by their NAME, compared case-insensitively, rather than by an exact service
    // id like the finders above.
    return QueryLong(L"SELECT OBJECT_ID FROM FB_TAXES WHERE ACCOUNT_ID = ? AND " + Upper(L"NAME"),
                     Params().Long(accountId).Text(name));
}

std::wstring StoreSql::GetFreshbooksClientRemoteId(long id) {
    return RemoteId<STK::FreshbooksClientRow>(id, L"CLIENT_ID");
}
std::wstring StoreSql::GetFreshbooksInvoiceRemoteId(long id) {
    return RemoteId<STK::FreshbooksInvoiceRow>(id, L"INVOICE_ID");
}
std::wstring StoreSql::GetFreshbooksProjectRemoteId(long id) {
    return RemoteId<STK::FreshbooksProjectRow>(id, L"PROJECT_ID");
}
std::wstring StoreSql::GetFreshbooksTaskRemoteId(long id) {
    return RemoteId<STK::FreshbooksTaskRow>(id, L"TASK_ID");
}
std::wstring StoreSql::GetFreshbooksTimeEntryRemoteId(long id) {
    return RemoteId<STK::FreshbooksTimeEntryRow>(id, L"TIME_ENTRY_ID");
}

void StoreSql::ListFreshbooksClientRows(long accountId, std::list<STK::FreshbooksClientRow>& rows) {
    ListRows(L"WHERE ACCOUNT_ID = ?", Params().Long(accountId), rows);
}
void StoreSql::ListFreshbooksInvoiceRows(long accountId, std::list<STK::FreshbooksInvoiceRow>& rows) {
    ListRows(L"WHERE ACCOUNT_ID = ?", Params().Long(accountId), rows);
}
void StoreSql::ListFreshbooksItemRows(long accountId, std::list<STK::FreshbooksItemRow>& rows) {
    ListRows(L"WHERE ACCOUNT_ID = ?", Params().Long(accountId), rows);
}
void StoreSql::ListFreshbooksTaxRows(long accountId, std::list<STK::FreshbooksTaxRow>& rows) {
    ListRows(L"WHERE ACCOUNT_ID = ? ORDER BY NAME ASC", Params().Long(accountId), rows);
}

void StoreSql::ListFreshbooksPaymentRows(long accountId, long clientId, long invoiceId,
                                         std::list<STK::FreshbooksPaymentRow>& rows) {
    // A zero clientId or invoiceId adds no filter. Placeholders and parameters are appended in
    // step: for example, clientId 5 and invoiceId 0 give "WHERE ACCOUNT_ID = ? AND CLIENT_ID = ?"
    // with the parameters (accountId, 5).
    std::wstring where = L"WHERE ACCOUNT_ID = ?";
    ibase::ibParams params;
    params.Long(accountId);
    if (clientId != 0) {
        where += L" AND CLIENT_ID = ?";
        params.Long(clientId);
    }
    if (invoiceId != 0) {
        where += L" AND INVOICE_ID = ?";
        params.Long(invoiceId);
    }
    ListRows(where, params, rows);
}

void StoreSql::ListFreshbooksInvoiceDetRows(long invoiceId, std::list<STK::FreshbooksInvoiceDetRow>& rows) {
    ListRows(L"WHERE INVOICE_ID = ?", Params().Long(invoiceId), rows);
}

void StoreSql::ListFreshbooksProjectRows(long accountId, std::list<STK::FreshbooksProjectRow>& rows,
                                         long clientId) {
    // Any clientId of 0 or less lists every project of the account.
    if (clientId > 0) {
        ListRows(L"WHERE ACCOUNT_ID = ? AND CLIENT_ID = ?", Params().Long(accountId).Long(clientId), rows);
    } else {
        ListRows(L"WHERE ACCOUNT_ID = ?", Params().Long(accountId), rows);
    }
}

void StoreSql::ListFreshbooksTaskRows(long accountId, long projectId, std::list<STK::FreshbooksTaskRow>& rows) {
    if (projectId > 0) {
        // Only the tasks linked to the project through FB_PROJECT_TASKS are listed. Columns are
        // qualified with the table name because the join brings in a second table with an
        // OBJECT_ID.
        ListRows(L"INNER JOIN FB_PROJECT_TASKS ON FB_TASKS.OBJECT_ID = FB_PROJECT_TASKS.TASK_ID "
                 L"WHERE FB_TASKS.ACCOUNT_ID = ? AND FB_PROJECT_TASKS.PROJECT_ID = ?",
                 Params().Long(accountId).Long(projectId), rows);
    } else {
        ListRows(L"WHERE FB_TASKS.ACCOUNT_ID = ?", Params().Long(accountId), rows);
    }
}

void StoreSql::ListFreshbooksProjectTaskRows(long projectId, std::list<STK::FreshbooksProjectTaskRow>& rows) {
    ListRows(L"WHERE PROJECT_ID = ?", Params().Long(projectId), rows);
}

void StoreSql::ListFreshbooksTimeEntryRows(long accountId, std::list<STK::FreshbooksTimeEntryRow>& rows,
                                           double from, double to) {
    // A bound of 0.0 leaves that end of the range open. FB_DATE is cast to DATE, so only its day
    // takes part in the comparison.
    std::wstring where = L"WHERE ACCOUNT_ID = ?";
    ibase::ibParams params;
    params.Long(accountId);
    if (from != 0.0) {
        where += L" AND CAST(FB_DATE AS DATE) >= CAST(? AS TIMESTAMP)";
        // TimestampOf throws for a date it cannot convert, so a bad bound fails before the query
        // runs.
        params.Timestamp(TimestampOf(from));
    }
    if (to != 0.0) {
        where += L" AND CAST(FB_DATE AS DATE) <= CAST(? AS TIMESTAMP)";
        params.Timestamp(TimestampOf(to));
    }
    ListRows(where, params, rows);
}

void StoreSql::ListGotoLinkRows(long accountId, std::list<STK::GotoLinkRow>& rows) {
    ListRows(L"WHERE ACCOUNT_ID = ?", Params().Long(accountId), rows);
}

void StoreSql::ListActiveTimeCounterRows(long accountId, std::list<STK::TimeCounterRow>& rows) {
    ListRows(L"WHERE ACCOUNT_ID = ? AND TIME_COUNTER_STATUS IN (1, 2, 4)", Params().Long(accountId), rows);
}

void StoreSql::DeleteFreshbooksInvoiceDetRows(long invoiceId) {
    // Only the OBJECTS rows are deleted here; the FB_INVOICE_DET rows go by their cascading key,
    // as the comment on the row operations states.
    Execute(L"DELETE FROM OBJECTS WHERE OBJECT_ID IN (SELECT OBJECT_ID FROM FB_INVOICE_DET WHERE INVOICE_ID = ?)",
            Params().Long(invoiceId));
}

void StoreSql::DeleteFreshbooksProjectTaskRows(long projectId) {
    // This works like DeleteFreshbooksInvoiceDetRows: the project-task rows leave through the
    // cascade from OBJECTS.
    Execute(L"DELETE FROM OBJECTS WHERE OBJECT_ID IN (SELECT OBJECT_ID FROM FB_PROJECT_TASKS WHERE PROJECT_ID = ?)",
            Params().Long(projectId));
}

double StoreSql::SumFreshbooksPaymentAmounts(long invoiceId) {
    // The sum stays 0.0 if the reader yields no row. The callback reads the single aggregate row
    // and stops.
    double sum = 0.0;
    Query(L"SELECT SUM(AMOUNT) FROM FB_PAYMENTS WHERE INVOICE_ID = ?", Params().Long(invoiceId),
          [&](ibase::ibData& data) {
              sum = data.GetDouble(0);
              return false;
          });
    return sum;
}
