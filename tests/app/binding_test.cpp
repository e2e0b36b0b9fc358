/*
 * Tests the bindings to the program's run-time libraries against test fakes and the real
 * connector. The tests check that the wrappers reach the library entries and carry values both
 * ways, and that filled containers are handed back to the library. They also check that a failing
 * call reports itself, where each library is looked up, and how a missing library or the teardown
 * ends the process. Most tests use a fixture whose StowkeeperDLL is bound to the fake store, and a
 * FakeProbe that reads the fake's counters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/file_log.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "platform/paths.h"
#include "platform/qt/registry.h"

namespace {

namespace fs = std::filesystem;

// HG_TEST_BIN_DIR comes from the build as the folder holding the test binaries and libraries.
const fs::path kBin = HG_TEST_BIN_DIR;

fs::path Fake(const char* name) { return apptest::FakeLibrary(name); }
using apptest::FakeProbe;

class BindingTest : public ::testing::Test {
protected:
    // Declared first, so the redirected folders exist before the store is built and still exist
    // when it is destroyed, because members are destroyed in reverse order.
    apptest::UserFolders folders;
    // Records any message box a wrapper shows, so a failure report can be checked without a
    // screen.
    apptest::BoxRecorder boxes;
    // Bound to the fake store's path; nothing is loaded until the first call.
    StowkeeperDLL store{Fake("stowkeeper")};
};

TEST_F(BindingTest, WrappersReachTheEntriesByOrdinal) {
    EXPECT_FALSE(store.IsLoaded());  // nothing loads before the first call
    store.InitProgram(L"hourGlint", L"2.1.0.15", true);
    ASSERT_TRUE(store.IsLoaded());
    FakeProbe probe("stowkeeper");
    // The expected text has the init arguments joined by spaces, with the bool written as 1, which
    // shows that all three reached the entry.
    EXPECT_STREQ(probe.State().initText, L"hourGlint 2.1.0.15 1");
    EXPECT_EQ(store.CheckDbVersion_HG(), 1);

    const long login = store.RememberLogin(0, 0, L"freshbooks", L"Acme", L"token-1", L"", L"acme login", true,
                                           false, true);
    EXPECT_NE(login, 0);
    // Looked up in a different case from the one it was remembered with, so the lookup must ignore
    // case.
    const long account = store.GetAccountId(L"freshbooks", L"ACME");
    EXPECT_NE(account, 0);
    std::wstring provider, name, user, password, loginName;
    bool storeUser = false, storePassword = true, autoLogin = false;
    // Each out value starts opposite to what is expected: storePassword starts true and must come
    // back false, storeUser starts false and must come back true. So a value the wrapper left
    // unwritten cannot pass.
    store.GetAccountLoginInfo(login, provider, name, user, password, loginName, storeUser, storePassword, autoLogin);
    EXPECT_EQ(provider, L"freshbooks");
    EXPECT_EQ(name, L"Acme");
    EXPECT_EQ(user, L"token-1");
    EXPECT_EQ(loginName, L"acme login");
    EXPECT_TRUE(storeUser);
    EXPECT_FALSE(storePassword);
    EXPECT_TRUE(autoLogin);

    // A non-ASCII character checks that wide text survives the round trip through the library.
    store.SetHourGlintOfflineAccount(L"Acme", L"token-\u00e9");
    EXPECT_TRUE(store.GetHourGlintOffline());
    EXPECT_EQ(store.GetHourGlintOfflineAccountName(), L"Acme");
    EXPECT_EQ(store.GetHourGlintOfflineAccountUser(), L"token-\u00e9");
    store.SetHourGlintOffline(false);
    EXPECT_FALSE(store.GetHourGlintOffline());
}

TEST_F(BindingTest, OutValuesComeBackWholeAndSignExtended) {
    long project = 0, task = 0, client = 0;
    double first = 0, start = 0, last = 0;
    int state = 1;
    std::wstring notes;
    // state starts at 1, so the expected -2 shows a negative value was sign-extended. The
    // 2000-character note shows long text comes back uncut.
    store.GetTimeCounter(7, project, task, client, notes, first, start, last, state);
    EXPECT_EQ(project, 8);
    EXPECT_EQ(client, 10);
    EXPECT_EQ(notes, std::wstring(2000, L'\u00e9'));
    EXPECT_EQ(last, 45000.75);
    EXPECT_EQ(state, -2);

    // An entry the library lacks (ordinal 38 here) is left alone without a message.
    store.UpdateTimeCounter(7, 1, 2, 3, L"n", 1.0, 2.0, 3.0, 1);
    // Filled beforehand to show that a missing entry leaves the out values untouched.
    std::wstring linkName = L"kept", link = L"kept too";
    store.GetGotoLinkInfo(1, linkName, link);
    EXPECT_EQ(linkName, L"kept");
    EXPECT_EQ(link, L"kept too");
    // A missing entry that returns a value gives 0.
    EXPECT_EQ(store.AddTimeCounter(1, 2, 3, 4, L"n", 1.0, 2.0, 3.0, 1), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BindingTest, FilledContainersGoBackToTheLibraryAlsoWhenLeftByAThrow) {
    FakeProbe probe("stowkeeper");
    store.RememberLogin(0, 0, L"freshbooks", L"B", L"t", L"", L"b", true, false, false);
    store.RememberLogin(0, 0, L"freshbooks", L"A", L"t", L"", L"a", true, false, false);
    // Read as a difference, so only the free caused by the block below is counted.
    const int before = probe.State().freeMapCalls;
    try {
        // The map's destructor hands the library's map back; the throw below checks that unwinding
        // also runs it.
        StowkeeperMap accounts(store);
        store.GetAllAccounts(L"Freshbooks", &accounts);
        ASSERT_EQ(accounts.Get().size(), 2u);
        // B was remembered before A, so B has the lower id and comes first.
        EXPECT_EQ(accounts.Get().begin()->second, L"B");  // in id order
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(probe.State().freeMapCalls, before + 1);
    {
        StowkeeperList timers(store);
        store.GetActiveTimeCounters(4, &timers);
        EXPECT_THAT(timers.Get(), ::testing::ElementsAre(43, 41));  // in the library's order
    }
    // Leaving the block hands the list back exactly once.
    EXPECT_EQ(probe.State().freeListCalls, 1);
}

TEST_F(BindingTest, NewSyncIdReportsItsOwnFailureAndGivesZero) {
    FakeProbe probe("stowkeeper");
    EXPECT_EQ(store.GetNewSyncID(true), 1);
    probe.FailSync(true);
    // While the fake fails, the wrapper gives 0 and also shows and logs the library's message
    // itself.
    EXPECT_EQ(store.GetNewSyncID(false), 0);
    probe.FailSync(false);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"The database is busy.");
    const std::string log = apptest::ReadFile(GetFailureLogPath());
    // The log tags the failed call with its name and argument, with the bool false written as 0.
    EXPECT_NE(log.find("[GetNewSyncID(0)]The database is busy."), std::string::npos) << log;
}

TEST(BindingPathTest, LibrariesComeFromTheProgramFolderAndBillportFromAnExistingInstallPath) {
    apptest::UserFolders folders;
    EXPECT_EQ(StowkeeperDLL().GetDllPath(), kBin / "libstowkeeper.so");
    EXPECT_EQ(TallyportDLL().GetDllPath(), kBin / "libtallyport.so");
    const struct {
        std::wstring installPath;
        fs::path expected;
    } cases[] = {
        {L"", kBin / "libbillport.so"},
        {platform::PathText(folders.Root()), folders.Root() / "libbillport.so"},
        {L"relative/folder", kBin / "libbillport.so"},
        {platform::PathText(folders.Root() / "missing"), kBin / "libbillport.so"},
    };
    for (const auto& c : cases) {
        // Each case stores InstallPath in the settings. Billport is expected from that folder only
        // when the path is absolute and the folder exists; otherwise it comes from the bin folder.
        platform::WriteRegistryString(kSettingsKey, L"InstallPath", c.installPath);
        EXPECT_EQ(BillportDLL().GetDllPath(), c.expected);
    }
}

class BindingDeathTest : public ::testing::Test {
protected:
    // The threadsafe style re-executes the test binary for each death test instead of forking the
    // current state, so each child starts from the beginning.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BindingDeathTest, AMissingLibraryEndsTheProgramWithCodeTwo) {
    const fs::path missing = kBin / "libhg_not_there.so";
    // The library is loaded at the first call, so InitProgram is what ends the child. Its standard
    // error must name the full missing path.
    EXPECT_EXIT(StowkeeperDLL(missing).InitProgram(L"hourGlint", L"1", false), ::testing::ExitedWithCode(2),
                "Required file " + missing.string() + " was not found!");
}

TEST_F(BindingDeathTest, TeardownReleasesAndUnloadsTallyportThenBillportThenStowkeeper) {
    // The child runs this test again from its start, so the log has a fixed place.
    const fs::path log = kBin / "binding_test_unload.log";
    // Removed first, so a log left by an earlier run cannot satisfy the check.
    fs::remove(log);
    // Holder().Set installs fake-backed instances as the singletons, so UnloadLibraries tears
    // those down. They are loaded in a different order from the expected teardown order.
    EXPECT_EXIT(
        {
            setenv("HG_TEST_UNLOAD_LOG", log.c_str(), 1);
            StowkeeperDLL::Holder().Set(new StowkeeperDLL(Fake("stowkeeper")));
            BillportDLL::Holder().Set(new BillportDLL(Fake("billport")));
            TallyportDLL::Holder().Set(new TallyportDLL(Fake("tallyport")));
            StowkeeperDLL::GetInstance().Load();
            TallyportDLL::GetInstance().Load();
            BillportDLL::GetInstance().Load();
            UnloadLibraries();
            // Nothing is loaded again afterwards.
            const bool reloaded = StowkeeperDLL::GetInstance().Load() != nullptr;
            std::_Exit(reloaded ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child pointed HG_TEST_UNLOAD_LOG at this file. The expected text requires each library's
    // release before its unload, with tallyport first and stowkeeper last.
    EXPECT_EQ(apptest::ReadFile(log),
              "tallyport release\ntallyport unloaded\n"
              "billport release\nbillport unloaded\n"
              "stowkeeper release\nstowkeeper unloaded\n");
}

// Runs the probe program from `folder` and gives its exit code; its standard error goes to `err`.
int RunProbe(const fs::path& folder, const char* library, const fs::path& err) {
    // timeout limits a hung probe to 60 seconds, and standard output is discarded. The paths are
    // wrapped in single quotes for the shell.
    const std::string command = "timeout 60 '" + (folder / "hg_app_binding_probe").string() + "' " + library + " >/dev/null 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    // A probe ended by a signal gives -1, which no exit code can match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BindingProcessTest, AProgramWithoutItsLibrariesEndsWithTheMessage) {
    testsupport::TempDir dir;
    // Only the probe is copied, so none of its libraries sit beside it and it must exit with code
    // 2.
    fs::copy_file(kBin / "hg_app_binding_probe", dir / "hg_app_binding_probe");
    for (const char* library : {"stowkeeper", "tallyport"}) {
        const fs::path err = dir / (std::string(library) + ".err");
        EXPECT_EQ(RunProbe(dir.path(), library, err), 2) << library;
        const std::string expected =
            "Required file " + (dir / ("lib" + std::string(library) + ".so")).string() + " was not found!";
        EXPECT_NE(apptest::ReadFile(err).find(expected), std::string::npos) << apptest::ReadFile(err);
    }
}

TEST(BindingProcessTest, TheProgramBindsTheRealConnectorFromItsFolder) {
    testsupport::TempDir dir;
    ASSERT_TRUE(fs::exists(kBin / "libtallyport.so"));
    // Runs from the bin folder, next to the real libtallyport.so. Exit code 0 means the binding
    // and its first call returned.
    EXPECT_EQ(RunProbe(kBin, "tallyport", dir / "err"), 0) << apptest::ReadFile(dir / "err");
}

}  // namespace
