// The connection, the object core and its two layers, over fake provider streams.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <typeinfo>

#include "ledgerweave/connection.h"
#include "ledgerweave/objects.h"
#include "testsupport/fakes.h"

namespace lw = quillmere::ledgerWeave;
using testsupport::FakeDataStream;
using Op = FakeDataStream::Op;


// Ids 1 to 21 each make their own concrete class, whose GetType echoes the id. Each creation asks
// the write stream for the changes layer and the read stream for the loaded layer. Ids outside
// that range give null before either stream is asked, which the unchanged call counts confirm.
TEST(ConnectionFactory, MakesEveryTypeWithLayersFromBothStreamsAndRefusesOthers) {
    struct Case {
        int id;
        const std::type_info& type;
    };
    const Case cases[] = {
        {1, typeid(lw::BlinksaleClient)},     {2, typeid(lw::FreshbooksClient)},
        {3, typeid(lw::BlinksaleClients)},    {4, typeid(lw::FreshbooksClients)},
        {5, typeid(lw::BlinksaleInvoice)},    {6, typeid(lw::FreshbooksInvoice)},
        {7, typeid(lw::FreshbooksInvoices)},  {8, typeid(lw::BlinksaleInvoices)},
        {9, typeid(lw::FreshbooksItem)},      {10, typeid(lw::FreshbooksItems)},
        {11, typeid(lw::FreshbooksPayments)}, {12, typeid(lw::FreshbooksPayment)},
        {13, typeid(lw::FreshbooksTaxes)},    {14, typeid(lw::FreshbooksTax)},
        {15, typeid(lw::FreshbooksProjects)}, {16, typeid(lw::FreshbooksProject)},
        {17, typeid(lw::FreshbooksTasks)},    {18, typeid(lw::FreshbooksTask)},
        {19, typeid(lw::FreshbooksTimeEntries)}, {20, typeid(lw::FreshbooksTimeEntry)},
        {21, typeid(lw::FreshbooksStaff)},
    };
    FakeDataStream write("write"), read("read");
    lw::Connection connection(&write, &read, 3, L"acct", L"user");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::shared_ptr<lw::Object> object = connection.CreateObject(c.id);
        ASSERT_TRUE(object);
        const lw::Object& o = *object;
        EXPECT_EQ(typeid(o), c.type);
        EXPECT_EQ(object->GetType(), c.id);
        EXPECT_EQ(object->GetConnection(), &connection);
        EXPECT_FALSE(object->IsModified());
        // The changes layer comes from the write stream, the loaded layer from the read stream.
        ASSERT_EQ(write.LastCall(Op::CreateProviderData)->objectType, c.id);
        ASSERT_EQ(read.LastCall(Op::CreateProviderData)->objectType, c.id);
        // Clearing a layer shows up in the log of the stream that made it, with that layer as the
        // caller, so each layer belongs to its own stream.
        object->GetWriteData()->Clear();
        EXPECT_EQ(write.Log()->Last().who, object->GetWriteData());
        object->GetReadData()->Clear();
        EXPECT_EQ(read.Log()->Last().who, object->GetReadData());
    }
    // The count is taken here so that the refused ids can be shown to add no calls.
    const int asked = write.CallCount(Op::CreateProviderData);
    for (int refused : {0, 22, -1}) {
        EXPECT_EQ(connection.CreateObject(refused), nullptr) << refused;
    }
    EXPECT_EQ(write.CallCount(Op::CreateProviderData), asked);
    EXPECT_EQ(read.CallCount(Op::CreateProviderData), asked);

    // One stream on both sides makes both layers: two distinct bags.
    FakeDataStream both("both");
    {
        // One stream serving both sides is asked twice, once per layer, and the two bags it
        // returns stay distinct.
        lw::Connection single(&both, &both, 2, L"a", L"u");
        auto client = single.Create<lw::FreshbooksClient>();
        ASSERT_TRUE(client);
        ASSERT_EQ(both.Calls().size(), 2u);
        EXPECT_NE(client->GetWriteData(), client->GetReadData());
    }
}

// On destruction the connection hands each distinct stream back once. A stream serving both sides
// is released once, and a null side is skipped.
TEST(ConnectionRelease, GivesEachStreamBackExactlyOnce) {
    enum Side { None, A, B };
    struct Case {
        const char* name;
        Side write, read;
        int aReleases, bReleases;
    };
    const Case cases[] = {
        {"two streams", A, B, 1, 1},
        {"one stream on both sides", A, A, 1, 0},
        {"only a write stream", A, None, 1, 0},
        {"only a read stream", None, B, 0, 1},
        {"no stream", None, None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes for each case keep the release counts apart, and the inner braces end the
        // connection before those counts are read.
        FakeDataStream a("a"), b("b");
        auto pick = [&](Side side) -> lw::DataStream* { return side == A ? &a : side == B ? &b : nullptr; };
        { lw::Connection connection(pick(c.write), pick(c.read), 5, L"acct", L"user"); }
        EXPECT_EQ(a.ReleaseCount(), c.aReleases);
        EXPECT_EQ(b.ReleaseCount(), c.bReleases);
    }
}

// Each test gets a connection over separate write and read fakes. LoadedEntry seeds the read
// stream with a time entry's id, project, hours and notes and then loads it by id TE1, so the
// loaded layer is filled and nothing is pending.
class ObjectLayers : public ::testing::Test {
protected:
    FakeDataStream write{"write"}, read{"read"};
    lw::Connection connection{&write, &read, 3, L"acct", L"token"};

    std::shared_ptr<lw::FreshbooksTimeEntry> LoadedEntry() {
        read.SetLoadData(lw::kFreshbooksTimeEntry,
                         {{1, 0, L"TE1"}, {2, 0, L"P1"}, {4, 0, L"1.50"}, {5, 0, L"loaded notes"}});
        auto entry = connection.Create<lw::FreshbooksTimeEntry>();
        lw::FreshbooksParams params;
        params.SetTimeEntryId(L"TE1");
        entry->Load(&params);
        return entry;
    }
};

// Save sends the merged view, pending over loaded, to the write stream only. Afterwards the id the
// stream reports sits in both layers, every changed flag is cleared, and the pending notes are
// discarded, so GetNotes falls back to the loaded text. The log checks require Save to reach the
// stream before either layer commits.
TEST_F(ObjectLayers, PendingValueWinsUntilSaveThenTheLoadedLayerIsReadAgain) {
    auto entry = LoadedEntry();
    EXPECT_EQ(read.LastCall(Op::Load)->freshbooksParams->timeEntryId, L"TE1");
    EXPECT_EQ(write.CallCount(Op::Load), 0);
    EXPECT_FALSE(entry->IsModified());

    entry->SetNotes(L"typed notes");
    EXPECT_TRUE(entry->IsModified());
    EXPECT_EQ(entry->GetNotes(), L"typed notes");
    EXPECT_EQ(entry->GetHours(), L"1.50");
    EXPECT_EQ(entry->GetProjectId(), L"P1");

    write.saveServiceId = L"TE9";
    entry->Save();

    // The stream saw the pending value and the loaded ones.
    const auto saved = write.LastCall(Op::Save)->values;
    EXPECT_EQ(saved.at({5, 0}), L"typed notes");
    EXPECT_EQ(saved.at({4, 0}), L"1.50");
    EXPECT_EQ(read.CallCount(Op::Save), 0);

    EXPECT_FALSE(entry->IsModified());
    for (int field = 0; field <= 8; ++field)
        EXPECT_FALSE(entry->GetWriteData()->IsChanged(field, 0)) << field;
    // The id the stream wrote is in both layers; the value that was only pending is gone.
    EXPECT_EQ(entry->GetTimeEntryId(), L"TE9");
    EXPECT_EQ(entry->GetReadData()->GetValue(1, 0), L"TE9");
    EXPECT_EQ(entry->GetWriteData()->GetValue(1, 0), L"TE9");
    EXPECT_EQ(entry->GetNotes(), L"loaded notes");
    EXPECT_EQ(entry->GetHours(), L"1.50");

    // The stream saved before anything was committed.
    EXPECT_EQ(write.Log()->Events({"Save", "Commit"}), (std::vector<std::string>{"write:Save", "write:Commit"}));
    EXPECT_EQ(read.Log()->Events({"Commit"}), (std::vector<std::string>{"read:Commit"}));
}

// With nothing loaded, the save leaves only the id the stream returned, so the pending hours are
// gone and GetHours reads empty.
TEST_F(ObjectLayers, NeverLoadedObjectReadsEmptyAfterSave) {
    auto entry = connection.Create<lw::FreshbooksTimeEntry>();
    entry->SetHours(L"2.00");
    write.saveServiceId = L"TE5";
    entry->Save();
    EXPECT_EQ(entry->GetTimeEntryId(), L"TE5");
    EXPECT_EQ(entry->GetHours(), L"");
}

// A save that throws leaves everything as it was: the message arrives as a std::wstring, the flag
// and the pending hours stay, and neither layer commits. FailOn's count of 1 lets the second Save
// through with the same pending value.
TEST_F(ObjectLayers, FailedSaveKeepsPendingValuesAndTheFlag) {
    auto entry = LoadedEntry();
    entry->SetHours(L"3.25");
    write.FailOn(Op::Save, L"The service refused the entry.", 1);

    try {
        entry->Save();
        FAIL() << "Save should have thrown";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"The service refused the entry.");
    }
    EXPECT_TRUE(entry->IsModified());
    EXPECT_EQ(entry->GetHours(), L"3.25");
    EXPECT_TRUE(entry->GetWriteData()->IsChanged(4, 0));
    EXPECT_TRUE(write.Log()->Events({"Commit"}).empty());
    EXPECT_TRUE(read.Log()->Events({"Commit"}).empty());

    // Corrected and saved again.
    entry->Save();
    EXPECT_FALSE(entry->IsModified());
    EXPECT_EQ(write.LastCall(Op::Save)->values.at({4, 0}), L"3.25");
}

// A failed load leaves the modified flag set. A successful one clears the flag, but with
// clearOnLoad not set here it keeps the pending notes in front of the loaded ones.
TEST_F(ObjectLayers, LoadClearsTheFlagOnlyOnSuccessAndKeepsPendingChanges) {
    auto entry = LoadedEntry();
    entry->SetNotes(L"pending");
    read.FailOn(Op::Load, L"offline", 1);
    lw::FreshbooksParams params;
    EXPECT_THROW(entry->Load(&params), std::wstring);
    EXPECT_TRUE(entry->IsModified());

    entry->Load(&params);
    EXPECT_FALSE(entry->IsModified());
    EXPECT_EQ(entry->GetNotes(), L"pending");
}

// Delete passes the object itself to the write stream and leaves the flag and the pending values
// alone. A failure set up without a count still makes the next call throw.
TEST_F(ObjectLayers, DeleteGoesToTheWriteStreamAndLeavesTheObject) {
    auto entry = LoadedEntry();
    entry->SetNotes(L"pending");
    entry->Delete();
    EXPECT_EQ(write.CallCount(Op::Delete), 1);
    EXPECT_EQ(write.LastCall(Op::Delete)->object, entry.get());
    EXPECT_EQ(read.CallCount(Op::Delete), 0);
    EXPECT_TRUE(entry->IsModified());
    EXPECT_EQ(entry->GetNotes(), L"pending");

    write.FailOn(Op::Delete, L"Unknown Time entry, can't delete");
    EXPECT_THROW(entry->Delete(), std::wstring);
}

// Reset clears each layer exactly once. Releasing the last shared_ptr destroys both bags, and each
// is logged by its own stream.
TEST_F(ObjectLayers, ResetClearsBothLayersAndDestructionFreesBoth) {
    auto entry = LoadedEntry();
    entry->SetNotes(L"pending");
    entry->Reset();
    EXPECT_EQ(entry->GetNotes(), L"");
    EXPECT_EQ(entry->GetHours(), L"");
    EXPECT_EQ(read.Log()->Events({"Clear"}).size(), 1u);
    EXPECT_EQ(write.Log()->Events({"Clear"}).size(), 1u);

    entry.reset();
    EXPECT_EQ(write.Log()->Events({"Destroy"}).size(), 1u);
    EXPECT_EQ(read.Log()->Events({"Destroy"}).size(), 1u);
}

TEST_F(ObjectLayers, LeadingLayoutIsVtableConnectionChangesLoadedFlag) {
    // The local store reads these members in place from objects made by the program.
    struct Leading {
        void* vtable;
        lw::Connection* connection;
        lw::ObjectProviderData* changes;
        lw::ObjectProviderData* loaded;
        bool modified;
    };
    auto entry = LoadedEntry();
    entry->SetNotes(L"x");
    Leading leading;
    std::memcpy(&leading, static_cast<const void*>(entry.get()), sizeof leading);
    EXPECT_EQ(leading.connection, &connection);
    EXPECT_EQ(leading.changes, entry->GetWriteData());
    EXPECT_EQ(leading.loaded, entry->GetReadData());
    EXPECT_TRUE(leading.modified);
    static_assert(sizeof(lw::FreshbooksTimeEntry) == sizeof(Leading), "classes add no members");
}

// Save commits the loaded layer before the changes layer, and Reset clears them in the same order.
// Destruction frees the changes layer first.
TEST(ObjectLayerOrder, SaveCommitsLoadedThenChangesResetClearsLoadedThenChangesDestroyFreesChangesFirst) {
    FakeDataStream stream("one");  // both layers log into one log, so their order shows
    lw::Connection connection(&stream, &stream, 5, L"acct", L"user");
    auto client = connection.Create<lw::FreshbooksClient>();
    const void* changes = client->GetWriteData();
    const void* loaded = client->GetReadData();
    // Collects, in log order, the layer behind each log entry with the given event name.
    auto whoDid = [&](const char* what) {
        std::vector<const void*> who;
        for (const testsupport::CallRecord& r : stream.Log()->Entries()) {
            if (r.what == what)
                who.push_back(r.who);
        }
        return who;
    };
    client->SetNotes(L"n");
    client->Save();
    EXPECT_EQ(whoDid("Commit"), (std::vector<const void*>{loaded, changes}));
    client->Reset();
    EXPECT_EQ(whoDid("Clear"), (std::vector<const void*>{loaded, changes}));
    client.reset();
    EXPECT_EQ(whoDid("Destroy"), (std::vector<const void*>{changes, loaded}));
}
