#pragma once
// The 15 entity classes of the local store, one per entity table.
//
// Every class has: a default constructor (a new entity), a constructor from an id (loads it), a
// constructor from a row record and a modified flag, Save, Delete, Clone, IsPersistent, GetId,
// and one Set<Column>/Get<Column> pair per column (see rows.h for the columns and entity.h for
// the pattern). `account` below is the OBJECT_ID of the ACCOUNTS row. Lists append to `out`.

#include <list>
#include <string>

#include "store/schema/entity.h"

namespace STK {

// ACCOUNTS: one provider account, identified by (provider, name) without regard to letter case.
class AccountLogin;
STK_ENTITY_CLASS(Account, L"Accounts", STK_ACCOUNT_COLUMNS)
    static long FindId(const std::wstring& provider, const std::wstring& name);
    // The provider's accounts by NAME.
    static void ListByProvider(const std::wstring& provider, std::list<Account>& out);
    // This account's logins by NAME.
    void GetLogins(std::list<AccountLogin>& out) const;
};

// ACCOUNT_LOGINS: a remembered login of an account.
STK_ENTITY_CLASS(AccountLogin, L"AccountLogins", STK_ACCOUNT_LOGIN_COLUMNS)
    // The ids of every account's logins that log in automatically.
    static void GetAutoLoginIds(std::list<long>& out);
};

// FB_CLIENTS
STK_ENTITY_CLASS(FreshbooksClient, L"FreshbooksClient", STK_FRESHBOOKS_CLIENT_COLUMNS)
    static std::wstring GetRemoteId(long id);
    static long FindId(long account, const std::wstring& clientId);
    static void List(long account, std::list<FreshbooksClient>& out);
};

// FB_INVOICE_DET: the lines of an invoice.
STK_ENTITY_CLASS(FreshbooksInvoiceDet, L"FreshbooksInvoiceDet", STK_FRESHBOOKS_INVOICE_DET_COLUMNS)
};

// FB_INVOICES
STK_ENTITY_CLASS(FreshbooksInvoice, L"FreshbooksInvoice", STK_FRESHBOOKS_INVOICE_COLUMNS)
    static std::wstring GetRemoteId(long id);
    static long FindId(long account, const std::wstring& invoiceId);
    static void List(long account, std::list<FreshbooksInvoice>& out);
    // Removes every line of this invoice.
    void DeleteLines();
    void GetLines(std::list<FreshbooksInvoiceDet>& out) const;
    // The sum of the payments on this invoice; 0 when there are none.
    double GetPaidAmount() const;
};

// FB_ITEMS
STK_ENTITY_CLASS(FreshbooksItem, L"FreshbooksItem", STK_FRESHBOOKS_ITEM_COLUMNS)
    static long FindId(long account, const std::wstring& itemId);
    static void List(long account, std::list<FreshbooksItem>& out);
};

// FB_TAXES: a tax is known by its name, compared without regard to letter case.
STK_ENTITY_CLASS(FreshbooksTax, L"FreshbooksTax", STK_FRESHBOOKS_TAX_COLUMNS)
    static long FindId(long account, const std::wstring& name);
    // The account's taxes by NAME.
    static void List(long account, std::list<FreshbooksTax>& out);
};

// FB_PAYMENTS
STK_ENTITY_CLASS(FreshbooksPayment, L"FreshbooksPayment", STK_FRESHBOOKS_PAYMENT_COLUMNS)
    static long FindId(long account, const std::wstring& paymentId);
    // Restricted to the client and to the invoice when they are not 0.
    static void List(long account, long client, long invoice, std::list<FreshbooksPayment>& out);
};

// FB_SYNCS: one synchronisation run; its id is the SYNC_ID of the rows it wrote.
STK_ENTITY_CLASS(FreshbooksSync, L"FreshbooksSync", STK_FRESHBOOKS_SYNC_COLUMNS)
};

// GOTO_LINKS: a "Go to" link of an account.
STK_ENTITY_CLASS(GotoLink, L"GotoLink", STK_GOTO_LINK_COLUMNS)
};

// FB_PROJECT_TASKS: which task may be used on which project.
STK_ENTITY_CLASS(FreshbooksProjectTask, L"FreshbooksProjectTask", STK_FRESHBOOKS_PROJECT_TASK_COLUMNS)
};

// FB_PROJECTS
STK_ENTITY_CLASS(FreshbooksProject, L"FreshbooksProject", STK_FRESHBOOKS_PROJECT_COLUMNS)
    static std::wstring GetRemoteId(long id);
    static long FindId(long account, const std::wstring& projectId);
    // Restricted to the client when it is above 0.
    static void List(long account, std::list<FreshbooksProject>& out, long client);
    // Removes every task link of this project (the tasks stay).
    void DeleteTaskLinks();
    void GetTaskLinks(std::list<FreshbooksProjectTask>& out) const;
};

// FB_TASKS
STK_ENTITY_CLASS(FreshbooksTask, L"FreshbooksTask", STK_FRESHBOOKS_TASK_COLUMNS)
    static std::wstring GetRemoteId(long id);
    static long FindId(long account, const std::wstring& taskId);
    // Every task of the account.
    static void List(long account, std::list<FreshbooksTask>& out);
    // With a project of 1 or more, only the tasks linked to it.
    static void ListByProject(long account, long project, std::list<FreshbooksTask>& out);
};

// FB_TIME_ENTRIES
STK_ENTITY_CLASS(FreshbooksTimeEntry, L"FreshbooksTimeEntry", STK_FRESHBOOKS_TIME_ENTRY_COLUMNS)
    static std::wstring GetRemoteId(long id);
    static long FindId(long account, const std::wstring& timeEntryId);
    // Entries dated within [from, to] (OLE dates; 0 leaves a side open).
    static void List(long account, std::list<FreshbooksTimeEntry>& out, double from, double to);
};

// TIME_COUNTERS: a saved running timer.
STK_ENTITY_CLASS(TimeCounter, L"TimeCounter", STK_TIME_COUNTER_COLUMNS)
};

}  // namespace STK
