/*
 * Builds one account together with a row in each table below it and returns the new ids in a
 * Graph. Make saves parents before children, so every foreign key names an id that is already
 * saved. The account comes first, then the bin setting and the login that refers to both. The sync
 * run follows, then the client that names the account and the run, the invoice and its line, and
 * so on down to the task link and the time entry, which need both a project and a task. Every save
 * runs inside Make's single TransactionScope.
 */
#include "store_graph.h"

#include "store/db/object.h"
#include "store/db/settings.h"
#include "store/schema/entities.h"

namespace schema_test {

// Unlike the test file's SaveNew, this opens no transaction. It runs inside Make's scope, so
// nothing it saves is kept unless Make commits.
template <class E, class Set>
long SaveNew(Set set) {
    E entity;
    set(entity);
    entity.Save();
    return entity.GetId();
}

Graph Graph::Make(const std::wstring& tag) {
    Graph g;
    TransactionScope scope;
    g.account = SaveNew<STK::Account>([&](auto& e) {
        e.SetProvider(L"Freshbooks");
        e.SetName(L"Account " + tag);
    });
    {
        // Saved by hand because its constructor takes an argument (0 here), which SaveNew's
        // default construction cannot supply. Its field name carries the tag like the other keys.
        FB::BinSetting setting(0);
        setting.SetField(L"ACC_LOG_ID_" + tag);
        const unsigned char bytes[] = {1, 2, 3};
        setting.SetData(bytes, 3);
        setting.Save();
        g.binSetting = setting.GetId();
    }
    g.login = SaveNew<STK::AccountLogin>([&](auto& e) {
        e.SetName(L"login " + tag);
        e.SetAccountId(g.account);
        e.SetBinSettingsId(g.binSetting);
    });
    // The sync run is given no account. The account-delete test relies on this and expects the run
    // to survive.
    g.sync = SaveNew<STK::FreshbooksSync>([&](auto& e) { e.SetOperation(STK::SyncDownload); e.SetStartedAt(45000.5); });
    // The client names the sync run through SyncId; deleting that run in the tests also removes
    // this client and, through it, the project.
    g.client = SaveNew<STK::FreshbooksClient>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetClientId(L"client " + tag);
        e.SetSyncId(g.sync);
    });
    g.invoice = SaveNew<STK::FreshbooksInvoice>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetInvoiceId(L"invoice " + tag);
        e.SetClientId(g.client);
    });
    g.line = SaveNew<STK::FreshbooksInvoiceDet>([&](auto& e) {
        e.SetInvoiceId(g.invoice);
        e.SetLineName(L"line " + tag);
    });
    g.item = SaveNew<STK::FreshbooksItem>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetItemId(L"item " + tag);
        e.SetName(L"Item " + tag);
    });
    g.tax = SaveNew<STK::FreshbooksTax>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetName(L"tax " + tag);
    });
    // This payment of 10 is linked to both the client and the invoice; the paid-amount test adds
    // to it.
    g.payment = SaveNew<STK::FreshbooksPayment>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetPaymentId(L"payment " + tag);
        e.SetClientId(g.client);
        e.SetInvoiceId(g.invoice);
        e.SetType(L"Check");
        e.SetAmount(10);
    });
    g.gotoLink = SaveNew<STK::GotoLink>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetGotoName(L"go " + tag);
        e.SetGotoLink(L"https://example.com/" + tag);
    });
    g.project = SaveNew<STK::FreshbooksProject>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetProjectId(L"project " + tag);
        e.SetClientId(g.client);
        e.SetProjectName(L"Project " + tag);
    });
    g.task = SaveNew<STK::FreshbooksTask>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetTaskId(L"task " + tag);
        e.SetTaskName(L"Task " + tag);
    });
    g.link = SaveNew<STK::FreshbooksProjectTask>([&](auto& e) {
        e.SetProjectId(g.project);
        e.SetTaskId(g.task);
    });
    g.timeEntry = SaveNew<STK::FreshbooksTimeEntry>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetTimeEntryId(L"entry " + tag);
        e.SetProjectId(g.project);
        e.SetTaskId(g.task);
        e.SetFbDate(L"2024-03-05");
    });
    g.counter = SaveNew<STK::TimeCounter>([&](auto& e) {
        e.SetAccountId(g.account);
        e.SetOriginalStartTime(45000.25);
        e.SetStartTime(45000.25);
        e.SetLastActiveTime(45000.5);
        e.SetTimeCounterStatus(1);
    });
    // One commit covers the whole graph. If any save throws, Commit is skipped and the scope's end
    // undoes every row saved so far.
    scope.Commit();
    return g;
}

}  // namespace schema_test
