// The fake provider bags follow the layer rules that the library and its users rely on.

#include <gtest/gtest.h>

#include "ledgerweave/objects.h"
#include "testsupport/fakes.h"

namespace lw = quillmere::ledgerWeave;
using testsupport::FakeDataStream;
using testsupport::FakeProviderData;

// A single-layer bag marks each SetValue as pending. Commit replaces the whole committed set with
// the pending one, which is why field 1 reads empty once only field 2 was committed.
TEST(FakeProviderData, SingleLayerKeepsPendingOverCommitted) {
    auto bag = FakeProviderData::ForType(lw::kFreshbooksProject);
    bag->SetValue(1, 0, L"A");
    EXPECT_TRUE(bag->IsChanged(1, 0));
    bag->Commit();
    EXPECT_FALSE(bag->IsChanged(1, 0));
    EXPECT_EQ(bag->GetValue(1, 0), L"A");
    bag->SetValue(2, 0, L"B");
    EXPECT_EQ(bag->GetValue(1, 0), L"A");
    bag->Commit();  // the committed set is replaced, not merged
    EXPECT_EQ(bag->GetValue(1, 0), L"");
    EXPECT_EQ(bag->GetValue(2, 0), L"B");

    // The project's count field answers its number; other fields count 0.
    for (auto [text, count] : {std::pair{L"3", 3}, {L" 7", 7}, {L"12x", 12}, {L"abc", 0}, {L"", 0}}) {
        // Field 8's count reads a leading number after optional spaces and stops at the first
        // non-digit. So 12x counts 12, while abc and the empty text count 0.
        bag->SetValue(8, 0, text);
        EXPECT_EQ(bag->GetCount(8), count);
    }
    bag->SetValue(7, 0, L"T");
    EXPECT_EQ(bag->GetCount(7), 0);
    bag->Clear();
    EXPECT_EQ(bag->GetValue(2, 0), L"");
    EXPECT_FALSE(bag->HasPending());
}

// A collection bag counts items only while the indices run on from 0, so items 0, 1 and 3 count 2.
// Its values never report as changed.
TEST(FakeProviderData, CollectionLayerCountsConsecutiveItems) {
    auto bag = FakeProviderData::ForType(lw::kFreshbooksClients);
    for (int i : {0, 1, 3})
        bag->SetValue(1, i, L"x");
    EXPECT_EQ(bag->GetCount(1), 2);
    EXPECT_FALSE(bag->IsChanged(1, 0));
    bag->Commit();
    EXPECT_EQ(bag->GetValue(1, 3), L"x");
    unsigned cursor = 0;
    EXPECT_EQ(bag->FindNextIndex(1, L"x", &cursor), -1);
}

TEST(FakeDataStream, RecordsAndFailsOnRequest) {
    FakeDataStream stream("s");
    stream.typesWithoutData = {lw::kFreshbooksStaff};
    EXPECT_EQ(stream.CreateProviderData(lw::kFreshbooksStaff), nullptr);
    // With a count of 2, the fake throws a std::wstring on the next two calls and then lets the
    // call through. CallCount includes the null answer and both failures, giving 4, and destroying
    // a bag logs Destroy under the stream's name.
    stream.FailOn(FakeDataStream::Op::CreateProviderData, L"no", 2);
    EXPECT_THROW(stream.CreateProviderData(2), std::wstring);
    EXPECT_THROW(stream.CreateProviderData(2), std::wstring);
    std::unique_ptr<lw::ObjectProviderData> bag(stream.CreateProviderData(2));
    EXPECT_NE(bag, nullptr);
    EXPECT_EQ(stream.CallCount(FakeDataStream::Op::CreateProviderData), 4);
    bag.reset();
    EXPECT_EQ(stream.Log()->Last().what, "Destroy");
    EXPECT_EQ(stream.Log()->Last().source, "s");
}

TEST(FakeDataStream, LoadCanClearBothLayersFirstLikeTheLocalStore) {
    FakeDataStream stream("s");
    stream.SetLoadData(lw::kFreshbooksTask, {{2, 0, L"loaded"}});
    lw::Connection connection(&stream, &stream, 5, L"a", L"u");
    for (bool clear : {false, true}) {
        // With clearOnLoad set, the load also wipes the pending description. Without it, the
        // pending text still wins over the loaded one.
        stream.clearOnLoad = clear;
        auto task = connection.Create<lw::FreshbooksTask>();
        task->SetDescription(L"pending");
        lw::FreshbooksParams params;
        task->Load(&params);
        EXPECT_EQ(task->GetName(), L"loaded");
        EXPECT_EQ(task->GetDescription(), clear ? L"" : L"pending");
    }
}
