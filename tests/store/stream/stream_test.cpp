/*
 * Drives the offline stream end to end. Each test builds objects with Make, fills fields by number
 * with Set, writes them with Save or Delete and reads them back with Load, LoadList and Column,
 * then checks tables and counter settings with Count, Counter and QueryLong. The cases cover
 * made-up and service ids per type, case-blind tax names, invoice lines and project task links
 * rewritten from their counts, refused dates, numbers and payments that leave nothing behind, list
 * filters, account separation and deletes. Only the linked build also counts prepared statements
 * and checks the registry of open streams, including two threads churning streams.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ledgerweave/object.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "store/db/object.h"
#include "stream_fixture.h"
#ifndef HG_STREAM_VIA_LIBRARY
#include "store/db/ibase.h"
#include "store/stream/freshbooks_stream.h"
#endif

namespace stream_test {
namespace {


// One field of a keyed case: the text set and the text a load must give back. They differ where
// the store formats numbers ("100" reads "100.00") or keeps nothing (client field 7 "x" reads "").
struct Value {
    int field;
    const wchar_t* set;
    const wchar_t* loaded;
};

// Per keyed type: the prefix and counter setting behind made-up service ids such as "Client 1",
// the fields that read back the local-only flag and sync id, the fields a save needs, and values
// to round-trip. A uniqueField of -1 means none.
struct KeyedCase {
    int type;
    const wchar_t* prefix;
    const wchar_t* counter;
    int localOnlyField;
    int syncField;
    Fields required;
    std::vector<Value> values;
    int editField;       // a text field the offline edit changes
    int uniqueField = -1;  // a field whose text must differ from row to row
};

// The time entry's required project p1, task t1 and date rely on SaveWorkBasics, which the test
// runs first. Only the item has a unique field, field 2.
std::vector<KeyedCase> KeyedCases() {
    return {
        {lw::kFreshbooksClient, L"Client", L"LAST_FB_CLIENT_ID", 25, 26, {},
         {{2, L"Ann", L"Ann"}, {4, L"Org's", L"Org's"}, {7, L"x", L""}, {12, L"n", L"n"}, {24, L"12345", L"12345"}}, 3},
        {lw::kFreshbooksInvoice, L"Invoice", L"LAST_FB_INVOICE_ID", 31, 32, {},
         {{2, L"c1", L"c1"}, {3, L"100", L"100.00"}, {5, L"2009-03-05", L"2009-03-05"}, {7, L"2.5", L"2.50"},
          {10, L"http://x", L""}, {19, L"D-1", L"D-1"}},
         4},
        {lw::kFreshbooksItem, L"Item", L"LAST_FB_ITEM_ID", 7, 8, {},
         {{3, L"Widget", L"Widget"}, {4, L"1234.567", L"1234.57"}, {5, L"3", L"3.00"}, {6, L"", L"0.00"}}, 3, 2},
        {lw::kFreshbooksPayment, L"Payment", L"LAST_FB_PAYMENT_ID", 8, 9, {},
         {{2, L"c1", L"c1"}, {3, L"", L""}, {4, L"2009-03-05", L"2009-03-05"}, {5, L"12.5", L"12.50"}, {6, L"Check", L"Check"}},
         6},
        {lw::kFreshbooksProject, L"Project", L"LAST_FB_PROJECT_ID", 10, 11, {},
         {{2, L"Site B", L"Site B"}, {4, L"80", L"80.00"}, {6, L"c1", L"c1"}, {8, L"", L"0"}}, 3},
        {lw::kFreshbooksTask, L"Task", L"LAST_FB_TASK_ID", 6, 7, {},
         {{2, L"Build", L"Build"}, {3, L"1", L"1"}, {4, L"50", L"50.00"}}, 5},
        {lw::kFreshbooksTimeEntry, L"TimeEntry", L"LAST_FB_TIME_ENTRY_ID", 7, 8,
         {{2, L"p1"}, {3, L"t1"}, {6, L"2009-03-05"}},
         {{2, L"p1", L"p1"}, {3, L"t1", L"t1"}, {4, L"2.5", L"2.50"}, {5, L"Notes", L"Notes"}}, 5},
    };
}

TEST_F(StreamTest, KeyedTypesSaveByLocalIdServiceIdOrNeitherAndLoadBack) {
    SaveWorkBasics();
    // A real sync run id to write into each type's sync field.
    const long syncRun = NewSyncRun();
    for (const KeyedCase& c : KeyedCases()) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        Fields fields = c.required;
        for (const Value& v : c.values)
            fields.emplace_back(v.field, v.set);
        int rows = 0;
        // Each call adds the next "unique N" to a copy of the fields, so the item case writes
        // unique 1, 2, 3 and 4 across its four saves and never repeats field 2.
        auto unique = [&](Fields f) {
            if (c.uniqueField >= 0)
                f.emplace_back(c.uniqueField, L"unique " + std::to_wstring(++rows));
            return f;
        };
        const std::wstring prefix = std::wstring(c.prefix) + L" ";

        // Neither: a made-up id from the counter, marked local-only.
        EXPECT_EQ(SaveNew(c.type, unique(fields)), prefix + L"1");
        EXPECT_EQ(SaveNew(c.type, unique(fields)), prefix + L"2");
        EXPECT_EQ(Counter(c.counter), L"2");
        auto loaded = Load(c.type, prefix + L"1");
        const std::wstring localId = loaded->ReadValue(0);
        EXPECT_GT(platform::ParseLong(localId), 0);
        EXPECT_EQ(loaded->ReadValue(1), prefix + L"1");
        // A made-up id marks the row local-only with no sync id.
        EXPECT_EQ(loaded->ReadValue(c.localOnlyField), L"1");
        EXPECT_EQ(loaded->ReadValue(c.syncField), L"0");
        for (const Value& v : c.values)
            EXPECT_EQ(loaded->ReadValue(v.field), v.loaded) << "field " << v.field;

        // Service id: the same row, counter and local-only flag untouched, the sync id as set.
        auto again = Make(c.type);
        Set(*again, unique(fields));
        // The second Set names the existing service id, so the save updates that row rather than
        // making one, and it writes the run's id into the sync field.
        Set(*again, {{1, prefix + L"1"}, {c.syncField, platform::FormatLong(syncRun)}});
        again->Save();
        EXPECT_EQ(Counter(c.counter), L"2");
        loaded = Load(c.type, prefix + L"1");
        EXPECT_EQ(loaded->ReadValue(0), localId);
        EXPECT_EQ(loaded->ReadValue(c.localOnlyField), L"1");
        EXPECT_EQ(loaded->ReadValue(c.syncField), platform::FormatLong(syncRun));

        // An offline edit of the loaded object clears the sync id.
        Set(*loaded, {{c.editField, L"edited"}});
        loaded->Save();
        loaded = Load(c.type, prefix + L"1");
        EXPECT_EQ(loaded->ReadValue(c.editField), L"edited");
        EXPECT_EQ(loaded->ReadValue(c.syncField), L"0");
        EXPECT_EQ(loaded->ReadValue(c.localOnlyField), L"1");  // the same service id: still local-only

        // Local id with a new service id: the object has received its FreshBooks id.
        const std::wstring serviceId = L"svc-" + std::to_wstring(c.type);
        // Replacing the made-up id with a new one keeps the local id and clears the local-only
        // flag; the old prefix id then loads an empty object.
        Set(*loaded, {{1, serviceId}});
        loaded->Save();
        EXPECT_EQ(loaded->ReadValue(1), serviceId);
        loaded = Load(c.type, serviceId);
        EXPECT_EQ(loaded->ReadValue(0), localId);
        EXPECT_EQ(loaded->ReadValue(c.localOnlyField), L"0");
        EXPECT_EQ(Load(c.type, prefix + L"1")->ReadValue(0), L"");

        // An unknown service id makes a new row that keeps it and is not local-only.
        Fields external = unique(fields);
        external.emplace_back(1, L"ext-" + std::to_wstring(c.type));
        EXPECT_EQ(SaveNew(c.type, external), L"ext-" + std::to_wstring(c.type));
        EXPECT_EQ(Load(c.type, L"ext-" + std::to_wstring(c.type))->ReadValue(c.localOnlyField), L"0");
        // The counter still reads 2: only saves without any id draw from it.
        EXPECT_EQ(Counter(c.counter), L"2");
    }
}

TEST_F(StreamTest, TaxesAreKeptByNameWithoutRegardToCase) {
    // The second save's "VAT" matches the "vat" row and replaces it, taking the new spelling and
    // the rate 7.5, stored as 7.50. The empty name leaves no row and does not throw, so one row
    // remains, and it loads by "Vat" too.
    SaveNew(lw::kFreshbooksTax, {{1, L"vat"}, {2, L"19"}});
    SaveNew(lw::kFreshbooksTax, {{1, L"VAT"}, {2, L"7.5"}});
    SaveNew(lw::kFreshbooksTax, {{1, L""}, {2, L"3"}});
    EXPECT_EQ(Count(L"FB_TAXES"), 1);
    auto tax = Load(lw::kFreshbooksTax, L"Vat");
    EXPECT_EQ(tax->ReadValue(1), L"VAT");
    EXPECT_EQ(tax->ReadValue(2), L"7.50");
    // Taxes show no local id, and field 3 stays empty.
    EXPECT_EQ(tax->ReadValue(0), L"");
    EXPECT_EQ(tax->GetReadData()->GetValue(3, 0), L"");
}

TEST_F(StreamTest, InvoiceLinesAreRewrittenFromTheLineCount) {
    // Making the object needs no rows, so client c1 only has to exist by the time of the save.
    auto invoice = Make(lw::kFreshbooksInvoice);
    SaveWorkBasics();
    Set(*invoice, {{2, L"c1"}, {3, L"10"}, {29, L"2"}});
    for (int line = 0; line < 3; ++line) {
        invoice->GetWriteData()->SetValue(21, line, L"line " + std::to_wstring(line));
        invoice->GetWriteData()->SetValue(23, line, L"1.5");
        invoice->GetWriteData()->SetValue(25, line, L"tax1");
        invoice->GetWriteData()->SetValue(28, line, L"7");
    }
    invoice->Save();
    auto loaded = Load(lw::kFreshbooksInvoice, L"Invoice 1");
    EXPECT_EQ(loaded->ReadValue(29), L"2");
    EXPECT_EQ(loaded->ReadValue(21, 1), L"line 1");
    EXPECT_EQ(loaded->ReadValue(23, 1), L"1.50");
    EXPECT_EQ(loaded->ReadValue(25, 1), L"tax1");
    EXPECT_EQ(loaded->ReadValue(28, 1), L"7.00");
    EXPECT_EQ(loaded->ReadValue(20, 0), L"0.00");  // the line amount is not stored
    EXPECT_EQ(loaded->ReadValue(21, 2), L"");

    // Saving the loaded invoice keeps two lines, not four.
    Set(*loaded, {{4, L"sent"}});
    loaded->Save();
    // The re-save rewrites the lines from the count, 2, instead of adding to the two already
    // stored.
    EXPECT_EQ(Count(L"FB_INVOICE_DET"), 2);
    // Saving by service id with a count of 0 removes every line of the invoice.
    SaveNew(lw::kFreshbooksInvoice, {{1, L"Invoice 1"}, {2, L"c1"}, {29, L"0"}});
    EXPECT_EQ(Count(L"FB_INVOICE_DET"), 0);
    EXPECT_EQ(Load(lw::kFreshbooksInvoice, L"Invoice 1")->ReadValue(29), L"0");
}

TEST_F(StreamTest, DatesThatAreNoDatesAreStoredEmptyOrRefused) {
    SaveWorkBasics();
    // Invoice and payment dates that do not read as dates are stored empty. A time entry's date
    // must be yyyy-mm-dd and is refused otherwise, including a day that does not exist and a month
    // without its leading zero.
    SaveNew(lw::kFreshbooksInvoice, {{1, L"i1"}, {2, L"c1"}, {5, L"someday"}});
    SaveNew(lw::kFreshbooksPayment, {{1, L"pay1"}, {2, L"c1"}, {4, L""}, {6, L"Cash"}});
    EXPECT_EQ(Load(lw::kFreshbooksInvoice, L"i1")->ReadValue(5), L"");
    EXPECT_EQ(Load(lw::kFreshbooksPayment, L"pay1")->ReadValue(4), L"");

    for (const wchar_t* date : {L"5.3.2009", L"2009-02-30", L"", L"2009-3-5"}) {
        auto entry = Make(lw::kFreshbooksTimeEntry);
        Set(*entry, {{2, L"p1"}, {3, L"t1"}, {6, date}});
        try {
            entry->Save();
            ADD_FAILURE() << "accepted " << platform::WideToUtf8(date);
        } catch (const std::wstring& message) {
            EXPECT_EQ(message, L"The date of a time entry must be given as yyyy-mm-dd.");
        }
    }
    EXPECT_EQ(Count(L"FB_TIME_ENTRIES"), 0);
    // The counter setting never appears: a refused entry uses up no made-up id.
    EXPECT_EQ(Counter(L"LAST_FB_TIME_ENTRY_ID"), L"");
}

TEST_F(StreamTest, NumberTextsThatDoNotReadWholeAreRefusedNotCut) {
    SaveWorkBasics();
    // Each text fails in its own way: a comma, letters, a unit, two points, a word and a lone
    // sign. None of them reads whole as a number.
    for (const wchar_t* hours : {L"1,5", L"abc", L"1.5h", L"2.5.1", L"nan", L"-"}) {
        SCOPED_TRACE(platform::WideToUtf8(hours));
        auto entry = Make(lw::kFreshbooksTimeEntry);
        Set(*entry, {{2, L"p1"}, {3, L"t1"}, {4, hours}, {6, L"2009-03-05"}});
        try {
            entry->Save();
            ADD_FAILURE() << "accepted";
        } catch (const std::wstring& message) {
            EXPECT_EQ(message, L"The hours \"" + std::wstring(hours) + L"\" is not a number (digits with a decimal point).");
        }
    }
    EXPECT_EQ(Count(L"FB_TIME_ENTRIES"), 0);
    EXPECT_EQ(Counter(L"LAST_FB_TIME_ENTRY_ID"), L"");

    // Whole numbers, also with blanks around them, are kept as they read.
    for (const auto& [hours, stored] : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
             {L" 1.5 ", L"1.50"}, {L"2", L"2.00"}, {L"", L"0.00"}}) {
        auto entry = Make(lw::kFreshbooksTimeEntry);
        Set(*entry, {{2, L"p1"}, {3, L"t1"}, {4, hours}, {6, L"2009-03-05"}});
        entry->Save();
        // Each entry is loaded back by the made-up service id its save gave it.
        EXPECT_EQ(Load(lw::kFreshbooksTimeEntry, entry->ReadValue(1))->ReadValue(4), stored);
    }
}

#ifndef HG_STREAM_VIA_LIBRARY
// The statements of a save and of a list are prepared once per attachment, and a list looks up
// each project and task it names once: a prepare per call or per row shows here.
TEST_F(StreamTest, SavesAndListsReuseTheirPreparedStatements) {
    SaveWorkBasics();
    SaveNew(lw::kFreshbooksTask, {{1, L"t2"}, {2, L"Two"}});
    SaveNew(lw::kFreshbooksProject, {{1, L"p2"}, {2, L"P2"}, {6, L"c1"}});
    auto save = [&](int day) {
        const std::wstring date = L"2009-03-" + std::wstring(day < 10 ? L"0" : L"") + std::to_wstring(day);
        // Odd days use p1 and t1, even days p2 and t2, so a list has to look up two projects and
        // two tasks.
        SaveNew(lw::kFreshbooksTimeEntry, {{2, day % 2 ? L"p1" : L"p2"}, {3, day % 2 ? L"t1" : L"t2"}, {4, L"1.5"}, {6, date}});
    };
    lw::FreshbooksParams march;
    march.dateFrom = L"2009-03-01";
    march.dateTo = L"2009-03-31";
    save(1);  // the first of its kind prepares its statements
    LoadList(lw::kFreshbooksTimeEntries, march);

    // The static counter is read before and after; any prepare during the 20 saves makes the
    // difference non-zero.
    const long beforeSaves = ibase::ibDatabase::PreparedStatementCount();
    for (int day = 2; day <= 21; ++day)
        save(day);
    EXPECT_EQ(ibase::ibDatabase::PreparedStatementCount() - beforeSaves, 0) << "statements prepared by 20 saves";

    const long beforeList = ibase::ibDatabase::PreparedStatementCount();
    const auto list = LoadList(lw::kFreshbooksTimeEntries, march);
    EXPECT_EQ(Column(*list, 2).size(), 21u);
    EXPECT_EQ(ibase::ibDatabase::PreparedStatementCount() - beforeList, 0) << "statements prepared by a list of 21";
    // With the list in date order, item 1 is day 2 (p2) and item 2 is day 3 (t1).
    EXPECT_EQ(Column(*list, 2)[1], L"p2");
    EXPECT_EQ(Column(*list, 3)[2], L"t1");
}
#endif

TEST_F(StreamTest, PaymentsMayNotExceedTheInvoiceAndTheLastOneMarksItPaid) {
    SaveWorkBasics();
    // Invoice i1 is 100, so after pay40 its balance is 60.
    SaveNew(lw::kFreshbooksInvoice, {{1, L"i1"}, {2, L"c1"}, {3, L"100"}, {4, L"sent"}});
    SaveNew(lw::kFreshbooksPayment, {{1, L"pay40"}, {3, L"i1"}, {5, L"40"}, {6, L"Check"}});
    auto first = Load(lw::kFreshbooksPayment, L"pay40");
    EXPECT_EQ(first->ReadValue(2), L"c1");  // the invoice's client, paid with a service id: not from credit

    auto tooMuch = Make(lw::kFreshbooksPayment);
    // 61 exceeds the balance of 60 and is refused before anything is written: no payment row, no
    // counter, and the status is still sent.
    Set(*tooMuch, {{3, L"i1"}, {5, L"61"}, {6, L"Check"}});
    try {
        tooMuch->Save();
        ADD_FAILURE() << "61 accepted";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Payment cannot exceed invoice balance.");
    }
    EXPECT_EQ(Count(L"FB_PAYMENTS"), 1);
    EXPECT_EQ(Counter(L"LAST_FB_PAYMENT_ID"), L"");
    EXPECT_EQ(Load(lw::kFreshbooksInvoice, L"i1")->ReadValue(4), L"sent");

    // Raising the stored payment counts its earlier amount once.
    auto raised = Make(lw::kFreshbooksPayment);
    // Re-saving pay40 at 101 checks against 100, not 60, because its own 40 is taken off the paid
    // sum once; 101 still exceeds it.
    Set(*raised, {{1, L"pay40"}, {3, L"i1"}, {5, L"101"}, {6, L"Check"}});
    EXPECT_THROW(raised->Save(), std::wstring);

    auto rest = Make(lw::kFreshbooksPayment);
    // A new payment of 60 brings the paid sum to 100, equal to the invoice, which marks it paid.
    // It gets the first made-up payment id, Payment 1, because the refused save drew none.
    Set(*rest, {{3, L"i1"}, {5, L"60"}, {6, L"Check"}});
    rest->Save();
    EXPECT_EQ(Load(lw::kFreshbooksInvoice, L"i1")->ReadValue(4), L"paid");
    // A new payment with invoice and client is paid from credit: it shows no client.
    EXPECT_EQ(Load(lw::kFreshbooksPayment, L"Payment 1")->ReadValue(2), L"");
    EXPECT_EQ(Load(lw::kFreshbooksPayment, L"Payment 1")->ReadValue(3), L"i1");
}

// A re-saved payment replaces its earlier amount: 40 raised to the whole 100 pays the invoice.
TEST_F(StreamTest, RaisingAStoredPaymentToTheInvoiceAmountPaysTheInvoice) {
    SaveWorkBasics();
    SaveNew(lw::kFreshbooksInvoice, {{1, L"i1"}, {2, L"c1"}, {3, L"100"}, {4, L"sent"}});
    SaveNew(lw::kFreshbooksPayment, {{1, L"pay40"}, {3, L"i1"}, {5, L"40"}, {6, L"Check"}});
    auto raised = Make(lw::kFreshbooksPayment);
    Set(*raised, {{1, L"pay40"}, {3, L"i1"}, {5, L"100"}, {6, L"Check"}});
    EXPECT_NO_THROW(raised->Save());
    // Still one row: the save by service id replaced the 40 rather than adding a second payment.
    EXPECT_EQ(Count(L"FB_PAYMENTS"), 1);
    EXPECT_EQ(Load(lw::kFreshbooksPayment, L"pay40")->ReadValue(5), L"100.00");
    EXPECT_EQ(Load(lw::kFreshbooksInvoice, L"i1")->ReadValue(4), L"paid");
}

TEST_F(StreamTest, ListsAreNarrowedByTheirFilters) {
    SaveWorkBasics();
    SaveNew(lw::kFreshbooksClient, {{1, L"c2"}});
    SaveNew(lw::kFreshbooksTask, {{1, L"t2"}, {2, L"Two"}});
    // p2 belongs to c2 with one task link, t2; p3 has neither a client nor links.
    SaveNew(lw::kFreshbooksProject, {{1, L"p2"}, {2, L"P2"}, {6, L"c2"}, {8, L"1"}, {7, L"t2"}, {9, L"tasks_modified"}});
    SaveNew(lw::kFreshbooksProject, {{1, L"p3"}, {2, L"P3"}});
    SaveNew(lw::kFreshbooksInvoice, {{1, L"i1"}, {2, L"c1"}, {3, L"1234.5"}, {5, L"2009-03-05"}});
    SaveNew(lw::kFreshbooksInvoice, {{1, L"i2"}, {2, L"c2"}, {3, L"50"}});
    SaveNew(lw::kFreshbooksPayment, {{1, L"y1"}, {3, L"i1"}, {5, L"1"}, {6, L"Cash"}});
    SaveNew(lw::kFreshbooksPayment, {{1, L"y2"}, {3, L"i2"}, {5, L"1"}, {6, L"Cash"}});
    // y1 and y2 reach clients only through invoices i1 and i2; y3 names client c2 directly.
    SaveNew(lw::kFreshbooksPayment, {{1, L"y3"}, {2, L"c2"}, {5, L"1"}, {6, L"Cash"}});
    // March 1 and March 31 fall inside the March filter, April 1 outside.
    for (const wchar_t* date : {L"2009-03-01", L"2009-03-31", L"2009-04-01"})
        SaveNew(lw::kFreshbooksTimeEntry, {{2, L"p1"}, {3, L"t1"}, {6, date}});
    SaveNew(lw::kFreshbooksTax, {{1, L"b"}});
    SaveNew(lw::kFreshbooksTax, {{1, L"A"}});

    // Builds a FreshbooksParams by letting the given lambda set its members.
    auto params = [](auto set) {
        lw::FreshbooksParams p;
        set(p);
        return p;
    };
    using P = lw::FreshbooksParams&;
    // A filter naming an unknown client or project is dropped and the full list comes back, while
    // a known project without links gives an empty list. A bound that is no date and the page
    // number are ignored here as well.
    struct ListCase {
        const char* name;
        int type;
        lw::FreshbooksParams params;
        std::vector<std::wstring> ids;
    } const cases[] = {
        {"payments of c2", lw::kFreshbooksPayments, params([](P p) { p.clientId = L"c2"; }), {L"y2", L"y3"}},
        {"payments of i1", lw::kFreshbooksPayments, params([](P p) { p.invoiceId = L"i1"; }), {L"y1"}},
        {"payments of unknown client", lw::kFreshbooksPayments, params([](P p) { p.clientId = L"zz"; }),
         {L"y1", L"y2", L"y3"}},
        {"projects of c2", lw::kFreshbooksProjects, params([](P p) { p.clientId = L"c2"; }), {L"p2"}},
        {"projects of unknown client", lw::kFreshbooksProjects, params([](P p) { p.clientId = L"zz"; }),
         {L"p1", L"p2", L"p3"}},
        {"tasks of p2", lw::kFreshbooksTasks, params([](P p) { p.projectId = L"p2"; }), {L"t2"}},
        {"tasks of unlinked p3", lw::kFreshbooksTasks, params([](P p) { p.projectId = L"p3"; }), {}},
        {"tasks of unknown project", lw::kFreshbooksTasks, params([](P p) { p.projectId = L"zz"; }), {L"t1", L"t2"}},
        {"entries of March", lw::kFreshbooksTimeEntries,
         params([](P p) { p.dateFrom = L"2009-03-01"; p.dateTo = L"2009-03-31"; }), {L"TimeEntry 1", L"TimeEntry 2"}},
        {"entries from a bound that is no date", lw::kFreshbooksTimeEntries,
         params([](P p) { p.dateFrom = L"soon"; p.dateTo = L"2009-03-31"; }), {L"TimeEntry 1", L"TimeEntry 2"}},
        {"entries of page 2", lw::kFreshbooksTimeEntries, params([](P p) { p.page = 2; }),
         {L"TimeEntry 1", L"TimeEntry 2", L"TimeEntry 3"}},
        {"taxes by name", lw::kFreshbooksTaxes, {}, {L"A", L"b"}},
        {"clients", lw::kFreshbooksClients, {}, {L"c1", L"c2"}},
    };
    for (const ListCase& c : cases) {
        auto list = LoadList(c.type, c.params);
        auto ids = Column(*list, 1);
        // Ids are sorted before comparing, so only membership is checked, not list order.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << c.name;
    }

    // Invoices show amount and date in the regional settings and index their clients.
    auto invoices = LoadList(lw::kFreshbooksInvoices);
    invoices->Load(nullptr);  // a reload lists and indexes every invoice once
    // ASSERT stops the test here, since the index checks below assume exactly these two rows.
    ASSERT_EQ(Column(*invoices, 1), (std::vector<std::wstring>{L"i1", L"i2"}));
    EXPECT_EQ(Column(*invoices, 2), (std::vector<std::wstring>{L"c1", L"c2"}));
    // Amount 1234.5 and date 2009-03-05 come out as "1.234,50" and "05.03.2009"; the invoice
    // without a date shows "".
    EXPECT_EQ(Column(*invoices, 5), (std::vector<std::wstring>{L"1.234,50", L"50,00"}));
    EXPECT_EQ(Column(*invoices, 6), (std::vector<std::wstring>{L"05.03.2009", L""}));
    unsigned cursor = 0;
    // FindNextIndex searches field 2 from the cursor, moves the cursor past each match and answers
    // -1 once none is left.
    EXPECT_EQ(invoices->FindNextIndex(2, L"c2", &cursor), 1);
    EXPECT_EQ(invoices->FindNextIndex(2, L"c2", &cursor), -1);

    auto payments = LoadList(lw::kFreshbooksPayments);
    cursor = 0;
    // On payments field 6 holds the client, found for y2 through invoice i2 as well as for y3
    // directly.
    EXPECT_EQ(payments->FindNextIndex(6, L"c2", &cursor), 1);
    EXPECT_EQ(payments->FindNextIndex(6, L"c2", &cursor), 2);
    EXPECT_EQ(payments->FindNextIndex(6, L"c2", &cursor), -1);
    EXPECT_EQ(Column(*payments, 7), (std::vector<std::wstring>{L"1.00", L"1.00", L"1.00"}));
    // Field 2 of a payment is its invoice, empty for y3.
    EXPECT_EQ(Column(*payments, 2), (std::vector<std::wstring>{L"i1", L"i2", L""}));
}

TEST_F(StreamTest, ListsHoldOnlyTheStreamsAccount) {
    SaveWorkBasics();
    SaveNew(lw::kFreshbooksTimeEntry, {{2, L"p1"}, {3, L"t1"}, {6, L"2009-03-01"}});
    // A stream of another account lists none of acme's entries.
    lw::DataStream* other = OpenStream(L"other", L"me");
    lw::Connection otherConnection(other, other, 5, L"other", L"me");
    auto entries = Make(otherConnection, lw::kFreshbooksTimeEntries);
    lw::FreshbooksParams none;
    entries->Load(&none);
    EXPECT_EQ(entries->GetReadData()->GetCount(1), 0);
    EXPECT_EQ(Count(L"ACCOUNTS"), 2);  // loading made the unknown account

    // Another letter case of the account name is another stream of the same stored account.
    lw::DataStream* upper = OpenStream(L"ACME", L"ME");
    lw::Connection upperConnection(upper, upper, 5, L"ACME", L"ME");
    entries = Make(upperConnection, lw::kFreshbooksTimeEntries);
    entries->Load(&none);
    EXPECT_EQ(entries->GetReadData()->GetCount(1), 1);
    // Still two accounts: ACME found the acme row rather than adding one.
    EXPECT_EQ(Count(L"ACCOUNTS"), 2);
}

TEST_F(StreamTest, LoadingEmptiesBothLayersFirst) {
    SaveWorkBasics();
    auto task = Load(lw::kFreshbooksTask, L"t1");
    // An unsaved change in the write layer, then a load by a key that finds nothing.
    task->GetWriteData()->SetValue(2, 0, L"unsaved");
    lw::FreshbooksParams params;
    params.taskId = L"nope";
    task->Load(&params);
    EXPECT_EQ(task->ReadValue(2), L"");
    EXPECT_EQ(task->ReadValue(0), L"");
    // The earlier change is gone, not merely hidden behind empty read values.
    EXPECT_FALSE(task->GetWriteData()->IsChanged(2, 0));

    // The store keeps no layers for staff: loading one does nothing.
    auto staff = Make(lw::kFreshbooksStaff);
    EXPECT_EQ(staff->GetReadData(), nullptr);
    // Load must return without touching the missing layers.
    staff->Load(&params);
}

TEST_F(StreamTest, DeletesFindRowsByServiceIdWithinTheAccount) {
    SaveWorkBasics();
    SaveNew(lw::kFreshbooksInvoice, {{1, L"i1"}, {2, L"c1"}});
    SaveNew(lw::kFreshbooksItem, {{1, L"it1"}});
    SaveNew(lw::kFreshbooksTax, {{1, L"VAT"}});
    // The entry is given its own service id, e1, to delete by.
    SaveNew(lw::kFreshbooksTimeEntry, {{1, L"e1"}, {2, L"p1"}, {3, L"t1"}, {6, L"2009-03-01"}});
    // Entries and invoices come before the project, task and client they name. The tax row "VAT"
    // is deleted by "vat", because tax names ignore case.
    struct DeleteCase {
        int type;
        const wchar_t* id;
        const wchar_t* table;
        const wchar_t* unknown;
    } const cases[] = {
        {lw::kFreshbooksTimeEntry, L"e1", L"FB_TIME_ENTRIES", L"Unknown Time entry, can't delete"},
        {lw::kFreshbooksInvoice, L"i1", L"FB_INVOICES", L"Unknown Invoice, can't delete"},
        {lw::kFreshbooksItem, L"it1", L"FB_ITEMS", L"Unknown Item, can't delete"},
        {lw::kFreshbooksTax, L"vat", L"FB_TAXES", L"Unknown Tax, can't delete"},
        {lw::kFreshbooksProject, L"p1", L"FB_PROJECTS", L"Unknown Project, can't delete"},
        {lw::kFreshbooksTask, L"t1", L"FB_TASKS", L"Unknown Task, can't delete"},
        {lw::kFreshbooksClient, L"c1", L"FB_CLIENTS", L"Unknown Client, can't delete"},
    };
    for (const DeleteCase& c : cases) {
        auto object = Make(c.type);
        Set(*object, {{1, c.id}});
        object->Delete();
        EXPECT_EQ(Count(c.table), 0) << c.type;
        // The object keeps the service id it was deleted by, and a second delete finds no row and
        // throws its type's unknown message.
        EXPECT_EQ(object->ReadValue(1), c.id);
        try {
            object->Delete();
            ADD_FAILURE() << "second delete of type " << c.type;
        } catch (const std::wstring& message) {
            EXPECT_EQ(message, c.unknown);
        }
    }
    // An empty service id finds nothing, whatever the local id says.
    SaveWorkBasics();
    SaveNew(lw::kFreshbooksTimeEntry, {{1, L"e2"}, {2, L"p1"}, {3, L"t1"}, {6, L"2009-03-01"}});
    auto entry = Load(lw::kFreshbooksTimeEntry, L"e2");
    // Clearing field 1 leaves the loaded local id in field 0, yet the delete throws and the row
    // stays.
    Set(*entry, {{1, L""}});
    EXPECT_THROW(entry->Delete(), std::wstring);
    EXPECT_EQ(Count(L"FB_TIME_ENTRIES"), 1);

    // Payments and lists are not deleted.
    SaveNew(lw::kFreshbooksPayment, {{1, L"y1"}, {2, L"c1"}, {5, L"3"}, {6, L"Cash"}});
    for (int type : {lw::kFreshbooksPayment, lw::kFreshbooksClients}) {
        auto object = Make(type);
        Set(*object, {{1, L"y1"}});
        // Neither a payment nor a list throws on Delete, and no row goes away.
        object->Delete();
    }
    // Saving a list writes nothing either.
    auto clients = Make(lw::kFreshbooksClients);
    clients->GetReadData()->SetValue(1, 0, L"c-new");
    clients->Save();
    // One client, c1, and the payment remain; c-new was never written.
    EXPECT_EQ(Count(L"FB_CLIENTS"), 1);
    EXPECT_EQ(Count(L"FB_PAYMENTS"), 1);

    lw::DataStream* stranger = OpenStream(L"stranger", L"me");
    lw::Connection strangerConnection(stranger, stranger, 5, L"stranger", L"me");
    auto object = Make(strangerConnection, lw::kFreshbooksPayment);
    object->Delete();  // nothing to do, no account needed
    object = Make(strangerConnection, lw::kFreshbooksTimeEntry);
    Set(*object, {{1, L"e1"}});
    try {
        object->Delete();
        ADD_FAILURE() << "deleted for an unknown account";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Account is not known.");
    }
    // A refused delete adds no account, unlike a load; only acme remains.
    EXPECT_EQ(Count(L"ACCOUNTS"), 1);
}

TEST_F(StreamTest, UploadWriteBackKeepsTheProjectsTaskLinks) {
    SaveNew(lw::kFreshbooksTask, {{1, L"t1"}, {2, L"One"}});
    SaveNew(lw::kFreshbooksTask, {{1, L"t2"}, {2, L"Two"}});
    auto project = Make(lw::kFreshbooksProject);
    // With no service id the project gets a made-up one, Project 1. Field 8 gives two links and
    // field 9 marks the list as changed, so both links are written local-only even though they are
    // set in reverse order.
    Set(*project, {{2, L"Offline"}, {8, L"2"}, {9, L"tasks_modified"}});
    project->GetWriteData()->SetValue(7, 1, L"t2");
    project->GetWriteData()->SetValue(7, 0, L"t1");
    project->Save();
    EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM FB_PROJECT_TASKS WHERE LOCAL_ONLY = 1"), 2);

    // The upload loads the project, gives it the FreshBooks id and saves it back.
    auto loaded = Load(lw::kFreshbooksProject, L"Project 1");
    // A load reads field 8 as 0, so saving the project back without field 9 leaves the stored
    // links alone, and both survive the new id.
    EXPECT_EQ(loaded->ReadValue(8), L"0");
    Set(*loaded, {{1, L"9001"}});
    loaded->Save();
    auto uploaded = Load(lw::kFreshbooksProject, L"9001");
    // Field 10 is this type's local-only field, cleared by the new service id.
    EXPECT_EQ(uploaded->ReadValue(10), L"0");
    EXPECT_EQ(uploaded->ReadValue(2), L"Offline");
    EXPECT_EQ(Count(L"FB_PROJECT_TASKS"), 2);
    lw::FreshbooksParams params;
    params.projectId = L"9001";
    EXPECT_EQ(LoadList(lw::kFreshbooksTasks, params)->GetReadData()->GetCount(1), 2);

    // A changed task list is rewritten; one naming an unknown task is refused whole.
    Set(*uploaded, {{8, L"2"}, {9, L"tasks_modified"}});
    uploaded->GetWriteData()->SetValue(7, 0, L"t1");
    uploaded->GetWriteData()->SetValue(7, 1, L"t-unknown");
    EXPECT_THROW(uploaded->Save(), std::wstring);
    // The rejected save keeps both old links.
    EXPECT_EQ(Count(L"FB_PROJECT_TASKS"), 2);
    Set(*uploaded, {{8, L"1"}});
    uploaded->Save();
    EXPECT_EQ(LoadList(lw::kFreshbooksTasks, params)->GetReadData()->GetValue(1, 0), L"t1");
    EXPECT_EQ(Count(L"FB_PROJECT_TASKS"), 1);
}

TEST_F(StreamTest, AFailedSaveLeavesNothingAndFreesTheLock) {
    lw::DataStream* stream = OpenStream(L"newco", L"me");
    lw::Connection newco(stream, stream, 5, L"newco", L"me");
    auto entry = Make(newco, lw::kFreshbooksTimeEntry);
    // Neither p-none nor t-none exists for newco, so the save throws.
    Set(*entry, {{2, L"p-none"}, {3, L"t-none"}, {6, L"2009-03-01"}});
    EXPECT_THROW(entry->Save(), std::wstring);
    EXPECT_EQ(entry->ReadValue(1), L"");
    // The account, the entry and the counter are all absent: nothing of the failed save stays.
    EXPECT_EQ(Count(L"ACCOUNTS"), 0);
    EXPECT_EQ(Count(L"FB_TIME_ENTRIES"), 0);
    EXPECT_EQ(Counter(L"LAST_FB_TIME_ENTRY_ID"), L"");

    // The next operation goes through: lock and transaction were given back.
    auto client = Make(newco, lw::kFreshbooksClient);
    client->Save();
    // The client counter starts at 1, untouched by the failed entry.
    EXPECT_EQ(client->ReadValue(1), L"Client 1");
    EXPECT_EQ(Count(L"ACCOUNTS"), 1);
}

TEST_F(StreamTest, SavingByALocalIdWithoutRowThrowsTheStoresException) {
    auto client = Make(lw::kFreshbooksClient);
    // A local id in field 0 with no stored row behind it.
    Set(*client, {{0, L"424242"}, {1, L"x"}});
    EXPECT_THROW(client->Save(), FB::DbException);  // the store's own exception, passed on unchanged
    EXPECT_EQ(Count(L"FB_CLIENTS"), 0);
}

#ifndef HG_STREAM_VIA_LIBRARY
using lw::Freshbooks::FreshbooksStream;
using lw::Freshbooks::OfflineStreamRegistry;

TEST(OfflineStreamRegistryTest, FirstStreamOfAKeyIsRegisteredAndReleasesLeaveNoEntry) {
    const std::size_t before = OfflineStreamRegistry::Count();
    for (bool firstReleasedFirst : {true, false}) {
        // The same key twice gives two streams, and only the first is registered. ACME counts as a
        // different key from Acme, unlike stored accounts.
        auto* first = static_cast<FreshbooksStream*>(lw::Freshbooks::GetFreshbooksStream(L"Acme", L"me"));
        auto* twin = static_cast<FreshbooksStream*>(lw::Freshbooks::GetFreshbooksStream(L"Acme", L"me"));
        auto* otherCase = static_cast<FreshbooksStream*>(lw::Freshbooks::GetFreshbooksStream(L"ACME", L"me"));
        ASSERT_NE(first, twin);
        EXPECT_TRUE(OfflineStreamRegistry::IsRegistered(first));
        EXPECT_FALSE(OfflineStreamRegistry::IsRegistered(twin));
        EXPECT_TRUE(OfflineStreamRegistry::IsRegistered(otherCase));
        if (firstReleasedFirst) {
            first->Release();
            twin->Release();
        } else {
            twin->Release();  // keeps the registered first stream's entry
            EXPECT_TRUE(OfflineStreamRegistry::IsRegistered(first));
            first->Release();
        }
        // Either release order leaves only ACME's entry, one above the start.
        EXPECT_EQ(OfflineStreamRegistry::Count(), before + 1);
        otherCase->Release();
        EXPECT_EQ(OfflineStreamRegistry::Count(), before);
    }
    // A stream left unreleased is dropped by ReleaseAll, which empties the registry.
    lw::Freshbooks::GetFreshbooksStream(L"left", L"over");
    OfflineStreamRegistry::ReleaseAll();
    EXPECT_EQ(OfflineStreamRegistry::Count(), 0u);
}

TEST(OfflineStreamRegistryTest, StreamsMadeAndReleasedOnTwoThreadsLeaveNoEntry) {
    // The program's list loader opens and closes streams while the main thread does.
    const std::size_t before = OfflineStreamRegistry::Count();
    // Each pass opens a stream and releases it at once, 20,000 times, while the other thread does
    // the same on its own account.
    auto churn = [](const wchar_t* account) {
        for (int i = 0; i < 20000; ++i)
            lw::Freshbooks::GetFreshbooksStream(account, L"me")->Release();
    };
    std::thread other(churn, L"loader");
    churn(L"main");
    other.join();
    EXPECT_EQ(OfflineStreamRegistry::Count(), before);
}
#endif

}  // namespace
}  // namespace stream_test
