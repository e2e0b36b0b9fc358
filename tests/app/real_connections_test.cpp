// Connections of the local-store kinds and the list cache on the real libstowkeeper.so and
// libtallyport.so: the local FreshBooks service on loopback and a database file of each test's
// own in a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/file_log.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "own_store_database.h"
#include "real_store_fixture.h"
#include "ledgerweave/data_stream.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/oledate.h"
#include "platform/qt/registry.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "store/api/stowkeeper_exports.h"
#include "testsupport/fb_service.h"
#include "testsupport/temp_dir.h"

namespace {

namespace lw = quillmere::ledgerWeave;
using testsupport::FbKind;

// The fixture registers this account and token with the service, and the connections below are
// opened with them; later lookups change their case to show that matching ignores case.
const std::wstring kAccount = L"acme";
const std::wstring kToken = L"tok-acme-1234";
// The cache's clock is an OLE date, where 1.0 is one day, so one minute is 1/1440 and five minutes
// is 5 * kMinute.
constexpr double kMinute = 1.0 / 1440.0;

class RealConnectionsTest : public apptest::OwnStoreFixture {
protected:
    RealConnectionsTest() : OwnStoreFixture("app-real-store") {}

    // The base SetUp must finish first, because it provides database_ and store. The test stops
    // here if no stream could be held for kAccount and kToken, since every connection below uses
    // that pair.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnStoreFixture::SetUp());
        ASSERT_NE(database_.HoldRegisteredStream(store, kAccount, kToken), nullptr);
    }

    // The loader is stopped in the destructor body, before any member is destroyed, because cache
    // refers to manager and reads now.
    ~RealConnectionsTest() override { cache.StopLoader(true); }

    // The value of a field of every item of a list loaded through the connection.
    template <class List>
    static std::vector<std::wstring> LoadColumn(const ConnectionEntry& entry, int field) {
        lw::FreshbooksParams params;
        auto list = entry->GetConnection()->Create<List>();
        try {
            list->Load(&params);
        } catch (const std::wstring& message) {
            ADD_FAILURE() << "load: " << platform::WideToUtf8(message);
            throw;
        }
        std::vector<std::wstring> values;
        for (int i = 0; i < list->GetReadData()->GetCount(1); ++i)
            values.push_back(list->GetReadData()->GetValue(field, i));
        return values;
    }

    // One loader pass; the tests read the cache's lists, stamps and status right after this
    // returns.
    void RunLoader() {
        cache.StartLoader();
        cache.StopLoader(true);
    }

    // Starts at 2024-03-05 09:04:02. It is atomic because the test moves it forward while the
    // cache reads it through its clock lambda. Six minutes later it reads 09:10:02, the stamp
    // expected further down.
    std::atomic<double> now{platform::OleDateFromCalendar({2024, 3, 5, 9, 4, 2})};
    // Declared after now, so the clock it captures is already initialised when the cache is built.
    FreshbooksDataCache cache{manager, [this] { return now.load(); }};
};

TEST_F(RealConnectionsTest, LocalStoreKindsPairTheServiceAndTheStoreAndAreFoundIgnoringCase) {
    const std::string serviceId = service.Add("acme", FbKind::Client, {{"organization", "From The Service"}});
    // Of the three kinds, only the local store's connection carries a cache.
    const struct {
        int kind;
        bool cached;
    } kinds[] = {{PROVIDER_FRESHBOOKS_DOWNLOAD, false}, {PROVIDER_FRESHBOOKS_UPLOAD, false}, {PROVIDER_LOCAL_STORE, true}};
    int id = 0;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const ConnectionEntry entry = manager.GetConnection(k.kind, kAccount, kToken);  // opened on demand
        ASSERT_TRUE(entry);
        // Each newly opened connection gets a larger id than the one before, whatever its kind.
        EXPECT_GT(entry->GetId(), id);
        id = entry->GetId();
        EXPECT_NE(entry->GetConnection()->GetReadStream(), entry->GetConnection()->GetWriteStream());
        EXPECT_EQ(entry->GetCache() != nullptr, k.cached);
        // Differently cased account and token give back the very same entry, not a second
        // connection.
        EXPECT_EQ(manager.GetConnection(k.kind, L"ACME", L"Tok-Acme-1234"), entry);
        try {
            // Connecting again with only the case changed counts as the same connection and throws
            // the already-connected text.
            manager.Connect(k.kind, L"Acme", L"TOK-ACME-1234", L"");
            ADD_FAILURE() << "connected twice";
        } catch (const std::wstring& message) {
            EXPECT_EQ(message, GetAlreadyConnectedText());
        }
    }
    const ConnectionEntry download = manager.GetConnection(PROVIDER_FRESHBOOKS_DOWNLOAD, kAccount, kToken);
    const ConnectionEntry upload = manager.GetConnection(PROVIDER_FRESHBOOKS_UPLOAD, kAccount, kToken);
    const ConnectionEntry local = manager.GetConnection(PROVIDER_LOCAL_STORE, kAccount, kToken);
    const std::wstring wideId = platform::Utf8ToWide(serviceId);
    // Counted after all three connections are open, so the checks below see only the requests made
    // by loads and saves.
    const std::size_t opened = service.Requests().size();

    // A download reads the service and saves into the store.
    EXPECT_EQ(LoadColumn<lw::FreshbooksClients>(download, 1), std::vector<std::wstring>{wideId});
    EXPECT_EQ(service.Requests("client.list").size(), 1u);
    SaveObject(download, lw::kFreshbooksClient, {{1, wideId}, {4, L"From The Service"}});
    // The single new request is the load's client.list; saving on the download connection went to
    // the store, not to the service.
    EXPECT_EQ(service.Requests().size(), opened + 1);
    EXPECT_EQ(LoadColumn<lw::FreshbooksClients>(local, 1), std::vector<std::wstring>{wideId});

    // An upload reads the store and saves to the service.
    SaveObject(local, lw::kFreshbooksClient, {{1, L"local-1"}, {4, L"Only Here"}});
    // The upload connection reads the store, so it sees the client saved from the service and the
    // one saved locally, with no new service request.
    EXPECT_EQ(LoadColumn<lw::FreshbooksClients>(upload, 1), (std::vector<std::wstring>{wideId, L"local-1"}));
    EXPECT_EQ(service.Requests().size(), opened + 1);
    SaveObject(upload, lw::kFreshbooksProject, {{2, L"Sent Up"}});
    // Saving on the upload connection creates the project at the service.
    EXPECT_EQ(service.List("acme", FbKind::Project).size(), 1u);
    EXPECT_TRUE(LoadColumn<lw::FreshbooksProjects>(local, 1).empty());  // not into the store

    // After this no kind lists a connection, but the entries held in this test still work, as the
    // next load shows.
    manager.DisconnectAll();
    for (const auto& k : kinds)
        EXPECT_TRUE(manager.ListConnections(k.kind).empty());
    // Still held here, the connections stay whole until they are let go.
    EXPECT_EQ(LoadColumn<lw::FreshbooksClients>(local, 1).size(), 2u);
    const_cast<ConnectionEntry&>(download).reset();
    const_cast<ConnectionEntry&>(upload).reset();
    const_cast<ConnectionEntry&>(local).reset();
    // Ids are never reused.
    EXPECT_EQ(manager.GetConnection(PROVIDER_LOCAL_STORE, kAccount, kToken)->GetId(), id + 1);
    // No message box was shown during the whole test.
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(RealConnectionsTest, OfflineTheCacheFillsFromTheStoresConnectionAndKeepsItsListsOnFailure) {
    // The store holds what a download left in it.
    std::size_t requests = 0;
    {
        // This scope releases the download entry before the cache runs, so the local-store
        // connection seen later is the one opened for the offline account.
        const ConnectionEntry download = manager.GetConnection(PROVIDER_FRESHBOOKS_DOWNLOAD, kAccount, kToken);
        SaveObject(download, lw::kFreshbooksClient, {{1, L"c1"}, {4, L"Org One"}});
        SaveObject(download, lw::kFreshbooksTask, {{1, L"t1"}, {2, L"Design"}, {5, L"Pixels"}});
        SaveObject(download, lw::kFreshbooksTask, {{1, L"t2"}, {2, L"Elsewhere"}});
        // The project links task t1 and client c1; t2 is linked to no project, so it stays out of
        // the project's task list.
        SaveObject(download, lw::kFreshbooksProject,
             {{1, L"p1"}, {2, L"Site"}, {3, L"New site"}, {6, L"c1"}, {8, L"1"}, {7, L"t1"}, {9, L"tasks_modified"}});
        requests = service.Requests().size();
    }
    // The offline account must be set along with the offline flag so the loader knows whose local
    // store to open.
    store.SetHourGlintOfflineAccount(kAccount, kToken);
    store.SetHourGlintOffline(true);

    RunLoader();
    EXPECT_EQ(cache.GetStatusText(), L"Projects loaded.");
    const auto locals = manager.ListConnections(PROVIDER_LOCAL_STORE);  // opened for the offline account
    ASSERT_EQ(locals.size(), 1u);
    // The local connection's cache belongs to the token, not to the account name.
    EXPECT_EQ(locals.front()->GetCache()->user, kToken);
    const CachedClients clients = cache.GetClients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients.at(L"c1").displayName, L"Org One");
    const CachedProjects projects = cache.GetProjects();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects.at(L"p1").name, L"Site");
    EXPECT_EQ(projects.at(L"p1").description, L"New site");
    EXPECT_EQ(projects.at(L"p1").clientId, L"c1");
    const CachedTasks tasks = cache.GetProjectTasks(L"p1");
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.at(L"t1").name, L"Design");
    EXPECT_EQ(tasks.at(L"t1").description, L"Pixels");
    EXPECT_EQ(service.Requests().size(), requests);  // offline: nothing goes to the service

    // Fresh for five minutes by the cache's clock.
    SaveObject(locals.front(), lw::kFreshbooksClient, {{1, L"c2"}, {4, L"Org Two"}});
    // Five minutes after the last load the lists are still fresh, so c2 is not yet read; one more
    // minute, six in all, makes the pass reload them.
    now = now + 5 * kMinute;
    RunLoader();
    EXPECT_EQ(cache.GetClients().size(), 1u);
    now = now + kMinute;
    RunLoader();
    EXPECT_EQ(cache.GetClients().size(), 2u);
    // The stamp is the clock's time at the reload: 09:04:02 plus six minutes gives 09:10:02, with
    // '-' between the time parts.
    EXPECT_EQ(cache.GetClientsStamp(), L"2024-03-05 09-10-02");

    // The store loses its database: the lists stay as they were and the status tells why.
    ASSERT_TRUE(database_.LoseDatabase());
    // Only one minute has passed, which is within the five fresh minutes, so Invalidate is what
    // makes this pass load at all.
    cache.Invalidate();
    now = now + kMinute;
    RunLoader();
    const std::wstring status = cache.GetStatusText();
    EXPECT_FALSE(status.empty());
    EXPECT_NE(status, L"Projects loaded.");
    EXPECT_EQ(cache.GetClients().size(), 2u);
    EXPECT_EQ(cache.GetProjects().size(), 1u);
    EXPECT_EQ(cache.GetClientsStamp(), L"2024-03-05 09-10-02");
    EXPECT_TRUE(boxes.Boxes().empty());
    // The start of the failure status is written to the failure log as well.
    EXPECT_NE(apptest::ReadFile(GetFailureLogPath()).find(platform::WideToUtf8(status.substr(0, 20))),
              std::string::npos);

    // With its database back the store's connection serves again.
    database_.GiveDatabaseBack();
    // No Invalidate and no clock step are needed here: the failed pass did not mark the lists
    // fresh, so this pass reloads them and stamps 09:11:02.
    RunLoader();
    EXPECT_EQ(cache.GetStatusText(), L"Projects loaded.");
    EXPECT_EQ(cache.GetClientsStamp(), L"2024-03-05 09-11-02");
}

}  // namespace
