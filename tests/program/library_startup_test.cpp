// Start-up on the real local store and connector, with the account dialogs scripted.
#include <gtest/gtest.h>

#include "app/account_dialogs.h"
#include "app/settings.h"
#include "program/library_startup.h"
#include "program/timer_windows.h"
#include "own_store_fixture.h"

namespace program {
namespace {

class LibraryStartupTest : public programtest::OwnStoreFixture {
protected:
    // Installs the scripted dialogs for this fixture's lifetime and removes them again so later
    // tests never reach them.
    LibraryStartupTest() { SetAccountDialogs(&dialogs); }
    ~LibraryStartupTest() override { SetAccountDialogs(nullptr); }
    bool Start() {
        // Built anew on each run. The first callback counts saves and returns false; the second
        // counts opens and returns true.
        LibraryStartupServices services(store, tallyport, manager, [this] { return ++saved, false; },
                                        [this] { return ++opened, true; });
        return RunStartup(services);
    }
    int saved = 0, opened = 0;
};

TEST_F(LibraryStartupTest, AFreshStoreRunsTheWizardAStoredLoginConnectsAndOfflineAsksNothing) {
    ASSERT_EQ(resident.Failure(), "");
    // A fresh store with no login runs the wizard once and never asks to connect.
    ASSERT_TRUE(Start());
    EXPECT_EQ(dialogs.wizardRuns, 1);
    EXPECT_EQ(dialogs.connectRuns, 0);
    EXPECT_EQ(opened, 1);

    ASSERT_NE(RememberAcme(), 0);
    SetTimerAutoLoginToFreshBooks(true);
    SetTimerAutoLoginAccountName(L"acme");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(manager.HasOnlineConnection());
    EXPECT_EQ(dialogs.wizardRuns, 1);
    EXPECT_EQ(dialogs.connectRuns, 0);

    manager.DisconnectAll();
    store.SetHourGlintOffline(true);
    ASSERT_TRUE(Start());
    EXPECT_FALSE(manager.HasOnlineConnection());
    // Offline, no dialog is asked beyond the first wizard run.
    EXPECT_EQ(dialogs.wizardRuns + dialogs.connectRuns, 1);
    // Three starts, and each saved and opened once.
    EXPECT_EQ(saved, 3);
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
}  // namespace program
