// Finds, list filters, deletes with their cascades, bad input and the entity pattern, on a real
// 1.09 database holding two accounts (A and B) with a row in every table.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "platform/oledate.h"
#include "store/db/object.h"
#include "store/db/settings.h"
#include "store/schema/entities.h"
#include "store_fixture.h"
#include "store_graph.h"

using namespace schema_test;

namespace {

// Each call commits its own transaction, so every saved row is in place before the test queries
// for it.
template <class E, class Set>
long SaveNew(Set set) {
    TransactionScope scope;
    E entity;
    set(entity);
    entity.Save();
    scope.Commit();
    return entity.GetId();
}

// Keeps the list's order, so a comparison against it also checks the order in which the query
// returned rows.
template <class E>
std::vector<long> Ids(const std::list<E>& entities) {
    std::vector<long> ids;
    for (const E& e : entities) ids.push_back(e.GetId());
    return ids;
}

// Used where a test checks which rows come back but not their order. Duplicates are kept, so a row
// listed twice still counts twice.
std::vector<long> Sorted(std::vector<long> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Table and column names are pasted into the text and only the value is bound, so callers pass
// fixed names such as OBJECTS and OBJECT_ID.
long Count(const std::wstring& table, const std::wstring& where, long value) {
    return QueryLong(L"SELECT COUNT(*) FROM " + table + L" WHERE " + where + L" = ?", ibase::ibParams().Long(value));
}

// Returns the OLE date for a calendar time, which is the form the date bounds of the list queries
// take.
double Ole(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return platform::OleDateFromCalendar({year, month, day, hour, minute, second});
}

// gtest builds a new fixture for each test, so every test starts from a new database file that
// holds just graphs A and B.
class StoreQueries : public ::testing::Test {
protected:
    void SetUp() override {
        a_ = Graph::Make(L"A");
        b_ = Graph::Make(L"B");
    }

    StoreDatabase database_;
    Graph a_, b_;
};

TEST_F(StoreQueries, AccountsAreFoundAndListedWithoutRegardToLetterCase) {
    const long north = SaveNew<STK::Account>([](auto& e) { e.SetProvider(L"Freshbooks"); e.SetName(L"N\u00f6rth's"); });
    const long zeta = SaveNew<STK::Account>([](auto& e) { e.SetProvider(L"freshbooks"); e.SetName(L"zeta"); });
    const long alpha = SaveNew<STK::Account>([](auto& e) { e.SetProvider(L"FRESHBOOKS"); e.SetName(L"Alpha"); });
    const long other = SaveNew<STK::Account>([](auto& e) { e.SetProvider(L"Blinksale"); e.SetName(L"Other"); });

    struct Case {
        const wchar_t* provider;
        const wchar_t* name;
        long expected;
    };
    // Provider and name match whatever their letter case, including the non-ASCII ö/Ö pair. A
    // partial name, a name filed under the other provider, and empty text all find 0.
    for (const Case& c : {Case{L"FRESHBOOKS", L"N\u00d6RTH'S", north}, Case{L"freshbooks", L"n\u00f6rth's", north},
                          Case{L"Freshbooks", L"North", 0}, Case{L"blinksale", L"OTHER", other},
                          Case{L"Blinksale", L"zeta", 0}, Case{L"", L"", 0}}) {
        EXPECT_EQ(STK::Account::FindId(c.provider, c.name), c.expected) << Narrow(c.provider) << " " << Narrow(c.name);
    }

    std::list<STK::Account> accounts(1);  // a list is appended to, not emptied
    // The provider is given in mixed case. All three spellings used when saving match it, and the
    // account of the other provider is left out.
    STK::Account::ListByProvider(L"fReShBoOkS", accounts);
    accounts.pop_front();
    std::vector<std::wstring> names;
    for (const auto& account : accounts) names.push_back(account.GetName());
    // The accounts are listed by name, so the graph accounts "Account A" and "Account B" come
    // before the three made here.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Account A", L"Account B", L"Alpha", L"N\u00f6rth's", L"zeta"}));
    const std::vector<long> ids = Ids(accounts);
    // The graph accounts' ids come from SetUp, so only the three new ids are checked, in name
    // order.
    EXPECT_EQ(std::vector<long>(ids.begin() + 2, ids.end()), (std::vector<long>{alpha, north, zeta}));
}

TEST_F(StoreQueries, LoginsComeByNameAndAutoLoginSpansAccounts) {
    const long zed = SaveNew<STK::AccountLogin>([&](auto& e) { e.SetName(L"zed"); e.SetAccountId(a_.account); e.SetAutoLogin(true); });
    const long amy = SaveNew<STK::AccountLogin>([&](auto& e) { e.SetName(L"amy"); e.SetAccountId(a_.account); });
    const long bob = SaveNew<STK::AccountLogin>([&](auto& e) { e.SetName(L"bob"); e.SetAccountId(b_.account); e.SetAutoLogin(true); });
    // A NULL AUTO_LOGIN is written with raw SQL. amy comes first in the list below, and her NULL
    // must read as false.
    ExecuteCommitted({L"UPDATE ACCOUNT_LOGINS SET AUTO_LOGIN = NULL WHERE NAME = 'amy'"});

    std::list<STK::AccountLogin> logins;
    STK::Account(a_.account).GetLogins(logins);
    // The logins are ordered by name: "amy", then "login A", then "zed". bob belongs to account B
    // and is left out.
    EXPECT_EQ(Ids(logins), (std::vector<long>{amy, a_.login, zed}));
    EXPECT_FALSE(logins.front().GetAutoLogin());

    std::list<long> autoLogins;
    // The result is not limited to one account: zed of A and bob of B both come back, while amy
    // (NULL) and the graph logins do not. The order is not checked.
    STK::AccountLogin::GetAutoLoginIds(autoLogins);
    EXPECT_EQ(Sorted({autoLogins.begin(), autoLogins.end()}), Sorted({zed, bob}));
}

// A find by the service's id: exact, per account, an empty or over-long key finds nothing.
struct FinderCase {
    const char* entity;
    std::function<long(const Graph&, const std::wstring&)> make;
    std::function<long(long, const std::wstring&)> find;
};

TEST_F(StoreQueries, FindsByServiceIdCompareExactlyWithinTheAccount) {
    const std::vector<FinderCase> cases = {
        {"client",
         [](const Graph& g, const std::wstring& key) {
             return SaveNew<STK::FreshbooksClient>([&](auto& e) { e.SetAccountId(g.account); e.SetClientId(key); });
         },
         &STK::FreshbooksClient::FindId},
        {"invoice",
         [](const Graph& g, const std::wstring& key) {
             return SaveNew<STK::FreshbooksInvoice>([&](auto& e) {
                 e.SetAccountId(g.account);
                 e.SetClientId(g.client);
                 e.SetInvoiceId(key);
             });
         },
         &STK::FreshbooksInvoice::FindId},
        {"item",
         [](const Graph& g, const std::wstring& key) {
             return SaveNew<STK::FreshbooksItem>([&](auto& e) { e.SetAccountId(g.account); e.SetItemId(key); });
         },
         &STK::FreshbooksItem::FindId},
        {"payment",
         [](const Graph& g, const std::wstring& key) {
             return SaveNew<STK::FreshbooksPayment>([&](auto& e) {
                 e.SetAccountId(g.account);
                 e.SetClientId(g.client);
                 e.SetPaymentId(key);
                 e.SetType(L"Cash");
             });
         },
         &STK::FreshbooksPayment::FindId},
        {"project",
         [](const Graph& g, const std::wstring& key) {
             return SaveNew<STK::FreshbooksProject>([&](auto& e) {
                 e.SetAccountId(g.account);
                 e.SetProjectId(key);
                 e.SetProjectName(L"P");
             });
         },
         &STK::FreshbooksProject::FindId},
        {"task",
         [](const Graph& g, const std::wstring& key) {
             return SaveNew<STK::FreshbooksTask>([&](auto& e) {
                 e.SetAccountId(g.account);
                 e.SetTaskId(key);
                 e.SetTaskName(L"T");
             });
         },
         &STK::FreshbooksTask::FindId},
        {"time entry",
         [](const Graph& g, const std::wstring& key) {
             return SaveNew<STK::FreshbooksTimeEntry>([&](auto& e) {
                 e.SetAccountId(g.account);
                 e.SetTimeEntryId(key);
                 e.SetProjectId(g.project);
                 e.SetTaskId(g.task);
             });
         },
         &STK::FreshbooksTimeEntry::FindId},
    };
    for (const FinderCase& c : cases) {
        SCOPED_TRACE(c.entity);
        // The key holds an apostrophe, a space and a non-ASCII letter. The exact match on the next
        // line shows that all of them reach the database unchanged.
        const long id = c.make(a_, L"Ab'c \u00e9");
        EXPECT_EQ(c.find(a_.account, L"Ab'c \u00e9"), id);
        // Changing only the case of the first letter, or only that of the accented one, finds
        // nothing. The comparison is case-sensitive, unlike the account and tax finds.
        EXPECT_EQ(c.find(a_.account, L"ab'c \u00e9"), 0);
        EXPECT_EQ(c.find(a_.account, L"Ab'c \u00c9"), 0);
        // The same key under account B finds nothing, so the find is scoped to the account.
        EXPECT_EQ(c.find(b_.account, L"Ab'c \u00e9"), 0);
        EXPECT_EQ(c.find(a_.account, L""), 0);
        // A 300-character key returns 0 instead of throwing.
        EXPECT_EQ(c.find(a_.account, std::wstring(300, L'x')), 0);
    }
}

TEST_F(StoreQueries, TaxesAreFoundWithoutRegardToLetterCaseAndListedByName) {
    const long vat = SaveNew<STK::FreshbooksTax>([&](auto& e) { e.SetAccountId(a_.account); e.SetName(L"VAT"); });
    const long mwst = SaveNew<STK::FreshbooksTax>([&](auto& e) { e.SetAccountId(a_.account); e.SetName(L"MwSt-\u00c4"); });
    const long alpha = SaveNew<STK::FreshbooksTax>([&](auto& e) { e.SetAccountId(a_.account); e.SetName(L"Alpha"); });

    struct Case {
        long account;
        const wchar_t* name;
        long expected;
    };
    // Tax names match whatever their case, including Ä against ä, but only within the given
    // account. Empty text finds 0.
    for (const Case& c : {Case{a_.account, L"vat", vat}, Case{a_.account, L"Vat", vat},
                          Case{a_.account, L"mwst-\u00e4", mwst}, Case{a_.account, L"MWST-\u00c4", mwst},
                          Case{b_.account, L"vat", 0}, Case{a_.account, L"", 0}}) {
        EXPECT_EQ(STK::FreshbooksTax::FindId(c.account, c.name), c.expected) << Narrow(c.name);
    }
    std::list<STK::FreshbooksTax> taxes;
    STK::FreshbooksTax::List(a_.account, taxes);
    // The list is ordered by the name as stored, with uppercase before lowercase: "Alpha",
    // "MwSt-Ä", "VAT", then the graph's "tax A".
    EXPECT_EQ(Ids(taxes), (std::vector<long>{alpha, mwst, vat, a_.tax}));
}

TEST_F(StoreQueries, RemoteIdsReadTheServiceIdOrNothing) {
    struct Case {
        const char* entity;
        std::function<std::wstring(long)> read;
        long id;
        const wchar_t* expected;
    };
    // GetRemoteId is static and takes any object id. For a row of its own table it returns that
    // row's service id. For an id from another table (a task id read as a client) or a missing id,
    // it returns empty text.
    for (const Case& c : {Case{"client", &STK::FreshbooksClient::GetRemoteId, a_.client, L"client A"},
                          Case{"invoice", &STK::FreshbooksInvoice::GetRemoteId, b_.invoice, L"invoice B"},
                          Case{"project", &STK::FreshbooksProject::GetRemoteId, a_.project, L"project A"},
                          Case{"task", &STK::FreshbooksTask::GetRemoteId, a_.task, L"task A"},
                          Case{"time entry", &STK::FreshbooksTimeEntry::GetRemoteId, a_.timeEntry, L"entry A"},
                          Case{"client of a task id", &STK::FreshbooksClient::GetRemoteId, a_.task, L""},
                          Case{"missing", &STK::FreshbooksProject::GetRemoteId, 999999, L""}}) {
        EXPECT_EQ(c.read(c.id), c.expected) << c.entity;
    }
}

TEST_F(StoreQueries, ProjectsFilterByClientAndTasksByProject) {
    const long client2 = SaveNew<STK::FreshbooksClient>([&](auto& e) { e.SetAccountId(a_.account); e.SetClientId(L"c2"); });
    const long withClient2 = SaveNew<STK::FreshbooksProject>([&](auto& e) {
        e.SetAccountId(a_.account);
        e.SetProjectId(L"p2");
        e.SetProjectName(L"P2");
        e.SetClientId(client2);
    });
    // Saved without a client, so this project shows up only when the list is unfiltered.
    const long noClient = SaveNew<STK::FreshbooksProject>([&](auto& e) {
        e.SetAccountId(a_.account);
        e.SetProjectId(L"p3");
        e.SetProjectName(L"P3");
    });
    struct ProjectCase {
        long account, client;
        std::vector<long> expected;
    };
    // A client of 0 or -1 means no filter. a_.client keeps only the graph's project, and account
    // B's client yields nothing under account A.
    for (const ProjectCase& c : {ProjectCase{a_.account, 0, {a_.project, withClient2, noClient}},
                                 ProjectCase{a_.account, -1, {a_.project, withClient2, noClient}},
                                 ProjectCase{a_.account, a_.client, {a_.project}},
                                 ProjectCase{a_.account, client2, {withClient2}},
                                 ProjectCase{a_.account, b_.client, {}},
                                 ProjectCase{b_.account, 0, {b_.project}}}) {
        std::list<STK::FreshbooksProject> projects;
        STK::FreshbooksProject::List(c.account, projects, c.client);
        EXPECT_EQ(Sorted(Ids(projects)), Sorted(c.expected)) << "client " << c.client;
    }

    const long twice = SaveNew<STK::FreshbooksTask>([&](auto& e) {
        e.SetAccountId(a_.account);
        e.SetTaskId(L"t2");
        e.SetTaskName(L"T2");
    });
    const long unlinked = SaveNew<STK::FreshbooksTask>([&](auto& e) {
        e.SetAccountId(a_.account);
        e.SetTaskId(L"t3");
        e.SetTaskName(L"T3");
    });
    // Adds two links between the same project and task, to show that ListByProject returns one row
    // for each link.
    for (int i = 0; i < 2; ++i) {
        SaveNew<STK::FreshbooksProjectTask>([&](auto& e) { e.SetProjectId(a_.project); e.SetTaskId(twice); });
    }
    struct TaskCase {
        long account, project;
        std::vector<long> expected;
    };
    // Project 0 goes through List and returns every task of the account; -5 goes through
    // ListByProject and also returns every task. For a_.project the result is the graph's task
    // plus "twice" twice, one per link. withClient2 has no links, and B's project yields nothing
    // under account A.
    for (const TaskCase& c : {TaskCase{a_.account, 0, {a_.task, twice, unlinked}},
                              TaskCase{a_.account, -5, {a_.task, twice, unlinked}},
                              TaskCase{a_.account, a_.project, {a_.task, twice, twice}},
                              TaskCase{a_.account, withClient2, {}},
                              TaskCase{a_.account, b_.project, {}},
                              TaskCase{b_.account, b_.project, {b_.task}}}) {
        std::list<STK::FreshbooksTask> tasks;
        if (c.project == 0) STK::FreshbooksTask::List(c.account, tasks);
        else STK::FreshbooksTask::ListByProject(c.account, c.project, tasks);
        EXPECT_EQ(Sorted(Ids(tasks)), Sorted(c.expected)) << "project " << c.project;
    }

    std::list<STK::FreshbooksProjectTask> links;
    STK::FreshbooksProject(a_.project).GetTaskLinks(links);
    // Three links: the graph's own link and the two added above.
    EXPECT_EQ(links.size(), 3u);
}

TEST_F(StoreQueries, TimeEntriesOfAnInclusiveDateRange) {
    std::map<std::wstring, long> entries;
    for (const wchar_t* date : {L"2024-02-29", L"2024-03-01", L"2024-03-15", L"2024-03-31", L"2024-04-01"}) {
        entries[date] = SaveNew<STK::FreshbooksTimeEntry>([&](auto& e) {
            e.SetAccountId(a_.account);
            e.SetTimeEntryId(std::wstring(L"te ") + date);
            e.SetProjectId(a_.project);
            e.SetTaskId(a_.task);
            e.SetFbDate(date);
        });
    }
    // Removing the OBJECTS row also removes the graph's time entry, so each case sees just the
    // five entries made here.
    ExecuteCommitted({L"DELETE FROM OBJECTS WHERE OBJECT_ID = " + std::to_wstring(a_.timeEntry)});
    struct Case {
        const char* name;
        double from, to;
        std::vector<const wchar_t*> expected;
    };
    // A bound of 0 is left open. Entries compare as the start of their day: a from bound at noon
    // drops that day's entry, a to bound at 08:30 keeps it, and a to bound at midnight of the last
    // day still includes that day.
    const std::vector<Case> cases = {
        {"open", 0, 0, {L"2024-02-29", L"2024-03-01", L"2024-03-15", L"2024-03-31", L"2024-04-01"}},
        {"March", Ole(2024, 3, 1), Ole(2024, 3, 31), {L"2024-03-01", L"2024-03-15", L"2024-03-31"}},
        {"from noon", Ole(2024, 3, 1, 12), 0, {L"2024-03-15", L"2024-03-31", L"2024-04-01"}},
        {"to midnight", 0, Ole(2024, 3, 31), {L"2024-02-29", L"2024-03-01", L"2024-03-15", L"2024-03-31"}},
        {"to a time of day", 0, Ole(2024, 3, 1, 8, 30), {L"2024-02-29", L"2024-03-01"}},
        {"one day", Ole(2024, 3, 15), Ole(2024, 3, 15, 23, 59, 59), {L"2024-03-15"}},
        {"empty", Ole(2024, 3, 16), Ole(2024, 3, 30), {}},
    };
    for (const Case& c : cases) {
        std::list<STK::FreshbooksTimeEntry> list;
        STK::FreshbooksTimeEntry::List(a_.account, list, c.from, c.to);
        std::vector<long> expected;
        for (const wchar_t* date : c.expected) expected.push_back(entries[date]);
        EXPECT_EQ(Sorted(Ids(list)), Sorted(expected)) << c.name;
    }
    std::list<STK::FreshbooksTimeEntry> other;
    // With both bounds open, account B lists only its own graph entry, unaffected by the entries
    // added to A.
    STK::FreshbooksTimeEntry::List(b_.account, other, 0, 0);
    EXPECT_EQ(Ids(other), std::vector<long>{b_.timeEntry});

    // A bound that is no calendar date is refused, never read as some other day.
    for (const double bound : {1e9, -1e9}) {
        for (const bool asFrom : {true, false}) {
            SCOPED_TRACE(testing::Message() << bound << (asFrom ? " from" : " to"));
            std::list<STK::FreshbooksTimeEntry> list;
            try {
                // Each bound in turn is out of range while the other stays open. The refusal
                // arrives as a thrown std::wstring.
                STK::FreshbooksTimeEntry::List(a_.account, list, asFrom ? bound : 0, asFrom ? 0 : bound);
                ADD_FAILURE() << "listed " << list.size() << " entries";
            } catch (const std::wstring& message) {
                EXPECT_EQ(message, L"The date bound cannot be converted to a date.");
            }
        }
    }
}

TEST_F(StoreQueries, PaymentsFilterByClientAndInvoiceAndSumPerInvoice) {
    const long client2 = SaveNew<STK::FreshbooksClient>([&](auto& e) { e.SetAccountId(a_.account); e.SetClientId(L"c2"); });
    const long invoice2 = SaveNew<STK::FreshbooksInvoice>([&](auto& e) {
        e.SetAccountId(a_.account);
        e.SetInvoiceId(L"i2");
        e.SetClientId(client2);
    });
    // pay saves a payment of account A with the given client, invoice (0 for none) and amount.
    auto pay = [&](const wchar_t* id, long client, long invoice, double amount) {
        return SaveNew<STK::FreshbooksPayment>([&](auto& e) {
            e.SetAccountId(a_.account);
            e.SetPaymentId(id);
            e.SetClientId(client);
            e.SetInvoiceId(invoice);
            e.SetType(L"Cash");
            e.SetAmount(amount);
        });
    };
    const long onInvoice2 = pay(L"p2", client2, invoice2, 15.5);
    const long noInvoice = pay(L"p3", client2, 0, 7);
    // onInvoice2 and noInvoice belong to client2. secondOnA is a second payment on A's invoice, so
    // that invoice's paid amount becomes a sum of two payments.
    const long secondOnA = pay(L"p4", a_.client, a_.invoice, 0.1);

    struct Case {
        long client, invoice;
        std::vector<long> expected;
    };
    // 0 for the client or the invoice means no filter. When both are given they must match
    // together, so a_.client with invoice2 finds nothing.
    for (const Case& c : {Case{0, 0, {a_.payment, onInvoice2, noInvoice, secondOnA}},
                          Case{client2, 0, {onInvoice2, noInvoice}},
                          Case{0, a_.invoice, {a_.payment, secondOnA}},
                          Case{client2, invoice2, {onInvoice2}},
                          Case{a_.client, invoice2, {}},
                          Case{b_.client, 0, {}}}) {
        std::list<STK::FreshbooksPayment> payments;
        STK::FreshbooksPayment::List(a_.account, c.client, c.invoice, payments);
        EXPECT_EQ(Sorted(Ids(payments)), Sorted(c.expected)) << c.client << "/" << c.invoice;
    }
    // A payment saved with invoice 0 stores NULL in INVOICE_ID and reads back as 0.
    EXPECT_EQ(STK::FreshbooksPayment(noInvoice).GetInvoiceId(), 0);
    EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM FB_PAYMENTS WHERE OBJECT_ID = ? AND INVOICE_ID IS NULL",
                        ibase::ibParams().Long(noInvoice)),
              1);

    // The graph's 10 plus secondOnA's 0.1 gives 10.1, which is not exact in binary, hence
    // EXPECT_DOUBLE_EQ. The 15.5 is exact and can use EXPECT_EQ.
    EXPECT_DOUBLE_EQ(STK::FreshbooksInvoice(a_.invoice).GetPaidAmount(), 10.1);
    EXPECT_EQ(STK::FreshbooksInvoice(invoice2).GetPaidAmount(), 15.5);
    const long unpaid = SaveNew<STK::FreshbooksInvoice>([&](auto& e) {
        e.SetAccountId(a_.account);
        e.SetInvoiceId(L"i3");
        e.SetClientId(client2);
    });
    // An invoice without any payments gives 0.0.
    EXPECT_EQ(STK::FreshbooksInvoice(unpaid).GetPaidAmount(), 0.0);
}

TEST_F(StoreQueries, ActiveTimeCountersAreThoseInState124) {
    std::map<short, long> byStatus;
    // Creates one counter for each status from 0 to 5.
    for (short status : {1, 2, 3, 4, 5, 0}) {
        byStatus[status] = SaveNew<STK::TimeCounter>([&](auto& e) {
            e.SetAccountId(a_.account);
            e.SetOriginalStartTime(Ole(2024, 3, 5, 9));
            e.SetStartTime(Ole(2024, 3, 5, 9));
            e.SetLastActiveTime(Ole(2024, 3, 5, 10));
            e.SetTimeCounterStatus(status);
        });
    }
    // The graph's counter has status 1 and would be listed as well. Removing it leaves only the
    // six counters made here.
    ExecuteCommitted({L"DELETE FROM OBJECTS WHERE OBJECT_ID = " + std::to_wstring(a_.counter)});
    // The list starts with one default row to show that the call appends; that row's OBJECT_ID
    // reads 0.
    std::list<STK::TimeCounterRow> rows(1);
    StoreSql::GetInstance().ListActiveTimeCounterRows(a_.account, rows);
    std::vector<long> ids;
    for (const auto& row : rows) ids.push_back(row.OBJECT_ID.GetId());
    EXPECT_EQ(ids.front(), 0);  // the entry the list held before
    ids.erase(ids.begin());
    // Statuses 1, 2 and 4 count as active; 0, 3 and 5 do not.
    EXPECT_EQ(Sorted(ids), Sorted({byStatus[1], byStatus[2], byStatus[4]}));

    std::list<STK::GotoLinkRow> links;
    // Each graph has one goto link, so account B lists exactly its own.
    StoreSql::GetInstance().ListGotoLinkRows(b_.account, links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links.front().GOTO_NAME, L"go B");
}

TEST_F(StoreQueries, LinesAndTaskLinksAreReplacedAsAWhole) {
    // A second line on A's invoice, so DeleteLines has more than one line to remove.
    const long line2 = SaveNew<STK::FreshbooksInvoiceDet>([&](auto& e) { e.SetInvoiceId(a_.invoice); e.SetLineName(L"two"); });
    {
        TransactionScope scope;
        STK::FreshbooksInvoice invoice(a_.invoice);
        // Removes every line of this invoice before the new line is saved, all in the same
        // transaction.
        invoice.DeleteLines();
        STK::FreshbooksInvoiceDet line;
        line.SetInvoiceId(a_.invoice);
        line.SetLineTax1Name(L"VAT");
        line.SetLineTax2Name(L"GST");
        line.Save();
        scope.Commit();
    }
    // Both old lines are gone from OBJECTS as well, not only from FB_INVOICE_DET.
    EXPECT_EQ(Count(L"OBJECTS", L"OBJECT_ID", a_.line) + Count(L"OBJECTS", L"OBJECT_ID", line2), 0);
    std::list<STK::FreshbooksInvoiceDet> lines;
    STK::FreshbooksInvoice(a_.invoice).GetLines(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().GetLineTax1Name(), L"VAT");
    EXPECT_EQ(lines.front().GetLineTax2Name(), L"GST");
    EXPECT_EQ(Count(L"FB_INVOICE_DET", L"OBJECT_ID", b_.line), 1);

    {
        TransactionScope scope;
        STK::FreshbooksProject project(a_.project);
        // Removes the project's links but not the tasks they point to, which stay in FB_TASKS.
        project.DeleteTaskLinks();
        project.DeleteTaskLinks();  // none left: no failure
        scope.Commit();
    }
    std::list<STK::FreshbooksProjectTask> links;
    STK::FreshbooksProject(a_.project).GetTaskLinks(links);
    EXPECT_TRUE(links.empty());
    EXPECT_EQ(Count(L"OBJECTS", L"OBJECT_ID", a_.link), 0);
    EXPECT_EQ(Count(L"FB_TASKS", L"OBJECT_ID", a_.task), 1);
    EXPECT_EQ(Count(L"FB_PROJECT_TASKS", L"OBJECT_ID", b_.link), 1);
}

TEST_F(StoreQueries, DeletingAClientOrASyncRunTakesTheirRowsAlong) {
    {
        TransactionScope scope;
        // Deletes the client together with every row that hangs on it: its invoices and their
        // lines, its payments, its projects with their task links, and its time entries.
        STK::FreshbooksClient(a_.client).Delete();
        scope.Commit();
    }
    struct Gone {
        const wchar_t* table;
        long id;
    };
    for (const Gone& g : {Gone{L"FB_CLIENTS", a_.client}, Gone{L"FB_INVOICES", a_.invoice},
                          Gone{L"FB_INVOICE_DET", a_.line}, Gone{L"FB_PAYMENTS", a_.payment},
                          Gone{L"FB_PROJECTS", a_.project}, Gone{L"FB_PROJECT_TASKS", a_.link},
                          Gone{L"FB_TIME_ENTRIES", a_.timeEntry}}) {
        EXPECT_EQ(Count(g.table, L"OBJECT_ID", g.id), 0) << Narrow(g.table);
    }
    // Tasks hang on the account only, so A's task survives the removal of the client.
    EXPECT_EQ(Count(L"FB_TASKS", L"OBJECT_ID", a_.task), 1);
    EXPECT_EQ(Count(L"FB_CLIENTS", L"OBJECT_ID", b_.client), 1);

    {
        TransactionScope scope;
        // Deleting sync run B takes along B's client, whose SYNC_ID named the run, and through
        // that client B's project. B's task names neither a client nor a run, so it stays.
        StoreSql::GetInstance().DeleteFreshbooksSyncRow(b_.sync);
        scope.Commit();
    }
    EXPECT_EQ(Count(L"FB_SYNCS", L"OBJECT_ID", b_.sync), 0);
    EXPECT_EQ(Count(L"FB_CLIENTS", L"OBJECT_ID", b_.client), 0);  // its SYNC_ID named the run
    EXPECT_EQ(Count(L"FB_PROJECTS", L"OBJECT_ID", b_.project), 0);
    EXPECT_EQ(Count(L"FB_TASKS", L"OBJECT_ID", b_.task), 1);
}

TEST_F(StoreQueries, DeletingAnAccountLeavesNoRowOfItAnywhere) {
    {
        TransactionScope scope;
        STK::Account(a_.account).Delete();
        scope.Commit();
    }
    // After account A is deleted, every table in which graph A had a row must be empty of it, both
    // in the table and in OBJECTS, while every row of graph B stays.
    const Graph* graphs[] = {&a_, &b_};
    for (const Graph* g : graphs) {
        const bool gone = g == &a_;
        SCOPED_TRACE(gone ? "account A" : "account B");
        struct Row {
            const wchar_t* table;
            long id;
        };
        for (const Row& r : {Row{L"ACCOUNTS", g->account}, Row{L"BIN_SETTINGS", g->binSetting},
                             Row{L"ACCOUNT_LOGINS", g->login}, Row{L"FB_CLIENTS", g->client},
                             Row{L"FB_INVOICES", g->invoice}, Row{L"FB_INVOICE_DET", g->line},
                             Row{L"FB_ITEMS", g->item}, Row{L"FB_TAXES", g->tax}, Row{L"FB_PAYMENTS", g->payment},
                             Row{L"GOTO_LINKS", g->gotoLink}, Row{L"FB_PROJECTS", g->project},
                             Row{L"FB_TASKS", g->task}, Row{L"FB_PROJECT_TASKS", g->link},
                             Row{L"FB_TIME_ENTRIES", g->timeEntry}, Row{L"TIME_COUNTERS", g->counter}}) {
            EXPECT_EQ(Count(r.table, L"OBJECT_ID", r.id), gone ? 0 : 1) << Narrow(r.table);
            EXPECT_EQ(Count(L"OBJECTS", L"OBJECT_ID", r.id), gone ? 0 : 1) << "OBJECTS of " << Narrow(r.table);
        }
        // Rows are also counted by ACCOUNT_ID. Each graph has exactly one row with its account's
        // id in each of these tables, so A must show 0 and B must show 1.
        for (const wchar_t* table : {L"ACCOUNT_LOGINS", L"FB_CLIENTS", L"FB_INVOICES", L"FB_ITEMS", L"FB_TAXES",
                                     L"FB_PAYMENTS", L"GOTO_LINKS", L"FB_PROJECTS", L"FB_TASKS", L"FB_TIME_ENTRIES",
                                     L"TIME_COUNTERS"}) {
            EXPECT_EQ(Count(table, L"ACCOUNT_ID", g->account), gone ? 0 : 1) << Narrow(table);
        }
    }
    EXPECT_EQ(Count(L"FB_SYNCS", L"OBJECT_ID", a_.sync), 1);  // a run belongs to no account
}

// Bad input: the database's message reaches the caller and nothing is half-written.
TEST_F(StoreQueries, RefusedSavesLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(STK::FreshbooksInvoice&)> set;
        const wchar_t* message;  // a part of the database's message
    };
    const std::vector<Case> cases = {
        // UNICODE_FSS columns hold up to three bytes per declared character.
        {"text longer than its column",
         [&](auto& e) { e.SetStatus(std::wstring(51, L'\u20ac')); }, L"The status is too long"},
        {"duplicate key", [&](auto& e) { e.SetInvoiceId(L"invoice A"); }, L"UQ_FB_INVOICES_INVOICE_ID"},
        {"missing parent", [&](auto& e) { e.SetClientId(999999); }, L"FR_FB_INVOICES_CLIENTS"},
        {"required column empty", [&](auto& e) { e.SetInvoiceId(L""); }, L"INVOICE_ID"},
    };
    // OBJECTS is counted once before the loop, since every refused save must leave that count
    // unchanged.
    const long objectsBefore = QueryLong(L"SELECT COUNT(*) FROM OBJECTS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STK::FreshbooksInvoice invoice;
        invoice.SetAccountId(a_.account);
        invoice.SetClientId(a_.client);
        invoice.SetInvoiceId(L"new");
        // The case's setter runs last and overrides one of the valid values set above.
        c.set(invoice);
        try {
            TransactionScope scope;
            // Save throws, so Commit is skipped and the end of the scope undoes the partial
            // insert.
            invoice.Save();
            scope.Commit();
            ADD_FAILURE() << "saved";
        } catch (const std::wstring& message) {
            EXPECT_NE(message.find(c.message), std::wstring::npos) << Narrow(message);
        }
        // After a refused insert the entity is back to id 0 and not persistent, as if it had never
        // been saved.
        EXPECT_EQ(invoice.GetId(), 0);
        EXPECT_FALSE(invoice.IsPersistent());
        EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM OBJECTS"), objectsBefore);
    }
    // Only graph A's own invoice remains for account A.
    EXPECT_EQ(Count(L"FB_INVOICES", L"ACCOUNT_ID", a_.account), 1);
}

TEST_F(StoreQueries, EntitiesShareTheirIdAndForgetAnUndoneInsert) {
    const long objectsBefore = QueryLong(L"SELECT COUNT(*) FROM OBJECTS");
    STK::GotoLink untouched;
    // Save on an entity with nothing set returns false and writes no OBJECTS row.
    EXPECT_FALSE(untouched.Save());
    EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM OBJECTS"), objectsBefore);

    STK::FreshbooksItem item;
    item.SetAccountId(a_.account);
    item.SetItemId(L"shared");
    // copy and clone are made before the first save, yet their ids follow item's below, so all
    // three share one id.
    STK::FreshbooksItem copy(item);
    std::unique_ptr<FB::Object> clone(item.Clone());
    {
        TransactionScope scope;
        EXPECT_TRUE(item.Save());
        EXPECT_GT(item.GetId(), 0);
    }  // rolled back: the insert is undone and the ids are 0 again
    EXPECT_EQ(item.GetId(), 0);
    EXPECT_EQ(copy.GetId(), 0);
    EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM OBJECTS"), objectsBefore);
    {
        TransactionScope scope;
        EXPECT_TRUE(item.Save());
        scope.Commit();
    }
    EXPECT_GT(item.GetId(), 0);
    EXPECT_EQ(copy.GetId(), item.GetId());
    EXPECT_EQ(clone->GetId(), item.GetId());
    EXPECT_TRUE(copy.IsPersistent());
    EXPECT_EQ(clone->GetTypeName(), L"FreshbooksItem");
    EXPECT_EQ(STK::FreshbooksItem::FindId(a_.account, L"shared"), item.GetId());

    // An id without OBJECTS row cannot be loaded; one of another table loads as not persistent.
    EXPECT_THROW(STK::FreshbooksItem missing(999999), FB::DbException);
    EXPECT_FALSE(STK::FreshbooksItem(a_.client).IsPersistent());
    // Id 0 loads without throwing and is not persistent either.
    EXPECT_FALSE(STK::FreshbooksItem(0).IsPersistent());
}

}  // namespace
