// The finders and lists of the entity classes.

#include "store/schema/entities.h"

namespace STK {
namespace {

// Every finder and list in this file goes through the one StoreSql instance returned here, and no
// method here keeps state of its own.
StoreSql& Sql() { return StoreSql::GetInstance(); }

}  // namespace

long Account::FindId(const std::wstring& provider, const std::wstring& name) {
    // FindId maps an account's remote key to a local id as a long. GetRemoteId, in the classes
    // that have it, goes the other way, from a local id to the stored remote text.
    return Sql().FindAccountId(provider, name);
}

void Account::ListByProvider(const std::wstring& provider, std::list<Account>& out) {
    // ListInto is handed a lambda that asks StoreSql for the rows. The lambda captures provider by
    // reference, so it must run before this call returns.
    ListInto(out, [&](auto& rows) { Sql().ListAccountRowsByProvider(provider, rows); });
}

void Account::GetLogins(std::list<AccountLogin>& out) const {
    // Keys the login rows on this account's own id and lists them into AccountLogin objects, not
    // Account ones.
    AccountLogin::ListInto(out, [&](auto& rows) { Sql().ListAccountLoginRows(GetId(), rows); });
}

void AccountLogin::GetAutoLoginIds(std::list<long>& out) { Sql().ListAutoLoginIds(out); }

std::wstring FreshbooksClient::GetRemoteId(long id) { return Sql().GetFreshbooksClientRemoteId(id); }

long FreshbooksClient::FindId(long account, const std::wstring& clientId) {
    return Sql().FindFreshbooksClientId(account, clientId);
}

void FreshbooksClient::List(long account, std::list<FreshbooksClient>& out) {
    ListInto(out, [&](auto& rows) { Sql().ListFreshbooksClientRows(account, rows); });
}

std::wstring FreshbooksInvoice::GetRemoteId(long id) { return Sql().GetFreshbooksInvoiceRemoteId(id); }

long FreshbooksInvoice::FindId(long account, const std::wstring& invoiceId) {
    return Sql().FindFreshbooksInvoiceId(account, invoiceId);
}

void FreshbooksInvoice::List(long account, std::list<FreshbooksInvoice>& out) {
    ListInto(out, [&](auto& rows) { Sql().ListFreshbooksInvoiceRows(account, rows); });
}

// Deletes only the detail rows keyed on this invoice's id, and leaves the invoice's own row in
// place.
void FreshbooksInvoice::DeleteLines() { Sql().DeleteFreshbooksInvoiceDetRows(GetId()); }

void FreshbooksInvoice::GetLines(std::list<FreshbooksInvoiceDet>& out) const {
    FreshbooksInvoiceDet::ListInto(out, [&](auto& rows) { Sql().ListFreshbooksInvoiceDetRows(GetId(), rows); });
}

// The paid amount is not stored on the invoice. It is a sum that StoreSql computes over the
// payments of this invoice's id, run again on each call.
double FreshbooksInvoice::GetPaidAmount() const { return Sql().SumFreshbooksPaymentAmounts(GetId()); }

long FreshbooksItem::FindId(long account, const std::wstring& itemId) {
    return Sql().FindFreshbooksItemId(account, itemId);
}

void FreshbooksItem::List(long account, std::list<FreshbooksItem>& out) {
    ListInto(out, [&](auto& rows) { Sql().ListFreshbooksItemRows(account, rows); });
}

long FreshbooksTax::FindId(long account, const std::wstring& name) {
    return Sql().FindFreshbooksTaxId(account, name);
}

void FreshbooksTax::List(long account, std::list<FreshbooksTax>& out) {
    ListInto(out, [&](auto& rows) { Sql().ListFreshbooksTaxRows(account, rows); });
}

long FreshbooksPayment::FindId(long account, const std::wstring& paymentId) {
    return Sql().FindFreshbooksPaymentId(account, paymentId);
}

void FreshbooksPayment::List(long account, long client, long invoice, std::list<FreshbooksPayment>& out) {
    ListInto(out, [&](auto& rows) { Sql().ListFreshbooksPaymentRows(account, client, invoice, rows); });
}

std::wstring FreshbooksProject::GetRemoteId(long id) { return Sql().GetFreshbooksProjectRemoteId(id); }

long FreshbooksProject::FindId(long account, const std::wstring& projectId) {
    return Sql().FindFreshbooksProjectId(account, projectId);
}

void FreshbooksProject::List(long account, std::list<FreshbooksProject>& out, long client) {
    // Here client comes after the output list in both this signature and the StoreSql call, unlike
    // the other List methods.
    ListInto(out, [&](auto& rows) { Sql().ListFreshbooksProjectRows(account, rows, client); });
}

// Like DeleteLines, removes only the link rows keyed on this project's id. The project row itself
// stays.
void FreshbooksProject::DeleteTaskLinks() { Sql().DeleteFreshbooksProjectTaskRows(GetId()); }

void FreshbooksProject::GetTaskLinks(std::list<FreshbooksProjectTask>& out) const {
    FreshbooksProjectTask::ListInto(out, [&](auto& rows) { Sql().ListFreshbooksProjectTaskRows(GetId(), rows); });
}

std::wstring FreshbooksTask::GetRemoteId(long id) { return Sql().GetFreshbooksTaskRemoteId(id); }

long FreshbooksTask::FindId(long account, const std::wstring& taskId) {
    return Sql().FindFreshbooksTaskId(account, taskId);
}

// List is ListByProject with project 0. Which tasks 0 selects is decided by
// ListFreshbooksTaskRows.
void FreshbooksTask::List(long account, std::list<FreshbooksTask>& out) { ListByProject(account, 0, out); }

void FreshbooksTask::ListByProject(long account, long project, std::list<FreshbooksTask>& out) {
    ListInto(out, [&](auto& rows) { Sql().ListFreshbooksTaskRows(account, project, rows); });
}

std::wstring FreshbooksTimeEntry::GetRemoteId(long id) { return Sql().GetFreshbooksTimeEntryRemoteId(id); }

long FreshbooksTimeEntry::FindId(long account, const std::wstring& timeEntryId) {
    return Sql().FindFreshbooksTimeEntryId(account, timeEntryId);
}

void FreshbooksTimeEntry::List(long account, std::list<FreshbooksTimeEntry>& out, double from, double to) {
    // from and to are passed through unchanged, and StoreSql decides how they bound the entries.
    ListInto(out, [&](auto& rows) { Sql().ListFreshbooksTimeEntryRows(account, rows, from, to); });
}

}  // namespace STK
