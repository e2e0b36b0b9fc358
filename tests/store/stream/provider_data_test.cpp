/*
 * Tests the provider data bags that CreateOfflineProviderData returns for each object type. Bags
 * for single objects mark changed values and replace their committed set on Commit. List bags
 * store values without change marks and count only consecutive indexes. The invoice and payment
 * bags keep indexes of their items, which FindNextIndex walks with a cursor owned by the caller.
 */
#include "store/stream/provider_data.h"

#include <gtest/gtest.h>

#include <memory>

#include "ledgerweave/object.h"

namespace lw = quillmere::ledgerWeave;
using namespace quillmere::ledgerWeave::Freshbooks;

namespace {

// Takes ownership of the raw pointer so each bag is freed. A type without a bag gives a null
// pointer.
std::unique_ptr<lw::ObjectProviderData> Make(int type) {
    return std::unique_ptr<lw::ObjectProviderData>(CreateOfflineProviderData(type));
}

TEST(OfflineBagsTest, EveryKeptTypeGetsABagOfItsFormAndOthersNone) {
    const int singles[] = {2, 6, 9, 12, 14, 16, 18, 20};
    // In list bags, a value that is set reads back at once but is never marked changed.
    const int lists[] = {4, 7, 10, 11, 13, 15, 17, 19};
    for (int type : singles) {
        auto bag = Make(type);
        ASSERT_NE(bag, nullptr) << type;
        EXPECT_EQ(bag->GetProviderName(), L"Stowkeeper Freshbooks");
        bag->SetValue(1, 0, L"x");
        EXPECT_TRUE(bag->IsChanged(1, 0)) << type;
    }
    for (int type : lists) {
        auto bag = Make(type);
        ASSERT_NE(bag, nullptr) << type;
        bag->SetValue(1, 0, L"x");
        EXPECT_FALSE(bag->IsChanged(1, 0)) << type;
        EXPECT_EQ(bag->GetValue(1, 0), L"x");
    }
    // Numbers outside both groups, including negative ones, get no bag.
    for (int type : {0, 1, 3, 5, 8, 21, 22, -1})
        EXPECT_EQ(Make(type), nullptr) << type;
}

TEST(OfflineBagsTest, ListCountsConsecutiveIndexesOnly) {
    auto bag = Make(lw::kFreshbooksClients);
    bag->SetValue(1, 0, L"a");
    bag->SetValue(1, 1, L"b");
    bag->SetValue(1, 3, L"d");
    // Index 2 is missing, so counting stops after indexes 0 and 1 and index 3 is not reached.
    EXPECT_EQ(bag->GetCount(1), 2);
    EXPECT_EQ(bag->GetCount(2), 0);
    bag->Clear();
    EXPECT_EQ(bag->GetCount(1), 0);
    // Clear empties the values as well as the counts.
    EXPECT_EQ(bag->GetValue(1, 0), L"");
}

// Only field 8 of the project bag and field 29 of the invoice bag answer a count, read as the
// text's leading integer: " 7" gives 7, "12a" gives 12, "abc" gives 0. Field 7 of the project bag
// and field 8 of the client bag give 0. The nullptr case sets nothing, so every count is 0.
TEST(OfflineBagsTest, SingleCountAnswersOnlyItsCountFieldWithTheLeadingInteger) {
    struct Case {
        const wchar_t* text;
        int count;
    } const cases[] = {{L"3", 3}, {L" 7", 7}, {L"12a", 12}, {L"abc", 0}, {L"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        auto project = Make(lw::kFreshbooksProject);
        auto invoice = Make(lw::kFreshbooksInvoice);
        auto client = Make(lw::kFreshbooksClient);
        if (c.text) {
            project->SetValue(8, 0, c.text);
            invoice->SetValue(29, 0, c.text);
            client->SetValue(8, 0, c.text);
            project->SetValue(7, 0, c.text);
        }
        EXPECT_EQ(project->GetCount(8), c.count);
        EXPECT_EQ(invoice->GetCount(29), c.count);
        EXPECT_EQ(project->GetCount(7), 0);
        EXPECT_EQ(client->GetCount(8), 0);
    }
}

TEST(OfflineBagsTest, SingleCommitReplacesCommittedValuesWhole) {
    auto bag = Make(lw::kFreshbooksTimeEntry);
    bag->SetValue(1, 0, L"A");
    EXPECT_TRUE(bag->IsChanged(1, 0));
    // Commit moves the pending values into the committed set and clears the change marks.
    bag->Commit();
    EXPECT_FALSE(bag->IsChanged(1, 0));
    EXPECT_EQ(bag->GetValue(1, 0), L"A");
    bag->SetValue(2, 0, L"B");
    EXPECT_EQ(bag->GetValue(1, 0), L"A");  // committed still in force
    bag->Commit();
    // The second Commit replaced the committed set whole: field 1 was not pending, so it reads
    // empty afterwards.
    EXPECT_EQ(bag->GetValue(1, 0), L"");
    EXPECT_EQ(bag->GetValue(2, 0), L"B");
    bag->SetValue(3, 0, L"C");
    // Clear drops the pending values as well as the committed ones.
    bag->Clear();
    EXPECT_FALSE(bag->IsChanged(3, 0));
    EXPECT_EQ(bag->GetValue(2, 0), L"");
}

TEST(OfflineBagsTest, InvoiceIndexVisitsItemsOfAClientInOrder) {
    InvoicesProviderData bag;
    bag.IndexItem(0, L"7");
    bag.IndexItem(1, L"8");
    bag.IndexItem(2, L"");
    bag.IndexItem(4, L"7");
    unsigned cursor = 0;
    // The cursor counts the matches already returned: 0 first, then 4, then -1, which leaves the
    // cursor at 2.
    EXPECT_EQ(bag.FindNextIndex(2, L"7", &cursor), 0);
    EXPECT_EQ(bag.FindNextIndex(2, L"7", &cursor), 4);
    EXPECT_EQ(bag.FindNextIndex(2, L"7", &cursor), -1);
    EXPECT_EQ(cursor, 2u);
    cursor = 0;
    // Only field 2 is indexed. An empty value is never matched, and the key must equal the whole
    // text.
    EXPECT_EQ(bag.FindNextIndex(3, L"7", &cursor), -1);
    EXPECT_EQ(bag.FindNextIndex(2, L"", &cursor), -1);
    EXPECT_EQ(bag.FindNextIndex(2, L"Client 7", &cursor), -1);

    // A reload starts the index afresh.
    bag.Clear();
    bag.IndexItem(0, L"7");
    cursor = 0;
    EXPECT_EQ(bag.FindNextIndex(2, L"7", &cursor), 0);
    EXPECT_EQ(bag.FindNextIndex(2, L"7", &cursor), -1);
}

TEST(OfflineBagsTest, PaymentIndexesByInvoiceAndByClient) {
    PaymentsProviderData bag;
    // The second argument is indexed under field 2 and the third under field 6. Item 0's empty
    // second argument puts it under field 6 only.
    bag.IndexItem(0, L"", L"c1");
    bag.IndexItem(1, L"i1", L"c1");
    unsigned cursor = 0;
    EXPECT_EQ(bag.FindNextIndex(2, L"i1", &cursor), 1);
    EXPECT_EQ(bag.FindNextIndex(2, L"i1", &cursor), -1);
    cursor = 0;
    EXPECT_EQ(bag.FindNextIndex(6, L"c1", &cursor), 0);
    EXPECT_EQ(bag.FindNextIndex(6, L"c1", &cursor), 1);
    cursor = 0;
    EXPECT_EQ(bag.FindNextIndex(6, L"C1", &cursor), -1);  // whole texts, letter case counts
    EXPECT_EQ(bag.FindNextIndex(1, L"c1", &cursor), -1);
    bag.Clear();
    cursor = 0;
    EXPECT_EQ(bag.FindNextIndex(6, L"c1", &cursor), -1);
}

}  // namespace
