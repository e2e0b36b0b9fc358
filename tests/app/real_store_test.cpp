// The core on the real local store library: a database file in a temporary data folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "app/version.h"
#include "app_test_support.h"
#include "platform/paths.h"
#include "real_store_fixture.h"
#include "platform/qt/registry.h"
#include "testsupport/fb_service.h"

namespace {

namespace fs = std::filesystem;

// The folder of the built programs, where the binding probe is found.
const fs::path kBin = HG_TEST_BIN_DIR;

using RealStoreTest = apptest::RealStoreFixture;

TEST_F(RealStoreTest, TheStoreOpensTheDatabaseTheProgramsSettingsName) {
    // Every test first needs the resident store to have loaded without a failure message.
    ASSERT_EQ(resident.Failure(), "");
    const fs::path missing = apptest::ResidentStore::Folders().Root() / "no such folder" / "store.fdb";
    // Pointing DatabaseFile into a folder that does not exist makes the store's next call throw a
    // wide string.
    ASSERT_EQ(platform::WriteRegistryString(kSettingsKey, L"DatabaseFile", platform::PathText(missing)), platform::kRegistryOk);
    EXPECT_THROW(store.GetAccountId(L"freshbooks", L"acme"), std::wstring);
    platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey);
    // With the value removed, the store falls back to its default database.
    EXPECT_EQ(store.GetAccountId(L"freshbooks", L"acme"), 0);  // the default database, made when missing
}

TEST_F(RealStoreTest, AStoredLoginConnectsOnlineAndItsMapsGoBack) {
    ASSERT_EQ(resident.Failure(), "");
    // The program is introduced to the store before a login is remembered.
    store.InitProgram(L"hourGlint", GetProgramVersion(), false);
    const long login =
        store.RememberLogin(0, 0, L"freshbooks", L"acme", L"tok-acme-1234", L"", L"acme login", true, false, true);
    ASSERT_NE(login, 0);
    // The account lookup ignores the case of both the service name and the account name.
    EXPECT_NE(store.GetAccountId(L"FreshBooks", L"ACME"), 0);
    {
        StowkeeperMap accounts(store);
        store.GetAllAccounts(L"Freshbooks", &accounts);
        ASSERT_EQ(accounts.Get().size(), 1u);
        EXPECT_EQ(accounts.Get().begin()->second, L"acme");
    }

    // An unknown account name opens nothing; the same name with a different case does connect.
    manager.ConnectStoredLogin(L"nobody");
    EXPECT_FALSE(manager.HasOnlineConnection());
    manager.ConnectStoredLogin(L"Acme");
    ASSERT_TRUE(manager.HasOnlineConnection());
    const ConnectionEntry entry = manager.GetDataConnection(false);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetUser(), L"tok-acme-1234");
    // The first connection this manager opens gets id 1.
    EXPECT_EQ(entry->GetId(), 1);
    EXPECT_FALSE(service.Requests().empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(RealStoreProcessTest, TheProgramBindsTheRealStoreFromItsFolder) {
    apptest::UserFolders folders;
    const fs::path err = folders.Root() / "err";
    // Runs the probe as a separate process, capped at 60 seconds by timeout. Its error output goes
    // to a file that is printed when the exit status is not 0.
    const std::string command =
        "timeout 60 '" + (kBin / "hg_app_binding_probe").string() + "' stowkeeper >/dev/null 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << apptest::ReadFile(err);
}

}  // namespace
