// Invoices and their lines, items, taxes, payments, the staff record and the Blinksale invoices.

#include <gtest/gtest.h>

#include "accessor_cases.h"
#include "ledgerweave/objects.h"
#include "platform/text.h"

namespace lw = quillmere::ledgerWeave;
using namespace accessor_cases;
using testsupport::FakeDataStream;

namespace {

// Shared setup for the scenario tests. One fake stream is passed as both arguments to the
// connection, so every save the objects issue is recorded on the same fake that the tests inspect
// with LastCall and make fail with FailOn.
class Billing : public ::testing::Test {
protected:
    FakeDataStream stream;
    lw::Connection connection{&stream, &stream, 2, L"acct", L"user"};
};

// One invoice line as the tests compare it.
struct Line {
    // Line text exactly as the getters return it. Unit cost and quantity stay text, so the
    // two-decimal rewrite of moved lines shows up in comparisons.
    std::wstring name;
    std::wstring unitCost;
    std::wstring quantity;
    // Memberwise equality lets a whole vector of lines be compared in one EXPECT_EQ.
    bool operator==(const Line&) const = default;
};

// Googletest finds this through argument lookup, so a failing comparison prints name/cost/quantity
// instead of raw bytes. The wide text is converted to UTF-8 for the narrow output stream.
void PrintTo(const Line& l, std::ostream* os) {
    *os << platform::WideToUtf8(l.name + L"/" + l.unitCost + L"/" + l.quantity);
}

}  // namespace

TEST(BillingObjectFields, FreshbooksInvoice) {
    // Field 10 is the only row here without a setter. Field 1 is written without setting the
    // modified flag, while every other setter must set it.
    CheckEntity<lw::FreshbooksInvoice>({
        HG_LOCAL_ID, HG_SERVICE_ID(InvoiceId), HG_TEXT(2, ClientId), HG_TEXT(3, Amount),
        HG_TEXT(4, Status), HG_TEXT(5, Date), HG_TEXT(6, PoNumber), HG_TEXT(7, Discount),
        HG_TEXT(8, Notes), HG_TEXT(9, Terms), HG_TEXT_RO(10, Url), HG_TEXT(11, Organization),
        HG_TEXT(12, FirstName), HG_TEXT(13, LastName), HG_TEXT(14, PStreet1), HG_TEXT(15, PStreet2),
        HG_TEXT(16, PCity), HG_TEXT(17, PState), HG_TEXT(18, PCountry), HG_TEXT(19, PCode),
        HG_LOCAL_ONLY(31), HG_SYNC_ID(32),
    });
}

TEST(BillingObjectFields, FreshbooksItem) {
    CheckEntity<lw::FreshbooksItem>({
        HG_LOCAL_ID, HG_SERVICE_ID(ItemId), HG_TEXT(2, Name), HG_TEXT(3, Description),
        HG_TEXT(4, UnitCost), HG_TEXT(5, Quantity), HG_TEXT(6, Inventory), HG_LOCAL_ONLY(7), HG_SYNC_ID(8),
    });
}

TEST(BillingObjectFields, FreshbooksTax) {
    // The percent is stored as text but read and written as a double. Loaded "7.5" reads back as
    // 7.50, nothing stored reads as 0.00, and 19.126 is stored rounded to two decimals as "19.13".
    CheckEntity<lw::FreshbooksTax>({
        HG_TEXT(1, Name),
        {2, "Percent", L"7.5", L"7.50", L"0.00", [](const auto& o) { return Money(o.GetPercent()); },
         [](auto& o) { o.SetPercent(19.126); }, L"19.13", true},
    });
}

TEST(BillingObjectFields, FreshbooksPayment) {
    CheckEntity<lw::FreshbooksPayment>({
        HG_LOCAL_ID, HG_SERVICE_ID(PaymentId), HG_TEXT(2, ClientId), HG_TEXT(3, InvoiceId),
        HG_TEXT(4, Date), HG_TEXT(5, Amount), HG_TEXT(6, PaymentType), HG_TEXT(7, Notes),
        HG_LOCAL_ONLY(8), HG_SYNC_ID(9),
    });
}

TEST(BillingObjectFields, FreshbooksStaff) {
    // Both staff fields are read-only, so only the empty read and the loaded read are checked.
    CheckEntity<lw::FreshbooksStaff>({HG_TEXT_RO(1, Field1), HG_TEXT_RO(2, Field2)});
}

TEST(BillingObjectFields, BlinksaleInvoice) {
    // Field 13 has no row. Field 30 is read through GetCount30 as a number but written by
    // SetField30, which stores the integer 5 as the text "5".
    CheckEntity<lw::BlinksaleInvoice>({
        HG_TEXT_RO(1, Field1), HG_TEXT_RO(2, Field2), HG_TEXT_RO(3, Field3), HG_TEXT_RO(4, Field4),
        HG_TEXT(5, Field5), HG_TEXT_RO(6, Field6), HG_TEXT_RO(7, Field7), HG_TEXT_RO(8, Field8),
        HG_TEXT_RO(9, Field9), HG_TEXT_RO(10, Field10), HG_TEXT_RO(11, Field11), HG_TEXT(12, Field12),
        HG_TEXT(14, Field14), HG_TEXT(15, Field15), HG_TEXT(16, Field16), HG_TEXT(17, Field17),
        HG_TEXT(18, Field18), HG_TEXT(19, Field19), HG_TEXT(20, Field20), HG_TEXT(21, Field21),
        HG_TEXT(22, Field22), HG_TEXT(23, Field23), HG_TEXT_RO(24, Field24), HG_TEXT_RO(36, Field36),
        HG_TEXT_RO(44, Field44),
        {30, "Count30", L"3", L"3", L"0", [](const auto& o) { return Num(o.GetCount30()); },
         [](auto& o) { o.SetField30(5); }, L"5", true},
    });
}

// The Count35 and Count43 getters read the number stored at index 0 of their field rather than
// counting items, so "2" and "4" come back even though no items exist.
TEST_F(Billing, BlinksaleInvoiceListsUseTheirCountFields) {
    auto invoice = connection.Create<lw::BlinksaleInvoice>();
    lw::ObjectProviderData* loaded = invoice->GetReadData();
    loaded->SetValue(35, 0, L"2");
    loaded->SetValue(43, 0, L"4");
    loaded->SetValue(32, 1, L"second");
    // Only index 3 is filled, with indexes 0 to 2 unset, to show these getters read any index
    // directly instead of stopping at a gap.
    for (int f = 37; f <= 42; ++f)
        loaded->SetValue(f, 3, L"f" + Num(f));
    EXPECT_EQ(invoice->GetCount35(), 2);
    EXPECT_EQ(invoice->GetCount43(), 4);
    EXPECT_EQ(invoice->GetField32(1), L"second");
    const std::wstring third[] = {invoice->GetField37(3), invoice->GetField38(3), invoice->GetField39(3),
                                  invoice->GetField40(3), invoice->GetField41(3), invoice->GetField42(3)};
    for (int f = 37; f <= 42; ++f)
        EXPECT_EQ(third[f - 37], L"f" + Num(f));

    // The first list: texts, two-decimal doubles and "true"/"false" flags at an index.
    invoice->SetField25(2, L"name");
    // Doubles are stored with two decimals: 1.5 reads back as "1.50" and 0.126 rounds to "0.13".
    invoice->SetField26(2, 1.5);
    invoice->SetField27(2, L"text");
    invoice->SetField28(2, 0.126);
    invoice->SetField29(2, true);
    // Index 1 is written after index 2, so the flag setter does not depend on lower indexes being
    // written first.
    invoice->SetField29(1, false);
    EXPECT_TRUE(invoice->IsModified());
    EXPECT_EQ(invoice->GetField25(2), L"name");
    EXPECT_EQ(invoice->GetField26(2), L"1.50");
    EXPECT_EQ(invoice->GetField27(2), L"text");
    EXPECT_EQ(invoice->GetField28(2), L"0.13");
    EXPECT_EQ(invoice->GetField29(2), L"true");
    EXPECT_EQ(invoice->GetField29(1), L"false");
}

TEST(BillingCollectionFields, ItemsReadFromTheLoadedLayer) {
    // Each call builds its own connection and object. The count field defaults to 1, the id or
    // first column of each of these collections.
    CheckCollection<lw::FreshbooksInvoices>({
        HG_ITEM(1, InvoiceId), HG_ITEM(2, ClientId), HG_ITEM(3, Organization), HG_ITEM(4, Status),
        HG_ITEM(5, Amount), HG_ITEM(6, Date),
    });
    CheckCollection<lw::FreshbooksItems>({
        HG_ITEM(1, ItemId), HG_ITEM(2, Name), HG_ITEM(3, Description), HG_ITEM(4, UnitCost),
        HG_ITEM(5, Quantity), HG_ITEM(6, Inventory),
    });
    CheckCollection<lw::FreshbooksTaxes>({HG_ITEM(1, Name)});  // the percent reads as a double: below
    CheckCollection<lw::FreshbooksPayments>({
        HG_ITEM(1, PaymentId), HG_ITEM(2, InvoiceId), HG_ITEM(3, Date), HG_ITEM(4, PaymentType),
        HG_ITEM(5, Notes), HG_ITEM(6, ClientId), HG_ITEM(7, Amount),
    });
    // Blinksale invoices are counted by field 2.
    CheckCollection<lw::BlinksaleInvoices>(
        {
            HG_ITEM(1, Field1), HG_ITEM(2, Field2), HG_ITEM(3, Field3), HG_ITEM(4, Field4),
            HG_ITEM(5, Field5), HG_ITEM(6, Field6), HG_ITEM(7, Field7), HG_ITEM(8, Field8),
            HG_ITEM(9, Field9), HG_ITEM(10, Field10), HG_ITEM(11, Field11), HG_ITEM(12, Field12),
        },
        2);
    // These three collections keep a separate count of field 100 that leaves GetCount at zero.
    CheckCount100<lw::FreshbooksInvoices>();
    CheckCount100<lw::FreshbooksItems>();
    CheckCount100<lw::FreshbooksPayments>();
}

TEST_F(Billing, CollectionCountsAndSearches) {
    // Blinksale invoices: an item with field 1 but without field 2 ends the count.
    auto blinksale = connection.Create<lw::BlinksaleInvoices>();
    // Index 0 has both fields, index 1 only field 1, and index 2 only field 2. Counting stops at
    // the first index missing field 2, so the item at index 2 is not counted.
    blinksale->GetReadData()->SetValue(1, 0, L"a");
    blinksale->GetReadData()->SetValue(2, 0, L"a");
    blinksale->GetReadData()->SetValue(1, 1, L"b");
    blinksale->GetReadData()->SetValue(2, 2, L"c");
    EXPECT_EQ(blinksale->GetCount(), 1);

    auto taxes = connection.Create<lw::FreshbooksTaxes>();
    // An empty collection answers -1.
    EXPECT_EQ(taxes->FindByName(L"vat"), -1);
    taxes->GetReadData()->SetValue(1, 0, L"GST");
    taxes->GetReadData()->SetValue(2, 0, L"5.25");
    taxes->GetReadData()->SetValue(1, 1, L"VAT");
    // Name lookup ignores case ("vat" finds "VAT" at index 1) but needs the whole name, so "va"
    // finds nothing.
    EXPECT_EQ(taxes->FindByName(L"vat"), 1);
    EXPECT_EQ(taxes->FindByName(L"va"), -1);
    EXPECT_DOUBLE_EQ(taxes->GetPercent(0), 5.25);
    // Tax 1 has no percent stored, and the double getter gives 0.0 for it.
    EXPECT_DOUBLE_EQ(taxes->GetPercent(1), 0.0);

    auto invoices = connection.Create<lw::FreshbooksInvoices>();
    auto items = connection.Create<lw::FreshbooksItems>();
    EXPECT_EQ(invoices->FindById(L"INV1"), -1);
    for (int i = 0; i < 2; ++i) {
        invoices->GetReadData()->SetValue(1, i, i ? L"inv1" : L"inv0");
        items->GetReadData()->SetValue(1, i, i ? L"item1" : L"item0");
    }
    // Id lookup also ignores case: "INV1" matches "inv1" at index 1, and "Item0" matches "item0"
    // at index 0.
    EXPECT_EQ(invoices->FindById(L"INV1"), 1);
    EXPECT_EQ(items->FindById(L"Item0"), 0);
    EXPECT_EQ(items->FindById(L"item2"), -1);
}

TEST_F(Billing, AddItemAppendsToTheLoadedLayer) {
    auto items = connection.Create<lw::FreshbooksItems>();
    // The arguments go to fields 1 to 6 in the order id, name, description, unit cost, quantity,
    // inventory, at the next free index of the loaded layer.
    items->AddItem(L"1", L"Pen", L"blue", L"1.50", L"2.00", L"10.00");
    items->AddItem(L"2", L"Ink", L"", L"3.00", L"1.00", L"");
    EXPECT_EQ(items->GetCount(), 2);
    EXPECT_EQ(items->GetItemId(1), L"2");
    EXPECT_EQ(items->GetName(0), L"Pen");
    EXPECT_EQ(items->GetDescription(0), L"blue");
    EXPECT_EQ(items->GetUnitCost(1), L"3.00");
    EXPECT_EQ(items->GetQuantity(0), L"2.00");
    EXPECT_EQ(items->GetInventory(0), L"10.00");
    EXPECT_EQ(items->FindById(L"2"), 1);
    // Appending to the loaded layer leaves the modified flag unset, unlike the setters.
    EXPECT_FALSE(items->IsModified());
}

TEST_F(Billing, FindNextIndexWalksTheIndexedCollections) {
    // Invoices answer for field 2 (client id), payments for fields 2 (invoice id) and 6 (client id).
    auto invoices = connection.Create<lw::FreshbooksInvoices>();
    auto payments = connection.Create<lw::FreshbooksPayments>();
    const wchar_t* clients[] = {L"C1", L"C2", L"C1", L"C3", L"C1"};
    for (int i = 0; i < 5; ++i) {
        invoices->GetReadData()->SetValue(2, i, clients[i]);
        payments->GetReadData()->SetValue(6, i, clients[i]);
        payments->GetReadData()->SetValue(2, i, i % 2 ? L"I1" : L"I2");
    }
    // Calls FindNextIndex with one cursor until it answers -1. The cursor ends equal to the number
    // of matches, for example 3 after finding C1 at 0, 2 and 4.
    auto walk = [](const lw::Object& o, int field, const wchar_t* value) {
        std::vector<int> found;
        unsigned cursor = 0;
        for (int i; (i = o.FindNextIndex(field, value, &cursor)) != -1;)
            found.push_back(i);
        EXPECT_EQ(cursor, found.size());
        return found;
    };
    EXPECT_EQ(walk(*invoices, 2, L"C1"), (std::vector<int>{0, 2, 4}));
    // Unlike FindById, this comparison keeps case, so "c1" finds nothing.
    EXPECT_EQ(walk(*invoices, 2, L"c1"), std::vector<int>{});
    // A field the collection does not answer for gives no match even when the value is present.
    // That holds for field 3 of invoices, field 1 of payments, and field 2 of the clients
    // collection below.
    EXPECT_EQ(walk(*invoices, 3, L"C1"), std::vector<int>{});
    EXPECT_EQ(walk(*payments, 6, L"C1"), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(walk(*payments, 2, L"I1"), (std::vector<int>{1, 3}));
    EXPECT_EQ(walk(*payments, 1, L"I1"), std::vector<int>{});
    auto clientsList = connection.Create<lw::FreshbooksClients>();
    clientsList->GetReadData()->SetValue(2, 0, L"C1");
    EXPECT_EQ(walk(*clientsList, 2, L"C1"), std::vector<int>{});
}

TEST_F(Billing, InvoiceLineAccessors) {
    struct LineCase {
        int field;
        const char* name;
        std::function<std::wstring(const lw::FreshbooksInvoice&, int)> get;
        std::function<void(lw::FreshbooksInvoice&, int)> set;
        std::wstring written;
    };
#define HG_LINE_TEXT(n, Name) \
    {n, #Name, [](const auto& o, int i) { return o.Get##Name(i); }, \
     [](auto& o, int i) { o.Set##Name(i, L"new " #Name); }, L"new " #Name}
    // Fields 20 to 28 are line columns indexed by line number. The unit cost and quantity setters
    // take doubles and store two decimals, so 2/3 becomes "0.67".
    const LineCase cases[] = {
        HG_LINE_TEXT(20, LineAmount), HG_LINE_TEXT(21, LineName), HG_LINE_TEXT(22, LineDescription),
        {23, "LineUnitCost", [](const auto& o, int i) { return o.GetLineUnitCost(i); },
         [](auto& o, int i) { o.SetLineUnitCost(i, 1.5); }, L"1.50"},
        {24, "LineQuantity", [](const auto& o, int i) { return o.GetLineQuantity(i); },
         [](auto& o, int i) { o.SetLineQuantity(i, 2.0 / 3.0); }, L"0.67"},
        HG_LINE_TEXT(25, LineTax1Name), HG_LINE_TEXT(26, LineTax2Name), HG_LINE_TEXT(27, LineTax1Percent),
        HG_LINE_TEXT(28, LineTax2Percent),
    };
#undef HG_LINE_TEXT
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto invoice = connection.Create<lw::FreshbooksInvoice>();
        invoice->GetReadData()->SetValue(c.field, 1, L"loaded");
        EXPECT_EQ(c.get(*invoice, 1), L"loaded");
        EXPECT_EQ(c.get(*invoice, 2), L"");
        c.set(*invoice, 2);
        EXPECT_EQ(invoice->GetWriteData()->GetValue(c.field, 2), c.written);
        EXPECT_EQ(c.get(*invoice, 2), c.written);
        EXPECT_EQ(c.get(*invoice, 1), L"loaded");
        EXPECT_TRUE(invoice->IsModified());
        // Every line write also puts the marker "lines_modified" at field 30, index 0, of the
        // changes layer.
        EXPECT_EQ(invoice->GetWriteData()->GetValue(30, 0), L"lines_modified");
    }
}

TEST_F(Billing, InvoiceInsertAndRemoveLines) {
    using Lines = std::vector<Line>;
    const Line empty{L"", L"0.00", L"0.00"};
    struct Case {
        const char* name;
        Lines before;
        bool insert;
        int position;
        int returned;
        Lines after;
    };
    const Line a{L"A", L"1.5", L"2"}, b{L"B", L"10", L"1.25"}, c{L"C", L"0.126", L"3"};
    // Moved lines are re-written with two decimals.
    const Line a2{L"A", L"1.50", L"2.00"}, b2{L"B", L"10.00", L"1.25"}, c2{L"C", L"0.13", L"3.00"};
    // Appending at -1 returns the old count (2), leaves the existing lines as loaded and gives the
    // new line empty cost and quantity. Inserting at 0 returns 0, writes "0.00" for the new line
    // and rewrites shifted lines with two decimals ("0.126" becomes "0.13"). Removing shifts later
    // lines up the same way, while earlier lines keep their text.
    const Case cases[] = {
        {"append", {a, b}, true, -1, 2, {a, b, {L"", L"", L""}}},
        {"insert at the front", {a, b}, true, 0, 0, {empty, a2, b2}},
        {"remove the middle", {a, b, c}, false, 1, 0, {a, c2}},
        {"remove the first", {a, b, c}, false, 0, 0, {b2, c2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto invoice = connection.Create<lw::FreshbooksInvoice>();
        lw::ObjectProviderData* loaded = invoice->GetReadData();
        for (std::size_t i = 0; i < k.before.size(); ++i) {
            const int line = static_cast<int>(i);
            loaded->SetValue(21, line, k.before[i].name);
            loaded->SetValue(23, line, k.before[i].unitCost);
            loaded->SetValue(24, line, k.before[i].quantity);
            loaded->SetValue(20, line, L"amount " + k.before[i].name);
            loaded->SetValue(28, line, L"tax2 " + k.before[i].name);
        }
        // Field 29, index 0, holds the line count that InsertLine and RemoveLine work from. Fields
        // 20 and 28 are filled so the loop below can check that they move with their line.
        loaded->SetValue(29, 0, Num(static_cast<long>(k.before.size())));
        loaded->Commit();

        if (k.insert)
            EXPECT_EQ(invoice->InsertLine(k.position), k.returned);
        else
            invoice->RemoveLine(k.position);

        // The ASSERT ends the whole test on a wrong count, before the loop reads lines by that
        // count.
        ASSERT_EQ(invoice->GetLineCount(), static_cast<int>(k.after.size()));
        Lines after;
        for (int i = 0; i < invoice->GetLineCount(); ++i) {
            after.push_back({invoice->GetLineName(i), invoice->GetLineUnitCost(i), invoice->GetLineQuantity(i)});
            // The other fields travel with their line.
            const std::wstring suffix = after.back().name.empty() ? L"" : L" " + after.back().name;
            EXPECT_EQ(invoice->GetLineAmount(i), after.back().name.empty() ? L"" : L"amount" + suffix);
            EXPECT_EQ(invoice->GetLineTax2Percent(i), after.back().name.empty() ? L"" : L"tax2" + suffix);
        }
        EXPECT_EQ(after, k.after);
        EXPECT_EQ(invoice->GetWriteData()->GetValue(30, 0), L"lines_modified");
        if (!k.insert) {
            // The line that fell off the end is emptied.
            const int last = static_cast<int>(k.before.size()) - 1;
            // Reading past GetLineCount is allowed. The vacated slot reads "" for the name but
            // "0.00" for cost and quantity.
            EXPECT_EQ(invoice->GetLineName(last), L"");
            EXPECT_EQ(invoice->GetLineUnitCost(last), L"0.00");
            EXPECT_EQ(invoice->GetLineQuantity(last), L"0.00");
        }
    }
}

// Both save variants run through a member pointer. Each must send "1" at index 0 of its own field,
// 100 or 101, never the other one, and then clear the modified flag.
TEST_F(Billing, SaveWithActionFieldsAsksTheStreamAndPassesFailures) {
    struct Case {
        const char* name;
        void (lw::FreshbooksInvoice::*save)();
        int field;
    };
    for (const Case& c : {Case{"100", &lw::FreshbooksInvoice::SaveWithField100, 100},
                          Case{"101", &lw::FreshbooksInvoice::SaveWithField101, 101}}) {
        SCOPED_TRACE(c.name);
        auto invoice = connection.Create<lw::FreshbooksInvoice>();
        invoice->SetStatus(L"sent");
        (invoice.get()->*c.save)();
        // The values of the last save the fake recorded, keyed by field and index.
        const auto saved = stream.LastCall(FakeDataStream::Op::Save)->values;
        EXPECT_EQ(saved.at({c.field, 0}), L"1");
        EXPECT_EQ(saved.count({c.field == 100 ? 101 : 100, 0}), 0u);
        EXPECT_FALSE(invoice->IsModified());

        invoice->SetStatus(L"paid");
        // After FailOn, the save throws the wide string. The object stays modified and keeps the
        // unsaved status.
        stream.FailOn(FakeDataStream::Op::Save, L"refused", 1);
        EXPECT_THROW((invoice.get()->*c.save)(), std::wstring);
        EXPECT_TRUE(invoice->IsModified());
        EXPECT_EQ(invoice->GetStatus(), L"paid");
    }
}
