// Clients, projects, tasks, time entries and the Blinksale clients.

#include <gtest/gtest.h>

#include "accessor_cases.h"
#include "ledgerweave/objects.h"
#include "platform/text.h"

namespace lw = quillmere::ledgerWeave;
using namespace accessor_cases;
using testsupport::FakeDataStream;

TEST(WorkObjectFields, FreshbooksClient) {
    // Each entry pairs a field number with the accessor it backs. The local and service ids come
    // first, and each type's list ends with its local-only flag and its sync id.
    CheckEntity<lw::FreshbooksClient>({
        HG_LOCAL_ID, HG_SERVICE_ID(ClientId), HG_TEXT(2, FirstName), HG_TEXT(3, LastName),
        HG_TEXT(4, Organization), HG_TEXT(5, Email), HG_TEXT(6, Username), HG_TEXT(7, Field7),
        HG_TEXT(8, WorkPhone), HG_TEXT(9, HomePhone), HG_TEXT(10, Mobile), HG_TEXT(11, Fax),
        HG_TEXT(12, Notes), HG_TEXT(13, PStreet1), HG_TEXT(14, PStreet2), HG_TEXT(15, PCity),
        HG_TEXT(16, PState), HG_TEXT(17, PCountry), HG_TEXT(18, PCode), HG_TEXT(19, SStreet1),
        HG_TEXT(20, SStreet2), HG_TEXT(21, SCity), HG_TEXT(22, SState), HG_TEXT(23, SCountry),
        HG_TEXT(24, SCode), HG_LOCAL_ONLY(25), HG_SYNC_ID(26),
    });
}

TEST(WorkObjectFields, FreshbooksProject) {
    CheckEntity<lw::FreshbooksProject>({
        HG_LOCAL_ID, HG_SERVICE_ID(ProjectId), HG_TEXT(2, Name), HG_TEXT(3, Description),
        HG_TEXT(4, Rate), HG_TEXT(5, BillMethod), HG_TEXT(6, ClientId), HG_LOCAL_ONLY(10),
        HG_SYNC_ID(11),
    });
}

TEST(WorkObjectFields, FreshbooksTask) {
    CheckEntity<lw::FreshbooksTask>({
        HG_LOCAL_ID, HG_SERVICE_ID(TaskId), HG_TEXT(2, Name), HG_TEXT(3, Billable), HG_TEXT(4, Rate),
        HG_TEXT(5, Description), HG_LOCAL_ONLY(6), HG_SYNC_ID(7),
    });
}

TEST(WorkObjectFields, FreshbooksTimeEntry) {
    CheckEntity<lw::FreshbooksTimeEntry>({
        HG_LOCAL_ID, HG_SERVICE_ID(TimeEntryId), HG_TEXT(2, ProjectId), HG_TEXT(3, TaskId),
        HG_TEXT(4, Hours), HG_TEXT(5, Notes), HG_TEXT(6, Date), HG_LOCAL_ONLY(7), HG_SYNC_ID(8),
    });
}

// The texts go straight into a task's loaded layer: field 7 for the sync id and field 6 for the
// local-only flag. 01 reads as the number 1 but does not set the flag.
TEST(WorkObjectFields, TypedReadsOfStoredTexts) {
    // Integers read the leading base-10 number, flags only "1"; the decimal comma of the test
    // locale plays no part.
    struct Case {
        std::wstring text;
        long syncId;
        bool localOnly;
    };
    const Case cases[] = {
        {L"", 0, false}, {L"1", 1, true}, {L"12abc", 12, false}, {L" -7", -7, false},
        {L"true", 0, false}, {L"01", 1, false},
    };
    FakeDataStream stream;
    lw::Connection connection(&stream, &stream, 2, L"a", L"u");
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.text));
        auto task = connection.Create<lw::FreshbooksTask>();
        task->GetReadData()->SetValue(7, 0, c.text);
        task->GetReadData()->SetValue(6, 0, c.text);
        EXPECT_EQ(task->GetSyncId(), c.syncId);
        EXPECT_EQ(task->IsLocalOnly(), c.localOnly);
    }
}

TEST(WorkCollectionFields, ItemsReadFromTheLoadedLayer) {
    // Items are read from the loaded layer at each index. Each CheckCount100 call runs the same
    // count check on one Freshbooks collection.
    CheckCollection<lw::BlinksaleClients>({HG_ITEM(1, Field1), HG_ITEM(2, Field2)});
    CheckCollection<lw::FreshbooksClients>({
        HG_ITEM(1, ClientId), HG_ITEM(2, Organization), HG_ITEM(3, Username), HG_ITEM(4, FirstName),
        HG_ITEM(5, LastName), HG_ITEM(6, Email),
    });
    CheckCollection<lw::FreshbooksProjects>({
        HG_ITEM(1, ProjectId), HG_ITEM(2, Name), HG_ITEM(3, Description), HG_ITEM(4, Rate),
        HG_ITEM(5, BillMethod), HG_ITEM(6, ClientId),
    });
    CheckCollection<lw::FreshbooksTasks>({
        HG_ITEM(1, TaskId), HG_ITEM(2, Name), HG_ITEM(3, Billable), HG_ITEM(4, Rate), HG_ITEM(5, Description),
    });
    CheckCollection<lw::FreshbooksTimeEntries>({
        HG_ITEM(1, TimeEntryId), HG_ITEM(2, ProjectId), HG_ITEM(3, TaskId), HG_ITEM(4, Hours),
        HG_ITEM(5, Notes), HG_ITEM(6, Date),
    });
    CheckCount100<lw::FreshbooksClients>();
    CheckCount100<lw::FreshbooksProjects>();
    CheckCount100<lw::FreshbooksTasks>();
    CheckCount100<lw::FreshbooksTimeEntries>();
}

TEST(ClientDisplayName, EveryCombinationOfOrganisationAndNames) {
    struct Case {
        const wchar_t* organization;
        const wchar_t* first;
        const wchar_t* last;
        const wchar_t* expected;
    };
    // The name is the organisation, then the names in parentheses, last before first, with a comma
    // only when both exist. Without names the parentheses are left out, and without an
    // organisation no leading space is written.
    const Case cases[] = {
        {L"Acme", L"Ann", L"Lee", L"Acme (Lee, Ann)"},
        {L"Acme", L"Ann", L"", L"Acme (Ann)"},
        {L"Acme", L"", L"Lee", L"Acme (Lee)"},
        {L"Acme", L"", L"", L"Acme"},
        {L"", L"Ann", L"Lee", L"(Lee, Ann)"},
        {L"", L"Ann", L"", L"(Ann)"},
        {L"", L"", L"Lee", L"(Lee)"},
        {L"", L"", L"", L""},
    };
    FakeDataStream stream;
    lw::Connection connection(&stream, &stream, 2, L"a", L"u");
    auto clients = connection.Create<lw::FreshbooksClients>();
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        auto client = connection.Create<lw::FreshbooksClient>();
        client->GetReadData()->SetValue(4, 0, c.organization);
        client->SetFirstName(c.first);  // a pending name counts like a loaded one
        client->GetReadData()->SetValue(3, 0, c.last);
        EXPECT_EQ(client->GetDisplayName(), c.expected);

        // The collection takes organisation, first and last name from item fields 2, 4 and 5.
        clients->GetReadData()->SetValue(1, i, L"id");
        clients->GetReadData()->SetValue(2, i, c.organization);
        clients->GetReadData()->SetValue(4, i, c.first);
        clients->GetReadData()->SetValue(5, i, c.last);
        EXPECT_EQ(clients->GetDisplayName(i), c.expected);
        ++i;
    }
}

TEST(CollectionSearch, FindByIdIgnoresCaseAndTakesTheFirstMatch) {
    FakeDataStream stream;
    lw::Connection connection(&stream, &stream, 2, L"a", L"u");
    auto clients = connection.Create<lw::FreshbooksClients>();
    auto tasks = connection.Create<lw::FreshbooksTasks>();
    // FindById compares the whole id, ignoring case, and returns the first match, so ABC12 finds
    // index 1 rather than 2. A prefix like abc1 finds nothing, and an empty id or an empty
    // collection gives -1.
    EXPECT_EQ(clients->FindById(L"ABC12"), -1);
    EXPECT_EQ(tasks->FindById(L""), -1);

    const wchar_t* ids[] = {L"x1", L"abc12", L"ABC12", L"abc123"};
    for (int i = 0; i < 4; ++i) {
        clients->GetReadData()->SetValue(1, i, ids[i]);
        tasks->GetReadData()->SetValue(1, i, ids[i]);
    }
    struct Case {
        const wchar_t* id;
        int index;
    };
    for (const Case& c : {Case{L"ABC12", 1}, Case{L"abc12", 1}, Case{L"X1", 0}, Case{L"abc1", -1},
                          Case{L"ABC123", 3}, Case{L"", -1}}) {
        EXPECT_EQ(clients->FindById(c.id), c.index) << c.id;
        EXPECT_EQ(tasks->FindById(c.id), c.index) << c.id;
    }
}

// InsertTask with -1 appends and returns the new index; otherwise it opens an empty slot at the
// given position and shifts later ids up. RemoveTask shifts later ids down. Either way the new
// count goes to field 8 and tasks_modified to field 9 of the changes layer, the project becomes
// modified, and the loaded list is left as it was.
TEST(ProjectTaskList, InsertAndRemoveSlots) {
    using Ids = std::vector<std::wstring>;
    struct Case {
        const char* name;
        Ids before;
        bool insert;
        int position;
        int returned;  // InsertTask only
        Ids after;
    };
    const Case cases[] = {
        {"append", {L"A", L"B", L"C"}, true, -1, 3, {L"A", L"B", L"C", L""}},
        {"insert in the middle", {L"A", L"B", L"C"}, true, 1, 1, {L"A", L"", L"B", L"C"}},
        {"insert at the front", {L"A", L"B"}, true, 0, 0, {L"", L"A", L"B"}},
        {"append to an empty list", {}, true, -1, 0, {L""}},
        {"remove the first", {L"A", L"B", L"C"}, false, 0, 0, {L"B", L"C"}},
        {"remove the last", {L"A", L"B", L"C"}, false, 2, 0, {L"A", L"B"}},
        {"remove the only one", {L"A"}, false, 0, 0, {}},
    };
    FakeDataStream stream;
    lw::Connection connection(&stream, &stream, 2, L"a", L"u");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = connection.Create<lw::FreshbooksProject>();
        // The list as a provider loads it: ids in field 7, their count in field 8.
        lw::ObjectProviderData* loaded = project->GetReadData();
        for (std::size_t i = 0; i < c.before.size(); ++i)
            loaded->SetValue(7, static_cast<int>(i), c.before[i]);
        loaded->SetValue(8, 0, platform::FormatLong(static_cast<long>(c.before.size())));
        // Commit turns the seeded ids and count into the loaded state that GetTaskCount and
        // GetTaskId read.
        loaded->Commit();
        ASSERT_EQ(project->GetTaskCount(), static_cast<int>(c.before.size()));

        if (c.insert)
            EXPECT_EQ(project->InsertTask(c.position), c.returned);
        else
            project->RemoveTask(c.position);

        ASSERT_EQ(project->GetTaskCount(), static_cast<int>(c.after.size()));
        Ids after;
        for (int i = 0; i < project->GetTaskCount(); ++i)
            after.push_back(project->GetTaskId(i));
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(project->GetWriteData()->GetValue(8, 0), platform::FormatLong(static_cast<long>(c.after.size())));
        EXPECT_EQ(project->GetWriteData()->GetValue(9, 0), L"tasks_modified");
        EXPECT_TRUE(project->IsModified());
        // A removed slot at the end is emptied.
        if (!c.insert) {
            EXPECT_EQ(project->GetTaskId(static_cast<int>(c.before.size()) - 1), L"");
        }
        // The loaded list stays as it was until the project is saved.
        for (std::size_t i = 0; i < c.before.size(); ++i)
            EXPECT_EQ(loaded->GetValue(7, static_cast<int>(i)), c.before[i]);
    }
}

TEST(ProjectTaskList, FillingTheNewSlotAndSavingSendsTheList) {
    FakeDataStream stream;
    lw::Connection connection(&stream, &stream, 2, L"a", L"u");
    auto project = connection.Create<lw::FreshbooksProject>();
    project->SetProjectId(L"P1");
    // Setting the service id leaves the project unmodified. Inserting a slot does mark it, and the
    // save then carries the id, the filled slot, the count 1 and the marker.
    EXPECT_FALSE(project->IsModified());
    const int slot = project->InsertTask(-1);
    project->SetTaskId(slot, L"T7");
    project->Save();
    const auto saved = stream.LastCall(FakeDataStream::Op::Save)->values;
    EXPECT_EQ(saved.at({1, 0}), L"P1");
    EXPECT_EQ(saved.at({7, 0}), L"T7");
    EXPECT_EQ(saved.at({8, 0}), L"1");
    EXPECT_EQ(saved.at({9, 0}), L"tasks_modified");
}
