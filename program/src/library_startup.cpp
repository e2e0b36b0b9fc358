/*
 * Carries out the program's start-up steps on the store library, the connector library, the
 * connection manager and the account dialogs. Opening timers is left to the two callbacks passed
 * in. The database check and the connector's start both arm the exit guard, so from then on an
 * exit() elsewhere cannot tear down a library that is in use.
 */
#include "program/library_startup.h"

#include "app/account_dialogs.h"
#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app/store_prompt.h"
#include "platform/desktop/exit_guard.h"
#include "platform/desktop/termination_signals.h"

namespace program {

LibraryStartupServices::LibraryStartupServices(StowkeeperDLL& store, TallyportDLL& connector,
                                               ConnectionManager& manager, std::function<bool()> openSavedTimers,
                                               std::function<bool()> openNewTimer)
    : store_(store),
      connector_(connector),
      manager_(manager),
      openSaved_(std::move(openSavedTimers)),
      openNew_(std::move(openNewTimer)) {}

void LibraryStartupServices::InitStore(const std::wstring& appName, const std::wstring& version, bool useEmbedded) {
    store_.InitProgram(appName, version, useEmbedded);
    InstallStorePrompt(store_);
}

int LibraryStartupServices::CheckDatabase() {
    // However the check ends, the database client has just put its own handlers on the
    // termination signals, and its engine is loaded and in use: an exit() from elsewhere must not
    // run the engine's clean-up.
    struct AfterFirstUse {
        // The destructor runs whether CheckDbVersion_HG returns or throws.
        ~AfterFirstUse() {
            platform::TerminationSignals::Reclaim();
            platform::ExitGuard::Arm();
        }
    } after;
    return store_.CheckDbVersion_HG();
}

void LibraryStartupServices::InitConnector(const std::wstring& appName, const std::wstring& version) {
    connector_.InitProgram(appName, version);
    // The connector is loaded by now, so an exit() from elsewhere must not run its clean-up
    // either.
    platform::ExitGuard::Arm();
}

bool LibraryStartupServices::Offline() { return store_.GetHourGlintOffline(); }

bool LibraryStartupServices::HasStoredAccount() {
    StowkeeperMap accounts(store_);
    store_.GetAllAccounts(L"freshbooks", &accounts);
    // Any stored FreshBooks account counts, whatever its number.
    return !accounts.Get().empty();
}

// With a null parent, the wizard has no owner window.
void LibraryStartupServices::RunSetupWizard() { GetAccountDialogs().RunSetupAccountWizard(nullptr); }

void LibraryStartupServices::ConnectStoredLogin(const std::wstring& accountName) {
    manager_.ConnectStoredLogin(accountName);
}

void LibraryStartupServices::RunAccountChooser() { GetAccountDialogs().ConnectPredefined(nullptr); }

bool LibraryStartupServices::CheckForNewerVersion(const std::wstring& appName, const std::wstring& version,
                                                  std::wstring& lastKnown) {
    // The second text names the platform the program runs on.
    return connector_.CheckForNewerVersion(appName, L"linux", version, lastKnown, 1);
}

// A callback that was never set reports false, as a failed open would.
bool LibraryStartupServices::OpenSavedTimers() { return openSaved_ && openSaved_(); }
bool LibraryStartupServices::OpenNewTimer() { return openNew_ && openNew_(); }

}  // namespace program
