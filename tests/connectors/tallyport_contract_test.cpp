// The FreshBooks connector as the program uses it: libtallyport.so bound by ordinal, its
// streams inside connections of the accounting library, against the local FreshBooks service.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/connector_exports.h"
#include "ledgerweave/objects.h"
#include "ledgerweave/request_params.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "testsupport/fb_service.h"

namespace {

namespace lw = quillmere::ledgerWeave;
using testsupport::FbFault;
using testsupport::FbFields;
using testsupport::FbKind;
using testsupport::FreshbooksService;

using GetStreamFn = lw::DataStream* (*)(const wchar_t*, const wchar_t*);
using CheckVersionFn = int (*)(const wchar_t*, const wchar_t*, const wchar_t*, wchar_t*, int);
using InitProgramFn = void (*)(const wchar_t*, const wchar_t*);
using ReleaseAllFn = void (*)();

// The account and token that every fixture registers with the local service. ExpectMessage
// searches each message for kToken to prove it never shows.
constexpr const char* kAccount = "acme";
constexpr const char* kToken = "tok-5f2a9c71";
// The provider number given to lw::Connection for the streams of libtallyport.so.
constexpr int kProviderFreshbooks = 2;

// W and U convert between the UTF-8 strings of the service helpers and the wide strings of the
// connector interface.
std::wstring W(const std::string& text) {
    return platform::Utf8ToWide(text);
}
std::string U(const std::wstring& text) {
    return platform::WideToUtf8(text);
}

// Each test gets a fresh local service holding one account, with the connector pointed at it. It
// also gets libtallyport.so loaded and its stream entry bound by ordinal 3.
class TallyportContract : public ::testing::Test {
protected:
    TallyportContract() {
        service_.AddAccount(kAccount, kToken);
        // The 1000 ms given here is the time-out that the slow and late faults of later tests
        // exceed with their 1500, 3000 and 5000 ms.
        service_.DirectConnectorHere(std::chrono::milliseconds(1000));
    }
    ~TallyportContract() override {
        // The destructor body runs before any member is destroyed. The connection is therefore
        // dropped by hand, so that it no longer holds a connector stream when the release hook
        // runs.
        connection_.reset();
        // The release hook is found by name and is called only when the library exports it.
        if (auto release = reinterpret_cast<ReleaseAllFn>(library_.Symbol("ReleaseAll_COMObjects")))
            release();
    }

    // Opening a stream sends the staff.current access check. A failure comes back as a thrown
    // std::wstring, so the caller's pointer is never assigned.
    lw::DataStream* OpenStream(const std::wstring& account = W(kAccount), const std::wstring& token = W(kToken)) {
        return getStream_(account.c_str(), token.c_str());
    }

    // A FreshBooks connection that loads and saves through one connector stream.
    lw::Connection& Connect() {
        // One stream serves as both the load and the save stream. A second Connect() replaces
        // connection_ and with it the previous connection.
        lw::DataStream* stream = OpenStream();
        connection_ = std::make_unique<lw::Connection>(stream, stream, kProviderFreshbooks, W(kAccount), W(kToken));
        return *connection_;
    }

    // The message that `step` throws; empty when it throws none.
    template <class Step>
    static std::wstring MessageOf(Step step) {
        // Only std::wstring exceptions are caught; any other exception escapes and fails the test.
        // An empty result cannot tell "threw nothing" from a thrown empty message.
        try {
            step();
        } catch (const std::wstring& message) {
            return message;
        }
        return {};
    }

    // Every message checked here must contain `part` and must never contain the account's token,
    // whatever the case.
    static void ExpectMessage(const std::wstring& message, const std::wstring& part) {
        EXPECT_NE(message.find(part), std::wstring::npos) << U(message);
        EXPECT_EQ(message.find(W(kToken)), std::wstring::npos) << "the token shows in: " << U(message);
    }

    // Adds a client to the default account and returns the id the service gave it.
    std::string AddClient(const std::string& organization) {
        return service_.Add(kAccount, FbKind::Client, {{"organization", organization}});
    }

    FreshbooksService service_;
    // getStream_ is initialised from library_, so library_ must stay declared before it.
    platform::SharedLibrary library_{std::string(HG_TEST_BIN_DIR) + "/libtallyport.so"};
    GetStreamFn getStream_ = reinterpret_cast<GetStreamFn>(library_.Ordinal(3));
    // Kept as a member so the destructor can drop it before the release hook runs.
    std::unique_ptr<lw::Connection> connection_;
};

// The stream entry, the version check and the program set-up are bound only by ordinals 3, 5 and
// 8. The neighbouring ordinals stay empty, and the release hook is reachable only by name.
TEST_F(TallyportContract, ExportsItsEntriesByOrdinalAndTheReleaseHookByName) {
    EXPECT_NE(library_.Ordinal(3), nullptr);
    EXPECT_NE(library_.Ordinal(5), nullptr);
    EXPECT_NE(library_.Ordinal(8), nullptr);
    for (unsigned unused : {1u, 2u, 4u, 6u, 7u, 9u})
        EXPECT_EQ(library_.Ordinal(unused), nullptr) << unused;
    EXPECT_NE(library_.Symbol("ReleaseAll_COMObjects"), nullptr);
    EXPECT_EQ(library_.Symbol("GetFreshbooksStream"), nullptr);
}

// Works on the provider data objects straight from the stream, without any connection around them.
TEST_F(TallyportContract, DataLayersFollowTheRulesOfSingleObjectsAndCollections) {
    lw::DataStream* stream = OpenStream();
    // The unique_ptrs take ownership of both data objects.
    std::unique_ptr<lw::ObjectProviderData> project(stream->CreateProviderData(lw::kFreshbooksProject));
    std::unique_ptr<lw::ObjectProviderData> projects(stream->CreateProviderData(lw::kFreshbooksProjects));
    // The stream is released at once, yet both data objects are used afterwards, so they must
    // outlive it.
    stream->Release();

    // A single object: pending values win, Commit makes them the committed set.
    project->SetValue(2, 0, L"Old");
    // Committing "Old" makes it the committed value, so that the next SetValue is the only pending
    // change.
    project->Commit();
    EXPECT_FALSE(project->IsChanged(2, 0));
    project->SetValue(2, 0, L"New");
    // Field 8 takes the text "3", and GetCount reads it back as a number.
    project->SetValue(8, 0, L"3");
    EXPECT_TRUE(project->IsChanged(2, 0));
    EXPECT_EQ(project->GetValue(2, 0), L"New");
    EXPECT_EQ(project->GetCount(8), 3);  // the task-count field
    EXPECT_EQ(project->GetCount(2), 0);
    project->Commit();
    EXPECT_FALSE(project->IsChanged(2, 0));
    EXPECT_EQ(project->GetValue(2, 0), L"New");
    // A field that was never set reads as the empty string, not as an error.
    EXPECT_EQ(project->GetValue(5, 0), L"");
    // Clear drops the pending values and the committed ones alike.
    project->Clear();
    EXPECT_EQ(project->GetValue(2, 0), L"");

    // A collection: one set of values, counted over consecutive indexes.
    for (int i : {0, 1, 2, 4})
        projects->SetValue(1, i, std::to_wstring(i));
    // Indexes 0, 1 and 2 run without a gap, so the count stops at 3. The value at index 4, after
    // the gap at 3, is not counted, yet GetValue still returns it after the commit.
    EXPECT_EQ(projects->GetCount(1), 3);
    // A collection keeps a single set of values, so a value set on it never shows as changed.
    EXPECT_FALSE(projects->IsChanged(1, 0));
    projects->Commit();
    EXPECT_EQ(projects->GetValue(1, 4), L"4");
    unsigned cursor = 0;
    EXPECT_EQ(projects->FindNextIndex(1, L"1", &cursor), -1);
}

// Create, load, update and list, for each object type the program saves online.
struct FieldCase {
    int field;
    const char* element;
    const char* created;
    const char* updated;
};
struct EntityCase {
    const char* name;
    int type;
    int listType;
    FbKind kind;
    // Points at the FreshbooksParams member that selects an object of this type by id, so one loop
    // can load every type with byId.*c.id.
    std::wstring lw::FreshbooksParams::*id;
    std::vector<FieldCase> fields;
};

TEST_F(TallyportContract, CreatesLoadsUpdatesAndListsEachSavedType) {
    const std::string clientId = AddClient("Acme");
    const std::string projectId = service_.Add(kAccount, FbKind::Project, {{"name", "Seed"}});
    const std::string taskId = service_.Add(kAccount, FbKind::Task, {{"name", "Seed"}});
    const std::string otherTaskId = service_.Add(kAccount, FbKind::Task, {{"name", "Other"}});

    // The created texts carry markup characters, quotes, non-ASCII letters and a line break, so
    // escaping is checked in both directions. The update empties the project's description and
    // moves the time entry to another task.
    const EntityCase cases[] = {
        {"project", lw::kFreshbooksProject, lw::kFreshbooksProjects, FbKind::Project, &lw::FreshbooksParams::projectId,
         {{2, "name", "Website <relaunch> & more", "Website relaunch"},
          {3, "description", "Caf\u00e9 \u2013 na\u00efve \"quotes\"", ""},
          {4, "rate", "80.00", "95.50"},
          {5, "bill_method", "project-rate", "task-rate"},
          {6, "client_id", clientId.c_str(), clientId.c_str()}}},
        {"task", lw::kFreshbooksTask, lw::kFreshbooksTasks, FbKind::Task, &lw::FreshbooksParams::taskId,
         {{2, "name", "Design", "Design review"},
          {3, "billable", "1", "0"},
          {4, "rate", "60.00", "65.00"},
          {5, "description", "Layouts", "Layouts & icons"}}},
        {"time entry", lw::kFreshbooksTimeEntry, lw::kFreshbooksTimeEntries, FbKind::TimeEntry,
         &lw::FreshbooksParams::timeEntryId,
         {{2, "project_id", projectId.c_str(), projectId.c_str()},
          {3, "task_id", taskId.c_str(), otherTaskId.c_str()},
          {4, "hours", "1.50", "2.25"},
          {5, "notes", "Line one\nline <two> & \u00fcber", "Fixed"},
          {6, "date", "2026-03-05", "2026-03-06"}}},
    };

    lw::Connection& connection = Connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before the create, so that the update can be shown not to have stored a second
        // object.
        const std::size_t storedBefore = service_.List(kAccount, c.kind).size();

        // Create: the new id in field 1 of both layers.
        auto created = connection.CreateObject(c.type);
        for (const auto& f : c.fields)
            created->GetWriteData()->SetValue(f.field, 0, W(f.created));
        created->SetModified(true);
        created->Save();
        // The id the service assigned must reach field 1 of both the read and the write layer, and
        // the saved object must no longer count as modified.
        const std::wstring id = created->ReadValue(1);
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(created->GetReadData()->GetValue(1, 0), id);
        EXPECT_EQ(created->GetWriteData()->GetValue(1, 0), id);
        EXPECT_FALSE(created->IsModified());
        // stored is optional. at() throws when an element was never stored, which fails the test
        // as well.
        const auto stored = service_.Get(kAccount, c.kind, U(id));
        ASSERT_TRUE(stored);
        for (const auto& f : c.fields)
            EXPECT_EQ(stored->at(f.element), f.created) << f.element;

        // Load by id into a fresh object.
        auto loaded = connection.CreateObject(c.type);
        lw::FreshbooksParams byId;
        // Sets whichever id member this type uses, for example projectId for a project.
        byId.*c.id = id;
        loaded->Load(&byId);
        EXPECT_EQ(loaded->ReadValue(1), id);
        for (const auto& f : c.fields)
            EXPECT_EQ(loaded->ReadValue(f.field), W(f.created)) << f.element;

        // Update: every field, including one emptied; no new object appears.
        for (const auto& f : c.fields)
            loaded->GetWriteData()->SetValue(f.field, 0, W(f.updated));
        loaded->SetModified(true);
        loaded->Save();
        EXPECT_EQ(loaded->ReadValue(1), id);
        const auto updated = service_.Get(kAccount, c.kind, U(id));
        ASSERT_TRUE(updated);
        for (const auto& f : c.fields)
            EXPECT_EQ(updated->at(f.element), f.updated) << f.element;
        // Exactly one object more than before the create: the update changed the stored object in
        // place.
        EXPECT_EQ(service_.List(kAccount, c.kind).size(), storedBefore + 1);

        // The list holds it with the updated values.
        auto list = connection.CreateObject(c.listType);
        lw::FreshbooksParams defaults;
        list->Load(&defaults);
        // Field 1 holds the ids, so its count is the number of items in the list.
        const int count = list->GetReadData()->GetCount(1);
        int found = -1;
        // The loop keeps the last index that holds the id. ASSERT_GE then fails when the list
        // lacks it.
        for (int i = 0; i < count; ++i)
            if (list->GetReadData()->GetValue(1, i) == id)
                found = i;
        ASSERT_GE(found, 0);
        for (const auto& f : c.fields)
            EXPECT_EQ(list->GetReadData()->GetValue(f.field, found), W(f.updated)) << f.element;
    }
}

TEST_F(TallyportContract, SavesAProjectsTaskListOnlyWhenItWasChanged) {
    const std::string t1 = service_.Add(kAccount, FbKind::Task, {{"name", "One"}});
    const std::string t2 = service_.Add(kAccount, FbKind::Task, {{"name", "Two"}});
    const std::string t3 = service_.Add(kAccount, FbKind::Task, {{"name", "Three"}});
    lw::Connection& connection = Connect();

    auto project = connection.Create<lw::FreshbooksProject>();
    project->SetName(L"Website");
    for (const auto& id : {t1, t2})
        project->SetTaskId(project->InsertTask(-1), W(id));
    project->Save();
    const std::string projectId = U(project->GetProjectId());
    EXPECT_EQ(service_.ProjectTasks(kAccount, projectId), (std::vector<std::string>{t1, t2}));

    // A loaded project carries no task ids: its callers read the project's tasks as a list,
    // append each of them and the new one, and save.
    lw::FreshbooksParams byId;
    byId.SetProjectId(W(projectId));
    auto loaded = connection.Create<lw::FreshbooksProject>();
    loaded->Load(&byId);
    EXPECT_EQ(loaded->GetName(), L"Website");
    EXPECT_EQ(loaded->GetTaskCount(), 0);
    // An index past the task count answers an empty string rather than throwing.
    EXPECT_EQ(loaded->GetTaskId(0), L"");

    auto listed = connection.Create<lw::FreshbooksTasks>();
    // The same params that select the project make the task list hold only that project's tasks,
    // as the names checked at the end show.
    listed->Load(&byId);
    ASSERT_EQ(listed->GetCount(), 2);
    for (int i = 0; i < listed->GetCount(); ++i)
        loaded->SetTaskId(loaded->InsertTask(-1), listed->GetTaskId(i));
    loaded->SetTaskId(loaded->InsertTask(-1), W(t3));
    loaded->Save();
    EXPECT_EQ(service_.ProjectTasks(kAccount, projectId), (std::vector<std::string>{t1, t2, t3}));

    // Loading it again still shows no ids, also after the save.
    loaded->Load(&byId);
    EXPECT_EQ(loaded->GetTaskCount(), 0);

    // A removal is the same flow without the removed id.
    listed->Load(&byId);
    for (int i = 0; i < listed->GetCount(); ++i)
        if (listed->GetTaskId(i) != W(t1))
            loaded->SetTaskId(loaded->InsertTask(-1), listed->GetTaskId(i));
    loaded->Save();
    EXPECT_EQ(service_.ProjectTasks(kAccount, projectId), (std::vector<std::string>{t2, t3}));

    // A project loaded with no task ids and saved without touching its list keeps the service's list.
    auto renamed = connection.Create<lw::FreshbooksProject>();
    // An id and a name set without any Load are enough for Save to update the existing project.
    renamed->SetProjectId(W(projectId));
    renamed->SetName(L"Website 2");
    renamed->Save();
    EXPECT_EQ(service_.Get(kAccount, FbKind::Project, projectId)->at("name"), "Website 2");
    EXPECT_EQ(service_.ProjectTasks(kAccount, projectId), (std::vector<std::string>{t2, t3}));

    // The tasks of one project.
    auto tasks = connection.Create<lw::FreshbooksTasks>();
    tasks->Load(&byId);
    ASSERT_EQ(tasks->GetCount(), 2);
    EXPECT_EQ(tasks->GetName(0), L"Two");
    EXPECT_EQ(tasks->GetName(1), L"Three");
}

TEST_F(TallyportContract, LoadsClientsAndTheStaffRecordAndFiltersTimeEntriesByDate) {
    FbFields all;
    // Each element gets its own text, "v-" plus its name, so a mix-up between any two fields
    // shows.
    const char* elements[] = {"first_name", "last_name", "organization", "email", "username", "field7",
                              "work_phone", "home_phone", "mobile", "fax", "notes", "p_street1",
                              "p_street2", "p_city", "p_state", "p_country", "p_code", "s_street1",
                              "s_street2", "s_city", "s_state", "s_country", "s_code"};
    for (const char* element : elements)
        all[element] = std::string("v-") + element;
    const std::string clientId = service_.Add(kAccount, FbKind::Client, all);
    lw::Connection& connection = Connect();

    auto client = connection.Create<lw::FreshbooksClient>();
    lw::FreshbooksParams byId;
    byId.SetClientId(W(clientId));
    client->Load(&byId);
    EXPECT_EQ(client->GetClientId(), W(clientId));
    // Fields 2 to 24 follow the order of the elements array, so field f holds elements[f - 2]. For
    // example, field 4 reads "v-organization".
    for (int field = 2; field <= 24; ++field)
        EXPECT_EQ(client->ReadValue(field), W(std::string("v-") + elements[field - 2])) << field;
    // The display name is the organization followed by the last and first names in parentheses.
    EXPECT_EQ(client->GetDisplayName(), L"v-organization (v-last_name, v-first_name)");

    auto staff = connection.Create<lw::FreshbooksStaff>();
    // The staff record takes no params: a null pointer is accepted.
    staff->Load(nullptr);
    EXPECT_EQ(staff->GetField1(), L"1");
    EXPECT_EQ(staff->GetField2(), L"acme");

    const std::string project = service_.Add(kAccount, FbKind::Project, {{"name", "P"}});
    const std::string task = service_.Add(kAccount, FbKind::Task, {{"name", "T"}});
    // Five entries around February: one on each side of it and three inside.
    for (const char* date : {"2026-01-31", "2026-02-01", "2026-02-15", "2026-02-28", "2026-03-01"})
        service_.Add(kAccount, FbKind::TimeEntry, {{"project_id", project}, {"task_id", task}, {"date", date}});
    auto entries = connection.Create<lw::FreshbooksTimeEntries>();
    lw::FreshbooksParams everything;
    entries->Load(&everything);
    ASSERT_EQ(entries->GetCount(), 5);
    // Loading the same list object again with a filter leaves only what the filter selects.
    lw::FreshbooksParams february;
    // The range runs from 1 February 00:00 to 28 February 23:59. The entries of 31 January and 1
    // March drop out, and three remain, in date order.
    february.SetDateFrom({2026, 2, 1, 0, 0, 0});
    february.SetDateTo({2026, 2, 28, 23, 59, 0});
    entries->Load(&february);
    ASSERT_EQ(entries->GetCount(), 3);
    EXPECT_EQ(entries->GetDate(0), L"2026-02-01");
    EXPECT_EQ(entries->GetDate(2), L"2026-02-28");
}

TEST_F(TallyportContract, ReadsListsWholeInPagesOfAHundredUnlessThePagingWasChosen) {
    for (int i = 1; i <= 250; ++i)
        AddClient("Client " + std::to_string(i));
    // With 250 clients: page 1 with 25 per page is treated like no paging, so 100 per page is
    // asked on pages 1 to 3. A size of 60 takes five pages, the last holding 10. Starting at page
    // 3 of 25 skips 50 clients, so reading begins at client 51 and asks pages 3 to 10. Page 2 of
    // 100 begins at client 101.
    const struct {
        const char* name;
        int page;
        int perPage;
        std::vector<int> pagesAsked;
        int askedPerPage;
        int firstItem;  // the number of the first client read
    } cases[] = {
        {"defaults", 1, 25, {1, 2, 3}, 100, 1},
        {"no paging", 0, 0, {1, 2, 3}, 100, 1},
        {"page size chosen", 1, 60, {1, 2, 3, 4, 5}, 60, 1},
        {"page chosen", 3, 25, {3, 4, 5, 6, 7, 8, 9, 10}, 25, 51},
        {"both chosen", 2, 100, {2, 3}, 100, 101},
    };
    lw::Connection& connection = Connect();
    auto clients = connection.Create<lw::FreshbooksClients>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.ClearRequests();
        lw::FreshbooksParams params;
        params.page = c.page;
        params.perPage = c.perPage;
        clients->Load(&params);
        // Loading again replaces the items rather than adding to them.
        ASSERT_EQ(clients->GetCount(), 250 - c.firstItem + 1);
        for (int i = 0; i < clients->GetCount(); ++i)
            ASSERT_EQ(clients->GetOrganization(i), L"Client " + std::to_wstring(c.firstItem + i)) << i;

        // The bodies are kept in the order sent, so page i of the case must hold pagesAsked[i] and
        // the same per_page value.
        const auto requests = service_.Requests("client.list");
        ASSERT_EQ(requests.size(), c.pagesAsked.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const std::string& body = requests[i].body;
            EXPECT_NE(body.find("<page>" + std::to_string(c.pagesAsked[i]) + "</page>"), std::string::npos) << body;
            EXPECT_NE(body.find("<per_page>" + std::to_string(c.askedPerPage) + "</per_page>"), std::string::npos)
                << body;
        }
    }
}

TEST_F(TallyportContract, DeletesTimeEntriesAndRefusesWhatTheProgramDoesNotExchange) {
    const std::string project = service_.Add(kAccount, FbKind::Project, {{"name", "P"}});
    const std::string task = service_.Add(kAccount, FbKind::Task, {{"name", "T"}});
    const std::string entryId = service_.Add(kAccount, FbKind::TimeEntry, {{"project_id", project}, {"task_id", task}});
    lw::Connection& connection = Connect();

    auto entry = connection.Create<lw::FreshbooksTimeEntry>();
    // Deleting needs nothing but the id set on the object.
    entry->SetTimeEntryId(W(entryId));
    entry->Delete();
    EXPECT_FALSE(service_.Get(kAccount, FbKind::TimeEntry, entryId));
    lw::FreshbooksParams byId;
    byId.SetTimeEntryId(W(entryId));
    // Once deleted, the same id fails to load with the service's not-found text.
    ExpectMessage(MessageOf([&] { entry->Load(&byId); }), L"Time entry not found.");

    service_.ClearRequests();
    // Each step is refused inside the connector: no request reaches the service, as the empty
    // request list afterwards proves. The time entry has no id to delete, and a task cannot be
    // loaded without its id.
    const struct {
        int type;
        std::function<void(lw::Object&)> step;
        const wchar_t* message;
    } refused[] = {
        {lw::kFreshbooksInvoices, [](lw::Object& o) { lw::FreshbooksParams p; o.Load(&p); }, L"cannot load invoices"},
        {lw::kFreshbooksTax, [](lw::Object& o) { lw::FreshbooksParams p; o.Load(&p); }, L"cannot load taxes"},
        {lw::kBlinksaleClients, [](lw::Object& o) { lw::BlinksaleParams p; o.Load(&p); }, L"cannot load Blinksale"},
        {lw::kFreshbooksItem, [](lw::Object& o) { o.Save(); }, L"cannot save items"},
        {lw::kFreshbooksClient, [](lw::Object& o) { o.Save(); }, L"cannot save clients"},
        {lw::kFreshbooksProjects, [](lw::Object& o) { o.Save(); }, L"cannot save lists of projects"},
        {lw::kFreshbooksProject, [](lw::Object& o) { o.Delete(); }, L"cannot delete projects"},
        {lw::kFreshbooksTimeEntry, [](lw::Object& o) { o.Delete(); }, L"has no FreshBooks id"},
        {lw::kFreshbooksTask, [](lw::Object& o) { lw::FreshbooksParams p; o.Load(&p); }, L"only be loaded by its id"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.type);
        // Even a type the connector will not exchange gets an object from the connection.
        auto object = connection.CreateObject(r.type);
        ASSERT_TRUE(object);
        ExpectMessage(MessageOf([&] { r.step(*object); }), r.message);
    }
    EXPECT_TRUE(service_.Requests().empty());

    // Every type still gets its data layers from the stream.
    for (int type = lw::kFirstObjectType; type <= lw::kLastObjectType; ++type)
        EXPECT_TRUE(connection.CreateObject(type)) << type;
}

TEST_F(TallyportContract, RefusedOrFailedFirstRequestsEndInMessagesWithoutTheToken) {
    // The crafted account and the empty token are refused before anything is sent. The other cases
    // reach the service, or fail on the way there. In the case where the service's error names the
    // token, the message must show *** in its place.
    const struct {
        const char* name;
        std::wstring account;
        std::wstring token;
        std::optional<FbFault> fault;
        std::wstring message;
    } cases[] = {
        {"refused token", L"acme", L"wrong-token", {}, L"refused the authentication token for the account \"acme\""},
        {"unknown account", L"nobody", W(kToken), {}, L"does not know the account \"nobody\""},
        {"crafted account", L"evil.example.org/x?", W(kToken), {}, L"is not valid"},
        {"empty token", L"acme", L"", {}, L"token is empty"},
        {"not XML", L"acme", W(kToken), FbFault::Garbled(""), L"not a valid XML response"},
        {"status fail", L"acme", W(kToken), FbFault::ServiceFails("", "Account suspended.", "40100"),
         L"FreshBooks refused the request: Account suspended. (code 40100)."},
        {"error naming the token", L"acme", W(kToken),
         FbFault::ServiceFails("", std::string("Token ") + kToken + " expired"), L"Token *** expired"},
        {"HTTP error", L"acme", W(kToken), FbFault::HttpFails("", 503), L"HTTP status 503"},
        {"hang-up", L"acme", W(kToken), FbFault::HangsUp(""), L"The connection to FreshBooks failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.ClearFaults();
        service_.ClearRequests();
        if (c.fault)
            service_.InjectFault(*c.fault);
        lw::DataStream* stream = nullptr;
        const std::wstring message = MessageOf([&] { stream = OpenStream(c.account, c.token); });
        // The stream stays null because OpenStream threw before its result could be assigned.
        EXPECT_EQ(stream, nullptr);
        ExpectMessage(message, c.message);
        if (c.name == std::string("crafted account") || c.name == std::string("empty token")) {
            EXPECT_TRUE(service_.Requests().empty());
        }
    }
    // The token goes as the Basic user name, never in the address or the body.
    service_.ClearRequests();
    OpenStream()->Release();
    // A successful open costs exactly one request, the staff.current access check.
    ASSERT_EQ(service_.Requests().size(), 1u);
    EXPECT_TRUE(service_.Requests()[0].authorised);
    EXPECT_EQ(service_.Requests()[0].method, "staff.current");
    EXPECT_EQ(service_.Requests()[0].body.find(kToken), std::string::npos);
}

TEST_F(TallyportContract, GivesUpOnASlowServiceAfterTheTimeOut) {
    // The service delays its answer by 5 s against the fixture's 1 s time-out. The 3 s bound
    // proves the connector gave up rather than waited for the answer.
    service_.InjectFault(FbFault::Slow("", std::chrono::milliseconds(5000)));
    const auto start = std::chrono::steady_clock::now();
    const std::wstring message = MessageOf([&] { OpenStream(); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ExpectMessage(message, L"did not answer in time");
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
}

TEST_F(TallyportContract, ReportsAServiceThatIsDown) {
    std::string downTemplate;
    {
        FreshbooksService stopped;  // its port is free again once it is gone
        downTemplate = stopped.EndpointTemplate();
    }
    // The variable sends the connector to the endpoint of a service that no longer listens, so the
    // connection attempt is refused.
    setenv("HG_FRESHBOOKS_ENDPOINT", downTemplate.c_str(), 1);
    ExpectMessage(MessageOf([&] { OpenStream(); }), L"Could not connect to FreshBooks");

    // A write that could not leave is refused, not left open.
    auto going = std::make_unique<FreshbooksService>();
    going->AddAccount(kAccount, kToken);
    const std::string project = going->Add(kAccount, FbKind::Project, {{"name", "P"}});
    going->DirectConnectorHere();
    lw::Connection& connection = Connect();
    going.reset();
    auto gone = connection.Create<lw::FreshbooksProject>();
    gone->SetProjectId(W(project));
    gone->SetName(L"Renamed");
    const std::wstring message = MessageOf([&] { gone->Save(); });
    ExpectMessage(message, L"Could not connect to FreshBooks");
    // A refused connection means the write never left, so the message must not count as an unknown
    // outcome.
    EXPECT_FALSE(connector_exports::IsOutcomeUnknown(message)) << U(message);
}

TEST_F(TallyportContract, AFailedLoadKeepsWhatTheObjectHeldAndTheStreamStaysUsable) {
    for (int i = 1; i <= 150; ++i)
        AddClient("Client " + std::to_string(i));
    const std::string projectId = service_.Add(kAccount, FbKind::Project, {{"name", "Website"}});
    lw::Connection& connection = Connect();
    lw::FreshbooksParams projectById;
    projectById.SetProjectId(W(projectId));
    lw::FreshbooksParams defaults;

    // Each fault makes one load fail. In the second-page case, 150 clients at 100 per page take
    // two pages. The first page passes and the second is garbled, so a half-read list must still
    // keep the 150 clients loaded before.
    const struct {
        const char* name;
        FbFault fault;
        std::wstring message;
    } cases[] = {
        {"not XML", FbFault::Garbled("project.get"), L"not a valid XML response"},
        {"status fail", FbFault::ServiceFails("project.get"), L"Injected failure."},
        {"slow", FbFault::Slow("project.get", std::chrono::milliseconds(3000)), L"did not answer in time"},
        {"second page fails", FbFault::Garbled("client.list").AfterSkipping(1), L"not a valid XML response"},
    };
    auto project = connection.Create<lw::FreshbooksProject>();
    project->Load(&projectById);
    auto clients = connection.Create<lw::FreshbooksClients>();
    clients->Load(&defaults);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.InjectFault(c.fault);
        // The fault's method tells which of the two objects to load.
        const bool list = c.fault.method == "client.list";
        ExpectMessage(MessageOf([&] { list ? clients->Load(&defaults) : project->Load(&projectById); }), c.message);
        // A failed load leaves the project's name and all 150 clients as they were.
        EXPECT_EQ(project->GetName(), L"Website");
        EXPECT_EQ(clients->GetCount(), 150);
        EXPECT_EQ(clients->GetOrganization(149), L"Client 150");
        // The next load goes through.
        list ? clients->Load(&defaults) : project->Load(&projectById);
        EXPECT_EQ(clients->GetCount(), 150);
    }

    lw::FreshbooksParams unknown;
    unknown.SetProjectId(L"999");
    // An id the service does not hold fails with its not-found text and leaves the project as
    // loaded before.
    ExpectMessage(MessageOf([&] { project->Load(&unknown); }), L"Project not found.");
    EXPECT_EQ(project->GetName(), L"Website");
}

TEST_F(TallyportContract, AFailedSaveLeavesNothingSavedAndCanBeRepeated) {
    const std::string project = service_.Add(kAccount, FbKind::Project, {{"name", "P"}});
    const std::string task = service_.Add(kAccount, FbKind::Task, {{"name", "T"}});
    lw::Connection& connection = Connect();

    auto entry = connection.Create<lw::FreshbooksTimeEntry>();
    entry->SetProjectId(W(project));
    entry->SetTaskId(L"999");  // no such task
    entry->SetHours(L"1.00");
    // The service refuses the unknown task. The entry stays modified and without an id, and
    // nothing is stored.
    ExpectMessage(MessageOf([&] { entry->Save(); }), L"Task 999 not found.");
    EXPECT_TRUE(entry->IsModified());
    EXPECT_TRUE(entry->GetTimeEntryId().empty());
    EXPECT_TRUE(service_.List(kAccount, FbKind::TimeEntry).empty());

    entry->SetTaskId(W(task));
    service_.InjectFault(FbFault::Garbled("time_entry.create"));
    // The garbled answer leaves nothing stored, and the entry keeps its hours but still has no id.
    ExpectMessage(MessageOf([&] { entry->Save(); }), L"not a valid XML response");
    EXPECT_TRUE(entry->GetTimeEntryId().empty());
    EXPECT_EQ(entry->GetHours(), L"1.00");

    // The third save, with the right task and no fault, stores the entry exactly once.
    entry->Save();
    EXPECT_FALSE(entry->GetTimeEntryId().empty());
    EXPECT_EQ(service_.List(kAccount, FbKind::TimeEntry).size(), 1u);
}

TEST_F(TallyportContract, TwoThreadsLoadThroughOneStreamAtOnce) {
    for (int i = 1; i <= 60; ++i)
        AddClient("Client " + std::to_string(i));
    for (int i = 1; i <= 30; ++i)
        service_.Add(kAccount, FbKind::Project, {{"name", "Project " + std::to_string(i)}});
    lw::Connection& connection = Connect();

    // Each thread writes only its own slot, so the arrays need no lock.
    std::vector<std::wstring> failures[2];
    int counts[2] = {0, 0};
    // Five rounds per thread, each loading a new list object with default params. A round counts
    // only when the list is whole.
    const auto loader = [&](int slot, int type, int expected) {
        for (int round = 0; round < 5; ++round) {
            try {
                auto list = connection.CreateObject(type);
                lw::FreshbooksParams defaults;
                list->Load(&defaults);
                if (list->GetReadData()->GetCount(1) == expected)
                    ++counts[slot];
            } catch (const std::wstring& message) {
                failures[slot].push_back(message);
            }
        }
    };
    // Both threads share the single connection and its stream, loading 60 clients and 30 projects
    // at the same time.
    std::thread clients(loader, 0, lw::kFreshbooksClients, 60);
    std::thread projects(loader, 1, lw::kFreshbooksProjects, 30);
    clients.join();
    projects.join();
    EXPECT_TRUE(failures[0].empty() && failures[1].empty());
    EXPECT_EQ(counts[0], 5);
    EXPECT_EQ(counts[1], 5);
}

TEST_F(TallyportContract, SendsTheProgramVersionAndChecksForNewerVersionsWithoutAsking) {
    // Ordinal 8 takes a program name and a version. A stream opened afterwards sends them as the
    // User-Agent, written as name/version.
    auto initProgram = reinterpret_cast<InitProgramFn>(library_.Ordinal(8));
    auto checkVersion = reinterpret_cast<CheckVersionFn>(library_.Ordinal(5));
    initProgram(L"hourGlint", L"1.2.3.4");
    OpenStream()->Release();
    ASSERT_EQ(service_.Requests().size(), 1u);
    EXPECT_EQ(service_.Requests()[0].userAgent, "hourGlint/1.2.3.4");

    service_.ClearRequests();
    // The buffer starts as "0.9", so the check must overwrite it. It answers 0 and hands back the
    // version it was given, without any request.
    wchar_t newest[30] = L"0.9";
    EXPECT_EQ(checkVersion(L"hourGlint", L"", L"1.2.3.4", newest, 1), 0);
    EXPECT_EQ(std::wstring(newest), L"1.2.3.4");

    // A 40-character version: at most 30 wide characters are written, 29 of the version and the
    // terminator. The guard at index 30 keeps '#'.
    const std::wstring longVersion(40, L'7');
    wchar_t guarded[31];
    guarded[30] = L'#';
    EXPECT_EQ(checkVersion(L"hourGlint", L"", longVersion.c_str(), guarded, 0), 0);
    EXPECT_EQ(std::wstring(guarded), std::wstring(29, L'7'));
    EXPECT_EQ(guarded[30], L'#');
    EXPECT_TRUE(service_.Requests().empty());
}

// The flow of the timer's new-task dialog and of the synchronisation: load the project, list its
// tasks, append every listed id (but the one dropped) and the new ones, save.
TEST_F(TallyportContract, RewritingAProjectsTaskListKeepsTheRatesTheServiceHasForItsTasks) {
    std::vector<std::string> t;
    for (const char* name : {"One", "Two", "Three", "Four"})
        t.push_back(service_.Add(kAccount, FbKind::Task, {{"name", name}}));
    using Tasks = std::vector<testsupport::FbProjectTask>;
    // The service holds each project's tasks with rates. The expected list keeps the rate of every
    // remaining task and gives each added task an empty rate.
    const struct {
        const char* name;
        Tasks before;
        std::string dropped;
        std::vector<std::string> added;
        Tasks after;
    } cases[] = {
        {"one removed", {{t[0], "50.00"}, {t[1], "60.00"}, {t[2], ""}}, t[1], {},
         {{t[0], "50.00"}, {t[2], ""}}},
        {"one added", {{t[0], "50.00"}, {t[1], "60.00"}}, "", {t[3]},
         {{t[0], "50.00"}, {t[1], "60.00"}, {t[3], ""}}},
        {"removed and added", {{t[0], "50.00"}, {t[1], "60.00"}}, t[0], {t[2]}, {{t[1], "60.00"}, {t[2], ""}}},
        {"the last one removed", {{t[0], "50.00"}}, t[0], {}, {}},
        {"first task", {}, "", {t[0]}, {{t[0], ""}}},
    };
    lw::Connection& connection = Connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string projectId = service_.Add(kAccount, FbKind::Project, {{"name", c.name}});
        service_.SetProjectTaskList(kAccount, projectId, c.before);
        lw::FreshbooksParams byId;
        byId.SetProjectId(W(projectId));

        auto project = connection.Create<lw::FreshbooksProject>();
        project->Load(&byId);
        auto listed = connection.Create<lw::FreshbooksTasks>();
        listed->Load(&byId);
        // A list that ends empty is still a changed list.
        project->InsertTask(-1);
        project->RemoveTask(0);
        // Every listed id except the dropped one is appended, in the listed order.
        for (int i = 0; i < listed->GetCount(); ++i)
            if (listed->GetTaskId(i) != W(c.dropped))
                project->SetTaskId(project->InsertTask(-1), listed->GetTaskId(i));
        for (const auto& id : c.added)
            project->SetTaskId(project->InsertTask(-1), W(id));
        project->Save();
        // ProjectTaskList returns ids together with rates, so the comparison also proves the rates
        // survived the rewrite.
        EXPECT_EQ(service_.ProjectTaskList(kAccount, projectId), c.after);
    }
}

TEST_F(TallyportContract, TextsThatXmlCannotCarryArriveAsSpaces) {
    const std::string project = service_.Add(kAccount, FbKind::Project, {{"name", "P"}});
    const std::string task = service_.Add(kAccount, FbKind::Task, {{"name", "T"}});
    // Characters that XML 1.0 cannot carry reach the service as one space each: controls below
    // U+0020 other than tab, LF and CR, lone surrogates, U+FFFE and U+FFFF. Everything else
    // arrives unchanged, including DEL. The NUL case gives the length 4 so that the string keeps
    // its NUL.
    const struct {
        const char* name;
        std::wstring notes;
        std::string stored;
    } cases[] = {
        {"form feed, vertical tab, Ctrl-A", L"a\fb\vc\x01" L"d", "a b c d"},
        {"NUL and escape", std::wstring(L"x\0y\x1B", 4), "x y "},
        {"lone surrogates", std::wstring(L"p") + wchar_t(0xD800) + L"q" + wchar_t(0xDFFF), "p q "},
        {"U+FFFE and U+FFFF", std::wstring(L"r") + wchar_t(0xFFFE) + wchar_t(0xFFFF), "r  "},
        {"tab and line feed kept", L"1\t2\n3", "1\t2\n3"},
        // The service's parser reads literal line ends as LF: they arrive as sent only as references.
        {"CR LF and a lone CR arrive as sent", L"1\r\n2\r3\n", "1\r\n2\r3\n"},
        {"blanks only arrive as sent", L" \t ", " \t "},
        {"others kept", L"\u00fcber \u20ac \U0001F600 \u007F", "\u00fcber \u20ac \U0001F600 \u007F"},
    };
    lw::Connection& connection = Connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = connection.Create<lw::FreshbooksTimeEntry>();
        entry->SetProjectId(W(project));
        entry->SetTaskId(W(task));
        entry->SetNotes(c.notes);
        entry->Save();
        // The stored entry is found by the id that the save put into the object.
        const auto stored = service_.Get(kAccount, FbKind::TimeEntry, U(entry->GetTimeEntryId()));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->at("notes"), c.stored);
    }

    // The same holds for every text of a request: a project's name and a list filter.
    auto renamed = connection.Create<lw::FreshbooksProject>();
    renamed->SetProjectId(W(project));
    // A control character in a project name becomes a space too.
    renamed->SetName(L"Web\x02site");
    renamed->Save();
    EXPECT_EQ(service_.Get(kAccount, FbKind::Project, project)->at("name"), "Web site");
    auto entries = connection.Create<lw::FreshbooksTimeEntries>();
    lw::FreshbooksParams filter;
    filter.SetProjectId(W(project) + L"\x03");
    // The filter ends in a control character. The load must still throw nothing, which an empty
    // message shows.
    EXPECT_EQ(MessageOf([&] { entries->Load(&filter); }), L"");
}

TEST_F(TallyportContract, ReadsEachValueWholeInTheEncodingTheAnswerDeclares) {
    const std::string clientId = service_.Add(kAccount, FbKind::Client, {{"organization", "M\u00fcller"},
                                                                         {"first_name", "Zo\u00eb"}});
    // Builds a whole client.get answer around the client's id, with the given declaration and
    // child elements.
    const auto answer = [&](const std::string& declaration, const std::string& client) {
        return declaration + "<response status=\"ok\"><client><client_id>" + clientId + "</client_id>" + client +
               "</client></response>";
    };
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // ServiceFails("none") aims a fault at a method no request uses, so the answer comes as
    // stored. A value split by a comment or a CDATA section is joined into one text, with the
    // CDATA content taken literally. Blanks are kept untrimmed. A missing declaration is read as
    // UTF-8, and an unknown encoding fails with its name in lower case.
    const struct {
        const char* name;
        FbFault fault;
        std::wstring organization;
        std::wstring firstName;
        std::wstring message;
    } cases[] = {
        {"as stored", FbFault::ServiceFails("none"), L"M\u00fcller", L"Zo\u00eb", L""},
        {"a Latin-1 answer", FbFault::InLatin1("client.get"), L"M\u00fcller", L"Zo\u00eb", L""},
        {"split by a comment and a CDATA section",
         FbFault::AnswersWith("client.get", answer(utf8, "<organization>M\u00fcl<!-- x -->ler <![CDATA[& <Sons>]]> AG"
                                                         "</organization><first_name><!-- -->Ann</first_name>")),
         L"M\u00fcller & <Sons> AG", L"Ann", L""},
        {"blanks only", FbFault::AnswersWith("client.get", answer(utf8, "<organization>   </organization>"
                                                                        "<first_name>\t</first_name>")),
         L"   ", L"\t", L""},
        {"Latin-1 with a split",
         FbFault::AnswersWith("client.get", answer("<?xml version='1.0' encoding='iso-8859-1'?>",
                                                   "<organization>M\xFC<![CDATA[ll]]>er</organization>")),
         L"M\u00fcller", L"", L""},
        {"no declaration", FbFault::AnswersWith("client.get", answer("", "<organization>\u00c5s</organization>")),
         L"\u00c5s", L"", L""},
        {"an encoding the connector cannot read",
         FbFault::AnswersWith("client.get", answer("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", "")), L"",
         L"", L"encoding that the connection cannot read (shift_jis)"},
    };
    lw::Connection& connection = Connect();
    lw::FreshbooksParams byId;
    byId.SetClientId(W(clientId));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.ClearFaults();
        service_.InjectFault(c.fault);
        auto client = connection.Create<lw::FreshbooksClient>();
        const std::wstring message = MessageOf([&] { client->Load(&byId); });
        // A case that expects a message only checks that message and skips the value checks.
        if (!c.message.empty()) {
            ExpectMessage(message, c.message);
            continue;
        }
        EXPECT_EQ(message, L"");
        EXPECT_EQ(client->GetOrganization(), c.organization);
        EXPECT_EQ(client->GetFirstName(), c.firstName);
    }
}

TEST_F(TallyportContract, StopsReadingAListThatTheServiceDoesNotPage) {
    for (int i = 1; i <= 60; ++i)
        AddClient("Client " + std::to_string(i));
    const long long twoBillion = 2000000000;
    // 60 clients at 10 per page take six client.list requests. A service that ignores the page
    // element, or repeats page 1, is caught at the second request. A claimed count of two billion
    // pages does not make the connector follow it: with a total it stops after six requests, and
    // without one it asks a seventh page before stopping.
    const struct {
        const char* name;
        FbFault fault;
        std::size_t requests;
        std::wstring message;  // empty: the list loads whole
    } cases[] = {
        {"pages as asked", FbFault::ServiceFails("none"), 6, L""},
        {"ignores the page element", FbFault::IgnoresPage("client.list"), 2, L"page 2 was asked, page 1 came back"},
        {"repeats the first page as every page", FbFault::RepeatsFirstPage("client.list"), 2,
         L"page 2 repeats page 1"},
        {"claims two billion pages with its total", FbFault::ClaimsPageCount("client.list", twoBillion, false), 6, L""},
        {"claims two billion pages without a total", FbFault::ClaimsPageCount("client.list", twoBillion, true), 7,
         L""},
    };
    lw::Connection& connection = Connect();
    lw::FreshbooksParams pagesOfTen;
    pagesOfTen.perPage = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.ClearFaults();
        service_.InjectFault(c.fault);
        service_.ClearRequests();
        auto clients = connection.Create<lw::FreshbooksClients>();
        const std::wstring message = MessageOf([&] { clients->Load(&pagesOfTen); });
        EXPECT_EQ(service_.Requests("client.list").size(), c.requests);
        if (c.message.empty()) {
            EXPECT_EQ(message, L"");
            ASSERT_EQ(clients->GetCount(), 60);
            EXPECT_EQ(clients->GetOrganization(59), L"Client 60");
        } else {
            ExpectMessage(message, L"FreshBooks did not page the list of clients as asked");
            ExpectMessage(message, c.message);
            // The list read that was refused leaves the new object with no clients at all, not a
            // partial list.
            EXPECT_EQ(clients->GetCount(), 0);
        }
    }
}

// What a stream costs the network: a 300-item list read whole, then 50 items loaded by id.
TEST_F(TallyportContract, AStreamKeepsItsConnectionAliveAndOpensItAgainWhenTheServiceClosesIt) {
    std::vector<std::string> ids;
    for (int i = 1; i <= 300; ++i)
        ids.push_back(AddClient("Client " + std::to_string(i) + " \u00e4"));
    using Close = testsupport::FbNetwork::Close;
    // A connections value of 0 means one connection per request: when the service closes or drops
    // each connection after its answer, every request must open a new one. Otherwise the whole run
    // uses a single connection.
    const struct {
        const char* name;
        Close close;
        bool compress;
        std::size_t connections;  // 0: one per request
    } cases[] = {
        {"kept alive", Close::Never, false, 1},
        {"kept alive, compressed", Close::Never, true, 1},
        {"closed after each answer", Close::AfterEachAnswer, false, 0},
        {"dropped after each answer without notice", Close::SilentlyAfterEachAnswer, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FbNetwork network;
        network.close = c.close;
        // compress makes the service answer with gzip. Every request must offer gzip in both
        // settings, as the final loop checks.
        network.compress = c.compress;
        service_.SetNetwork(network);
        service_.ClearRequests();
        const std::size_t before = service_.ConnectionsAccepted();

        lw::Connection& connection = Connect();
        auto clients = connection.Create<lw::FreshbooksClients>();
        lw::FreshbooksParams defaults;
        ASSERT_EQ(U(MessageOf([&] { clients->Load(&defaults); })), "");
        ASSERT_EQ(clients->GetCount(), 300);
        EXPECT_EQ(clients->GetOrganization(299), L"Client 300 \u00e4");
        auto client = connection.Create<lw::FreshbooksClient>();
        for (int i = 0; i < 50; ++i) {
            lw::FreshbooksParams byId;
            // Loads every sixth client. i = 49, for example, takes ids[294], the client named
            // "Client 295 ä".
            byId.SetClientId(W(ids[static_cast<std::size_t>(i * 6)]));
            ASSERT_EQ(U(MessageOf([&] { client->Load(&byId); })), "");
            ASSERT_EQ(client->GetOrganization(), L"Client " + std::to_wstring(i * 6 + 1) + L" \u00e4");
        }

        const auto requests = service_.Requests();
        ASSERT_EQ(requests.size(), 1u + 3u + 50u);  // the access check, three pages, the loads
        const std::size_t opened = service_.ConnectionsAccepted() - before;
        // When connections are closed, the number opened equals the number of requests, 54, so no
        // request reached the service twice.
        EXPECT_EQ(opened, c.connections ? c.connections : requests.size());
        for (const auto& request : requests)
            EXPECT_NE(request.acceptEncoding.find("gzip"), std::string::npos) << request.acceptEncoding;
        connection_.reset();
    }
}

TEST_F(TallyportContract, TwoThreadsAtOnceUseAtMostTwoConnections) {
    std::vector<std::string> ids;
    for (int i = 1; i <= 300; ++i)
        ids.push_back(AddClient("Client " + std::to_string(i)));
    testsupport::FbNetwork network;
    network.perRequest = std::chrono::milliseconds(2);  // lets the two threads overlap
    service_.SetNetwork(network);
    const std::size_t before = service_.ConnectionsAccepted();
    lw::Connection& connection = Connect();

    std::vector<std::wstring> failures[2];
    // Each thread reads the whole list and then 50 clients of its own range: slot 0 takes ids 0 to
    // 49, slot 1 takes ids 100 to 149.
    const auto work = [&](int slot) {
        try {
            auto clients = connection.Create<lw::FreshbooksClients>();
            lw::FreshbooksParams defaults;
            clients->Load(&defaults);
            if (clients->GetCount() != 300)
                failures[slot].push_back(L"the list is not whole");
            auto client = connection.Create<lw::FreshbooksClient>();
            for (int i = 0; i < 50; ++i) {
                lw::FreshbooksParams byId;
                byId.SetClientId(W(ids[static_cast<std::size_t>(i + slot * 100)]));
                client->Load(&byId);
                if (client->GetOrganization() != L"Client " + std::to_wstring(i + slot * 100 + 1))
                    failures[slot].push_back(L"wrong client " + client->GetOrganization());
            }
        } catch (const std::wstring& message) {
            failures[slot].push_back(message);
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_TRUE(failures[0].empty()) << U(failures[0].empty() ? L"" : failures[0].front());
    EXPECT_TRUE(failures[1].empty()) << U(failures[1].empty() ? L"" : failures[1].front());
    // One access check, then per thread three list pages and 50 loads: 1 + 2 * 53 = 107 requests.
    EXPECT_EQ(service_.Requests().size(), 1u + 2u * (3u + 50u));
    // The two threads may each need a connection at once, but together they never open more than
    // two.
    EXPECT_LE(service_.ConnectionsAccepted() - before, 2u);
}

// A request or its answer goes astray. A write is never sent twice, and a write whose answer
// never came fails as "may have reached FreshBooks", apart from one the service refused; a
// read whose answer was lost is sent once more. Every write goes on a kept-alive connection
// that an earlier request opened, where a re-send on a new connection would be tempting.
TEST_F(TallyportContract, NeverSendsAWriteTwiceAndTellsALostAnswerFromARefusal) {
    const std::string project = service_.Add(kAccount, FbKind::Project, {{"name", "Website"}});
    const std::string task = service_.Add(kAccount, FbKind::Task, {{"name", "Design"}});
    enum class Action { Create, Update, Delete, Read };
    enum class Outcome { Done, Refused, Unknown };
    const auto late = FbFault::StoresThenAnswersLate;
    // 1500 ms is past the fixture's 1000 ms time-out, so a late answer comes after the connector
    // has given up.
    const std::chrono::milliseconds pastTimeout(1500);
    // An unreadable answer, or one without the new id, counts as unknown, because the service may
    // have stored the entry. An HTTP 500 or a fail answer is a refusal that applied nothing. A
    // lost read is sent a second time and succeeds, but a read answered after the time-out is not
    // repeated and fails as a refusal.
    const struct {
        const char* name;
        Action action;
        FbFault fault;
        std::size_t sent;  // requests of the action's method that reach the service
        Outcome outcome;
        bool applied;      // the service holds the write afterwards
    } cases[] = {
        {"create stored, connection dropped", Action::Create, FbFault::StoresThenHangsUp("time_entry.create"), 1,
         Outcome::Unknown, true},
        {"update stored, connection dropped", Action::Update, FbFault::StoresThenHangsUp("time_entry.update"), 1,
         Outcome::Unknown, true},
        {"delete done, connection dropped", Action::Delete, FbFault::StoresThenHangsUp("time_entry.delete"), 1,
         Outcome::Unknown, true},
        {"create stored, answered after the time-out", Action::Create, late("time_entry.create", pastTimeout), 1,
         Outcome::Unknown, true},
        {"update stored, answered after the time-out", Action::Update, late("time_entry.update", pastTimeout), 1,
         Outcome::Unknown, true},
        {"create dropped unanswered", Action::Create, FbFault::HangsUp("time_entry.create"), 1, Outcome::Unknown,
         false},
        {"create answered with no XML", Action::Create, FbFault::Garbled("time_entry.create"), 1, Outcome::Unknown,
         false},
        {"create answered without its id", Action::Create,
         FbFault::AnswersWith("time_entry.create", "<?xml version=\"1.0\"?><response status=\"ok\"/>"), 1,
         Outcome::Unknown, false},
        {"create HTTP 500", Action::Create, FbFault::HttpFails("time_entry.create", 500), 1, Outcome::Refused, false},
        {"update HTTP 500", Action::Update, FbFault::HttpFails("time_entry.update", 500), 1, Outcome::Refused, false},
        {"create fail answer", Action::Create, FbFault::ServiceFails("time_entry.create"), 1, Outcome::Refused,
         false},
        {"delete fail answer", Action::Delete, FbFault::ServiceFails("time_entry.delete"), 1, Outcome::Refused,
         false},
        {"read answered, connection dropped", Action::Read, FbFault::StoresThenHangsUp("project.get"), 2,
         Outcome::Done, false},
        {"read dropped unanswered", Action::Read, FbFault::HangsUp("project.get"), 2, Outcome::Done, false},
        {"read answered after the time-out", Action::Read, late("project.get", pastTimeout), 1, Outcome::Refused,
         false},
    };
    const std::map<Action, std::string> methods = {{Action::Create, "time_entry.create"},
                                                   {Action::Update, "time_entry.update"},
                                                   {Action::Delete, "time_entry.delete"},
                                                   {Action::Read, "project.get"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds its own entry of 1 hour, which updates and deletes aim at and which the
        // checks read back.
        const std::string existing =
            service_.Add(kAccount, FbKind::TimeEntry, {{"project_id", project}, {"task_id", task}, {"hours", "1"}});
        const std::size_t entriesBefore = service_.List(kAccount, FbKind::TimeEntry).size();
        lw::Connection& connection = Connect();  // its access check leaves a kept-alive connection
        // Cleared after the access check, so only the action's requests are counted.
        service_.ClearRequests();
        service_.InjectFault(c.fault);

        auto entry = connection.Create<lw::FreshbooksTimeEntry>();
        entry->SetProjectId(W(project));
        entry->SetTaskId(W(task));
        // 2.5 hours marks an applied update, against the stored 1.
        entry->SetHours(L"2.5");
        if (c.action == Action::Update || c.action == Action::Delete)
            entry->SetTimeEntryId(W(existing));
        const std::wstring message = MessageOf([&] {
            lw::FreshbooksParams byId;
            byId.SetProjectId(W(project));
            switch (c.action) {
            case Action::Create:
            case Action::Update: entry->Save(); break;
            case Action::Delete: entry->Delete(); break;
            // A read goes through a new project object loaded by id.
            case Action::Read: connection.Create<lw::FreshbooksProject>()->Load(&byId); break;
            }
        });

        EXPECT_EQ(service_.RequestCount(methods.at(c.action)), c.sent);
        EXPECT_EQ(service_.Requests().size(), c.sent) << "no other request goes out";
        switch (c.outcome) {
        case Outcome::Done: EXPECT_EQ(U(message), ""); break;
        case Outcome::Refused:
            EXPECT_NE(U(message), "");
            EXPECT_FALSE(connector_exports::IsOutcomeUnknown(message)) << U(message);
            break;
        case Outcome::Unknown:
            EXPECT_TRUE(connector_exports::IsOutcomeUnknown(message)) << U(message);
            break;
        }
        const auto entries = service_.List(kAccount, FbKind::TimeEntry);
        const auto stored = service_.Get(kAccount, FbKind::TimeEntry, existing);
        switch (c.action) {
        case Action::Create:
            EXPECT_EQ(entries.size(), entriesBefore + (c.applied ? 1 : 0));
            // Nothing came back to say under which id the entry is stored.
            if (c.outcome != Outcome::Done) {
                EXPECT_TRUE(entry->GetTimeEntryId().empty());
            }
            break;
        case Action::Update:
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->at("hours"), c.applied ? "2.5" : "1");
            break;
        case Action::Delete: EXPECT_EQ(stored.has_value(), !c.applied); break;
        case Action::Read: EXPECT_EQ(entries.size(), entriesBefore); break;
        }
        // The fault is cleared so that it cannot meet the next case's access check.
        service_.ClearFaults();
        connection_.reset();
    }
}

// A fault can be aimed at one request by its number, whatever its method.
TEST_F(TallyportContract, AFaultOnOneRequestNumberMeetsThatRequestOnly) {
    const std::string project = service_.Add(kAccount, FbKind::Project, {{"name", "Website"}});
    lw::Connection& connection = Connect();
    // RequestsReceived counts every request so far, so + 2 aims the fault at the second request
    // from now, which is the second load.
    service_.InjectFault(FbFault::HttpFails("", 503).OnRequest(service_.RequestsReceived() + 2));
    auto loaded = connection.Create<lw::FreshbooksProject>();
    lw::FreshbooksParams byId;
    byId.SetProjectId(W(project));
    std::vector<std::string> messages;
    for (int i = 0; i < 3; ++i)
        messages.push_back(U(MessageOf([&] { loaded->Load(&byId); })));
    EXPECT_EQ(messages, (std::vector<std::string>{"", "FreshBooks answered with the HTTP status 503.", ""}));
    // Three project.get requests in all: the failed load was not sent again, and the load after it
    // went through.
    EXPECT_EQ(service_.RequestCount("project.get"), 3u);
}

}  // namespace
