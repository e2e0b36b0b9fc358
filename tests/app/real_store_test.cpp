// The core on the real local store library: a database file in a temporary data folder.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "app/version.h"
#include "app_test_support.h"
#include "platform/qt/registry.h"
#include "testsupport/fb_service.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBin = HG_TEST_BIN_DIR;

// The user folders of the whole test process: the store reads its settings through Qt, which
// finds the settings folder once per process.
apptest::UserFolders& ProcessFolders() {
    static apptest::UserFolders* folders = new apptest::UserFolders;
    return *folders;
}

class RealStoreTest : public ::testing::Test {
protected:
    RealStoreTest() {
        ProcessFolders();
        // The library stays loaded for the rest of the process, as its own tests keep it.
        resident_ = dlopen((kBin / "libstowkeeper.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        service.AddAccount("acme", "tok-acme-1234");
        setenv("HG_FRESHBOOKS_ENDPOINT", service.EndpointTemplate().c_str(), 1);
        setenv("HG_FRESHBOOKS_TIMEOUT_MS", "5000", 1);
    }
    ~RealStoreTest() override {
        if (resident_)
            dlclose(resident_);
    }

    apptest::BoxRecorder boxes;
    void* resident_ = nullptr;
    testsupport::FreshbooksService service;
    StowkeeperDLL store{kBin / "libstowkeeper.so"};
    TallyportDLL tallyport{kBin / "libtallyport.so"};
    BillportDLL billport{kBin / "libbillport.so"};
    apptest::ScriptedDialogs dialogs;
    ConnectionManager manager{&store, &tallyport, &billport, &dialogs};
};

TEST_F(RealStoreTest, TheStoreOpensTheDatabaseTheProgramsSettingsName) {
    ASSERT_NE(resident_, nullptr) << dlerror();
    const fs::path missing = ProcessFolders().Root() / "no such folder" / "store.fdb";
    ASSERT_EQ(platform::WriteRegistryString(kSettingsKey, L"DatabaseFile", missing.wstring()), platform::kRegistryOk);
    EXPECT_THROW(store.GetAccountId(L"freshbooks", L"acme"), std::wstring);
    platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey);
    EXPECT_EQ(store.GetAccountId(L"freshbooks", L"acme"), 0);  // the default database, made when missing
}

TEST_F(RealStoreTest, AStoredLoginConnectsOnlineAndItsMapsGoBack) {
    ASSERT_NE(resident_, nullptr) << dlerror();
    store.InitProgram(L"hourGlint", GetProgramVersion(), false);
    const long login =
        store.RememberLogin(0, 0, L"freshbooks", L"acme", L"tok-acme-1234", L"", L"acme login", true, false, true);
    ASSERT_NE(login, 0);
    EXPECT_NE(store.GetAccountId(L"FreshBooks", L"ACME"), 0);
    {
        StowkeeperMap accounts(store);
        store.GetAllAccounts(L"Freshbooks", &accounts);
        ASSERT_EQ(accounts.Get().size(), 1u);
        EXPECT_EQ(accounts.Get().begin()->second, L"acme");
    }

    manager.ConnectStoredLogin(L"nobody");
    EXPECT_FALSE(manager.HasOnlineConnection());
    manager.ConnectStoredLogin(L"Acme");
    ASSERT_TRUE(manager.HasOnlineConnection());
    const ConnectionEntry entry = manager.GetDataConnection(false);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetUser(), L"tok-acme-1234");
    EXPECT_EQ(entry->GetId(), 1);
    EXPECT_FALSE(service.Requests().empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(RealStoreProcessTest, TheProgramBindsTheRealStoreFromItsFolder) {
    apptest::UserFolders folders;
    const fs::path err = folders.Root() / "err";
    const std::string command =
        "timeout 60 '" + (kBin / "hg_app_binding_probe").string() + "' stowkeeper >/dev/null 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << apptest::ReadFile(err);
}

}  // namespace
