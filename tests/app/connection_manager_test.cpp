/*
 * Tests ConnectionManager on ConnectionFixture: the real FreshBooks connector talks to the local
 * FreshBooks service, and the fake local store's probe counts streams. The tests cover how
 * connections are keyed and numbered, which kinds open on demand and which streams each pairs, and
 * that streams come back when a connect fails or an entry is released. They also cover how the
 * data connection follows offline mode, how stored logins connect, and when the dialogs are asked
 * to pick a connection. The last test checks that a connection held on another thread survives a
 * disconnect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/account_dialogs.h"
#include "app/connection_manager.h"
#include "app/file_log.h"
#include "app/library_binding.h"
#include "app_test_support.h"
#include "connection_fixture.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "testsupport/fb_service.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FbKind;
using ::testing::ElementsAre;

const fs::path kBin = HG_TEST_BIN_DIR;

using apptest::ScriptedDialogs;

class ConnectionManagerTest : public apptest::ConnectionFixture {
protected:
    // Streams still open in the fake store, computed as made minus released. Tests compare it with
    // the value taken at their start.
    int OpenStreams() const {
        const apptest::FakeState state = probe.State();
        return state.streamsMade - state.streamsReleased;
    }
};

TEST_F(ConnectionManagerTest, FreshBooksConnectionsAreKeyedIgnoringCaseAndGetRisingIds) {
    // Connected with lower-case names and looked up in upper case, so a match shows the key
    // ignores case.
    manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L"");
    const ConnectionEntry first = manager.GetConnection(PROVIDER_FRESHBOOKS, L"ACME", L"TOK-ACME-1234");
    ASSERT_TRUE(first);
    // The manager's first connection gets id 1.
    EXPECT_EQ(first->GetId(), 1);
    EXPECT_EQ(first->GetConnection()->GetProviderKind(), PROVIDER_FRESHBOOKS);
    ASSERT_NE(first->GetCache(), nullptr);
    EXPECT_EQ(first->GetCache()->user, L"tok-acme-1234");
    // One stream serves both sides.
    EXPECT_EQ(first->GetConnection()->GetReadStream(), first->GetConnection()->GetWriteStream());

    try {
        // Differs only in case, so it hits the same key and is refused with a thrown wide string.
        manager.Connect(PROVIDER_FRESHBOOKS, L"Acme", L"Tok-Acme-1234", L"");
        FAIL() << "connected twice";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"This Account Name and User is already connected.");
    }
    for (int kind : {0, 6}) {
        try {
            manager.Connect(kind, L"acme", L"other", L"");
            FAIL() << "kind " << kind;
        } catch (const std::wstring& message) {
            EXPECT_EQ(message, L"This Provider is not yet supported.");
        }
    }

    // A second disconnect of the same id gives false, and so does an unknown id.
    EXPECT_TRUE(manager.Disconnect(1));
    EXPECT_FALSE(manager.Disconnect(1));
    EXPECT_FALSE(manager.Disconnect(42));
    EXPECT_FALSE(manager.HasOnlineConnection());
    manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L"");
    // Ids are not reused: the reconnect gets 2 even though id 1 is gone.
    EXPECT_EQ(manager.GetConnection(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234")->GetId(), 2);
}

TEST_F(ConnectionManagerTest, ARefusedLoginRegistersNothing) {
    // Both attempts fail, and each throws a wide string.
    EXPECT_THROW(manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"wrong-token", L""), std::wstring);
    EXPECT_THROW(manager.Connect(PROVIDER_BLINKSALE, L"shop", L"user", L"secret"), std::wstring);
    EXPECT_FALSE(manager.HasOnlineConnection());
    EXPECT_TRUE(manager.ListConnections(PROVIDER_BLINKSALE).empty());
    // No key was taken: the right token connects.
    manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L"");
    // The id is still 1, so the refused attempts used up no id either.
    EXPECT_EQ(manager.ListConnections(PROVIDER_FRESHBOOKS).front()->GetId(), 1);
}

TEST_F(ConnectionManagerTest, KeysOrderByKindThenAccountThenUser) {
    // Account a has the token that sorts last and b the one that sorts first, so the listing shows
    // accounts are ordered before users.
    service.AddAccount("a", "zz-token-a");
    service.AddAccount("b", "aa-token-b");
    // b is connected before a, so the listing cannot simply follow insertion order.
    manager.Connect(PROVIDER_FRESHBOOKS, L"b", L"aa-token-b", L"");
    manager.Connect(PROVIDER_FRESHBOOKS, L"a", L"zz-token-a", L"");
    std::vector<std::wstring> accounts;
    for (const ConnectionEntry& entry : manager.ListConnections(PROVIDER_FRESHBOOKS))
        accounts.push_back(entry->GetAccount());
    EXPECT_THAT(accounts, ElementsAre(L"a", L"b"));
    EXPECT_TRUE(manager.GetConnection(PROVIDER_FRESHBOOKS, L"A", L"ZZ-TOKEN-A"));
    EXPECT_TRUE(manager.GetConnection(PROVIDER_FRESHBOOKS, L"b", L"AA-token-b"));

    // Two online connections: no data connection, and no dialog asks for one.
    EXPECT_EQ(manager.GetDataConnection(true), nullptr);
    EXPECT_EQ(manager.ChooseOnlineConnection(), nullptr);
    EXPECT_EQ(dialogs.connectRuns, 0);
    EXPECT_TRUE(dialogs.chooserFilters.empty());
}

TEST_F(ConnectionManagerTest, LocalStoreKindsPairTheRightStreamsAndReleaseEachOnce) {
    const int before = OpenStreams();
    for (int kind : {PROVIDER_FRESHBOOKS_DOWNLOAD, PROVIDER_FRESHBOOKS_UPLOAD, PROVIDER_LOCAL_STORE}) {
        SCOPED_TRACE(kind);
        // GetConnection opens these kinds itself when no entry exists yet.
        const ConnectionEntry entry = manager.GetConnection(kind, L"acme", L"tok-acme-1234");  // opened on demand
        ASSERT_TRUE(entry);
        const auto* connection = entry->GetConnection();
        EXPECT_NE(connection->GetReadStream(), connection->GetWriteStream());
        // Only the local-store kind carries a cache.
        EXPECT_EQ(entry->GetCache() != nullptr, kind == PROVIDER_LOCAL_STORE);
    }
    EXPECT_EQ(OpenStreams() - before, 4);  // one local stream for kinds 3 and 4, two for kind 5
    // The FreshBooks stream of kind 3 reads, the local one writes; kind 4 the other way round.
    const auto download = manager.GetConnection(PROVIDER_FRESHBOOKS_DOWNLOAD, L"acme", L"tok-acme-1234");
    quillmere::ledgerWeave::FreshbooksParams params;
    // The client is added at the service after the connection opened. A count of 1 therefore shows
    // the load read from the service through the download kind.
    service.Add("acme", FbKind::Client, {{"organization", "Read From Service"}});
    auto clients = download->GetConnection()->Create<quillmere::ledgerWeave::FreshbooksClients>();
    clients->Load(&params);
    EXPECT_EQ(clients->GetCount(), 1);
    clients.reset();

    // Kind 2 keys are never connected on demand.
    EXPECT_EQ(manager.GetConnection(PROVIDER_FRESHBOOKS, L"bravo", L"tok-bravo-5678"), nullptr);

    // DisconnectAll drops the manager's entries, but an entry a caller still holds keeps its
    // connection and streams.
    manager.DisconnectAll();
    EXPECT_FALSE(download->GetConnection() == nullptr);  // still held here, still whole
    // 4 streams were open before; 1 remains, the local stream of the download entry still held
    // here.
    EXPECT_EQ(OpenStreams() - before, 1);
    // Dropping this last holder releases that stream and brings the count back to its start.
    const_cast<ConnectionEntry&>(download).reset();
    EXPECT_EQ(OpenStreams(), before);
    EXPECT_TRUE(manager.ListConnections(PROVIDER_LOCAL_STORE).empty());
}

TEST_F(ConnectionManagerTest, WithoutItsSecondStreamAConnectionGivesTheFirstBack) {
    const int before = OpenStreams();
    // The second request fails, so the local-store connect gets its first stream and then none.
    probe.FailStreamRequest(2);
    try {
        manager.Connect(PROVIDER_LOCAL_STORE, L"acme", L"tok", L"");
        FAIL() << "connected without a stream";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, GetNoDataStreamText());
    }
    // The first stream was handed back, so the failed connect leaves no stream open.
    EXPECT_EQ(OpenStreams(), before);
    // The first request from now fails, so the download kind never gets its local stream.
    probe.FailStreamRequest(1);
    EXPECT_THROW(manager.Connect(PROVIDER_FRESHBOOKS_DOWNLOAD, L"acme", L"tok-acme-1234", L""), std::wstring);
    EXPECT_EQ(OpenStreams(), before);
    EXPECT_TRUE(manager.ListConnections(PROVIDER_LOCAL_STORE).empty());
    EXPECT_TRUE(manager.ListConnections(PROVIDER_FRESHBOOKS_DOWNLOAD).empty());
    // 0 turns the failing off.
    probe.FailStreamRequest(0);
    manager.Connect(PROVIDER_LOCAL_STORE, L"acme", L"tok", L"");
    EXPECT_EQ(manager.ListConnections(PROVIDER_LOCAL_STORE).size(), 1u);
}

TEST_F(ConnectionManagerTest, TheDataConnectionFollowsTheOfflineMode) {
    // Online, nothing open: only an asking caller gets the connect dialog.
    EXPECT_EQ(manager.GetDataConnection(false), nullptr);
    EXPECT_EQ(dialogs.connectRuns, 0);
    manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L"");
    dialogs.connectAnswer = manager.GetConnection(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234");
    // Disconnected again, so nothing is online and only the dialog can supply a connection.
    manager.Disconnect(1);
    // The dialog's answer is returned as the data connection, after exactly one run of the dialog.
    EXPECT_EQ(manager.GetDataConnection(true), dialogs.connectAnswer);
    EXPECT_EQ(dialogs.connectRuns, 1);
    dialogs.connectAnswer.reset();

    manager.Connect(PROVIDER_FRESHBOOKS, L"bravo", L"tok-bravo-5678", L"");
    EXPECT_TRUE(manager.HasDataConnection());
    EXPECT_EQ(manager.GetDataConnection(true)->GetAccount(), L"bravo");

    // Offline: the stored offline account's local connection is opened once and used.
    store.SetHourGlintOfflineAccount(L"acme", L"tok-acme-1234");
    // This call yields null. The checks below still find exactly one local-store entry, so the
    // repeated calls do not open a second one.
    EXPECT_EQ(manager.GetDataConnection(true), nullptr);
    EXPECT_TRUE(manager.HasDataConnection());
    EXPECT_TRUE(manager.HasDataConnection());
    ASSERT_EQ(manager.ListConnections(PROVIDER_LOCAL_STORE).size(), 1u);
    const ConnectionEntry local = manager.GetDataConnection(true);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->GetKind(), PROVIDER_LOCAL_STORE);
    EXPECT_EQ(local->GetCache()->account, L"acme");
    // Still 1: offline mode never ran the connect dialog.
    EXPECT_EQ(dialogs.connectRuns, 1);
}

TEST_F(ConnectionManagerTest, StoredLoginsConnectOnlineAndToTheLocalStore) {
    store.RememberLogin(0, 0, L"freshbooks", L"acme", L"tok-acme-1234", L"", L"acme", true, false, true);
    store.RememberLogin(0, 0, L"freshbooks", L"bravo", L"tok-bravo-5678", L"", L"bravo", true, false, false);

    // An unknown login name connects nothing.
    manager.ConnectStoredLogin(L"nobody");
    EXPECT_FALSE(manager.HasOnlineConnection());
    // The login name matches in a different case.
    manager.ConnectStoredLogin(L"ACME");
    ASSERT_TRUE(manager.HasOnlineConnection());
    EXPECT_EQ(manager.ListConnections(PROVIDER_FRESHBOOKS).front()->GetUser(), L"tok-acme-1234");

    // A login whose local connection is open already is passed over, not a stop.
    manager.Connect(PROVIDER_LOCAL_STORE, L"acme", L"tok-acme-1234", L"");
    // acme's local connection exists already, so only bravo's is opened, which makes two.
    manager.ConnectAllLocalLogins();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(manager.ListConnections(PROVIDER_LOCAL_STORE).size(), 2u);
    // Done once: a later call opens nothing again.
    manager.DisconnectAll();
    manager.ConnectAllLocalLogins();
    EXPECT_TRUE(manager.ListConnections(PROVIDER_LOCAL_STORE).empty());
}

TEST_F(ConnectionManagerTest, AFailedRunOfAllLocalLoginsIsReportedAndRunsAgain) {
    store.RememberLogin(0, 0, L"freshbooks", L"acme", L"tok-acme-1234", L"", L"acme", true, false, false);
    store.RememberLogin(0, 0, L"freshbooks", L"bravo", L"tok-bravo-5678", L"", L"bravo", true, false, false);
    probe.FailStreamRequest(3);  // the first stream of the second login
    // acme uses requests 1 and 2, so bravo's connect is the one that fails while acme stays
    // connected.
    manager.ConnectAllLocalLogins();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, GetNoDataStreamText());
    EXPECT_EQ(manager.ListConnections(PROVIDER_LOCAL_STORE).size(), 1u);
    const std::string log = apptest::ReadFile(GetFailureLogPath());
    // The log entry for this failure has no call name, only the argument 0, before the text.
    EXPECT_NE(log.find("[(0)]" + std::string("The data of this account could not be opened.")), std::string::npos);

    probe.FailStreamRequest(0);
    // This call ends with two local connections, so the run over all local logins happened again.
    // With two open the chooser is asked, and with no answer set it returns null.
    EXPECT_EQ(manager.ChooseConnection(PROVIDER_LOCAL_STORE), nullptr);  // two open: the chooser asks
    EXPECT_THAT(dialogs.chooserFilters, ElementsAre(PROVIDER_LOCAL_STORE));
    EXPECT_EQ(manager.ListConnections(PROVIDER_LOCAL_STORE).size(), 2u);
}

TEST_F(ConnectionManagerTest, TheChooserPicksAConnectionByKey) {
    // The chooser answers with a key that is not connected yet, and the manager opens it from that
    // key.
    dialogs.chooserAnswer = ConnectionKey{PROVIDER_FRESHBOOKS_DOWNLOAD, L"acme", L"tok-acme-1234"};
    const ConnectionEntry chosen = manager.ChooseOnlineConnection();  // none online: the chooser asks
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetKind(), PROVIDER_FRESHBOOKS_DOWNLOAD);
    // Filter 0 is passed when an online connection is being chosen.
    EXPECT_THAT(dialogs.chooserFilters, ElementsAre(0));
}

TEST_F(ConnectionManagerTest, AConnectionInUseOnAnotherThreadOutlivesItsDisconnect) {
    service.Add("acme", FbKind::Client, {{"organization", "Busy"}});
    manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L"");
    std::atomic<int> loads{0};
    std::atomic<bool> failed{false};
    // The loader keeps taking the data connection and loading through it while the main thread
    // disconnects. Each entry it holds must stay usable.
    std::thread loader([&] {
        while (loads < 20) {
            const ConnectionEntry entry = manager.GetDataConnection(false);
            // Null once the disconnect has happened, which ends the loop before 20 loads.
            if (!entry)
                break;
            try {
                quillmere::ledgerWeave::FreshbooksParams params;
                auto clients = entry->GetConnection()->Create<quillmere::ledgerWeave::FreshbooksClients>();
                clients->Load(&params);
                if (clients->GetCount() != 1)
                    failed = true;
            } catch (...) {
                failed = true;
            }
            ++loads;
        }
    });
    // Waits for a few loads, so the disconnect lands while the loader is busy.
    while (loads < 3)
        std::this_thread::yield();
    manager.DisconnectAll();
    loader.join();
    // No load failed or returned a wrong count, including one that ran across the disconnect.
    EXPECT_FALSE(failed);
    EXPECT_FALSE(manager.HasOnlineConnection());
}

}  // namespace
