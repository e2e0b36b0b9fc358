#pragma once
// The SQL layer of the local store: for each of the 15 entity tables, the statements that load a
// row by OBJECT_ID, save it (UPDATE or INSERT), delete it, and the table's finds, lists and
// remote-id reads.
//
// Every value reaches the database as a bound parameter. Empty texts, 0 ids and counts and 0.0
// amounts are stored as NULL and read back as empty, 0 and 0.0; flags are stored as 1 or 0.
// Writers run in the caller's transaction (a TransactionScope); StoreSql opens none itself.
// Database failures leave every function as a thrown std::wstring with the database's message.

#include <list>
#include <string>

#include "store/db/session.h"
#include "store/schema/rows.h"

// Load<T>Row (id, row out): fills the row when the table has it, else leaves it unchanged.
// Save<T>Row (row, newId): UPDATE when the row's id is above 0, else INSERT under newId (the id
//   of the OBJECTS row just saved), after which the row's id is newId.
// Delete<T>Row (id): deletes the OBJECTS row and the table row of the id.
#define STK_SQL_ROW_OPERATIONS(Entity)                    \
    void Load##Entity##Row(long id, STK::Entity##Row& row); \
    void Save##Entity##Row(STK::Entity##Row& row, long newId); \
    void Delete##Entity##Row(long id);

class StoreSql : public DatabaseSession {
public:
    // The one instance of the process; the first call also installs it as the current session.
    static StoreSql& GetInstance();

    STK_SQL_ROW_OPERATIONS(Account)
    STK_SQL_ROW_OPERATIONS(AccountLogin)
    STK_SQL_ROW_OPERATIONS(FreshbooksClient)
    STK_SQL_ROW_OPERATIONS(FreshbooksInvoice)
    STK_SQL_ROW_OPERATIONS(FreshbooksInvoiceDet)
    STK_SQL_ROW_OPERATIONS(FreshbooksItem)
    STK_SQL_ROW_OPERATIONS(FreshbooksTax)
    STK_SQL_ROW_OPERATIONS(FreshbooksPayment)
    STK_SQL_ROW_OPERATIONS(FreshbooksSync)
    STK_SQL_ROW_OPERATIONS(GotoLink)
    STK_SQL_ROW_OPERATIONS(FreshbooksProject)
    STK_SQL_ROW_OPERATIONS(FreshbooksTask)
    STK_SQL_ROW_OPERATIONS(FreshbooksProjectTask)
    STK_SQL_ROW_OPERATIONS(FreshbooksTimeEntry)
    STK_SQL_ROW_OPERATIONS(TimeCounter)

    // Accounts and logins. Provider and name compare without regard to letter case.
    long FindAccountId(const std::wstring& provider, const std::wstring& name);
    void ListAccountRowsByProvider(const std::wstring& provider, std::list<STK::AccountRow>& rows);  // by NAME
    void ListAccountLoginRows(long accountId, std::list<STK::AccountLoginRow>& rows);  // by NAME
    void ListAutoLoginIds(std::list<long>& ids);  // every account's logins with AUTO_LOGIN 1

    // Finds by the service's id text (exact, letter case counts): the OBJECT_ID, 0 when none.
    long FindFreshbooksClientId(long accountId, const std::wstring& clientId);
    long FindFreshbooksInvoiceId(long accountId, const std::wstring& invoiceId);
    long FindFreshbooksItemId(long accountId, const std::wstring& itemId);
    long FindFreshbooksPaymentId(long accountId, const std::wstring& paymentId);
    long FindFreshbooksProjectId(long accountId, const std::wstring& projectId);
    long FindFreshbooksTaskId(long accountId, const std::wstring& taskId);
    long FindFreshbooksTimeEntryId(long accountId, const std::wstring& timeEntryId);
    // A tax by its name, without regard to letter case.
    long FindFreshbooksTaxId(long accountId, const std::wstring& name);

    // The service's id text of the row with that OBJECT_ID; empty when none.
    std::wstring GetFreshbooksClientRemoteId(long id);
    std::wstring GetFreshbooksInvoiceRemoteId(long id);
    std::wstring GetFreshbooksProjectRemoteId(long id);
    std::wstring GetFreshbooksTaskRemoteId(long id);
    std::wstring GetFreshbooksTimeEntryRemoteId(long id);

    // Lists append to `rows` in the database's order unless said otherwise.
    void ListFreshbooksClientRows(long accountId, std::list<STK::FreshbooksClientRow>& rows);
    void ListFreshbooksInvoiceRows(long accountId, std::list<STK::FreshbooksInvoiceRow>& rows);
    void ListFreshbooksItemRows(long accountId, std::list<STK::FreshbooksItemRow>& rows);
    void ListFreshbooksTaxRows(long accountId, std::list<STK::FreshbooksTaxRow>& rows);  // by NAME
    // Restricted to the client and to the invoice when they are not 0.
    void ListFreshbooksPaymentRows(long accountId, long clientId, long invoiceId,
                                   std::list<STK::FreshbooksPaymentRow>& rows);
    void ListFreshbooksInvoiceDetRows(long invoiceId, std::list<STK::FreshbooksInvoiceDetRow>& rows);
    // Restricted to the client when it is above 0.
    void ListFreshbooksProjectRows(long accountId, std::list<STK::FreshbooksProjectRow>& rows, long clientId);
    // With a project above 0, only the tasks linked to it (a task linked twice comes twice).
    void ListFreshbooksTaskRows(long accountId, long projectId, std::list<STK::FreshbooksTaskRow>& rows);
    void ListFreshbooksProjectTaskRows(long projectId, std::list<STK::FreshbooksProjectTaskRow>& rows);
    // Entries whose date (as midnight of that day) lies within [from, to]; the bounds are OLE
    // dates with their time of day, 0 leaves that side open.
    void ListFreshbooksTimeEntryRows(long accountId, std::list<STK::FreshbooksTimeEntryRow>& rows,
                                     double from, double to);
    void ListGotoLinkRows(long accountId, std::list<STK::GotoLinkRow>& rows);
    // The account's saved timers whose status is 1, 2 or 4.
    void ListActiveTimeCounterRows(long accountId, std::list<STK::TimeCounterRow>& rows);

    // Every line of the invoice, and every task link of the project, with their OBJECTS rows.
    void DeleteFreshbooksInvoiceDetRows(long invoiceId);
    void DeleteFreshbooksProjectTaskRows(long projectId);
    // The sum of AMOUNT of the payments on the invoice; 0.0 when there are none.
    double SumFreshbooksPaymentAmounts(long invoiceId);

protected:
    // A database the store has just made is upgraded to the program's version before it appears
    // under its own name.
    void CompleteNewDatabase() override;
    std::wstring NewDatabaseVersion() const override;

private:
    StoreSql() = default;
};

#undef STK_SQL_ROW_OPERATIONS
