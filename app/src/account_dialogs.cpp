/*
 * Holds a process-wide pointer to the installed account dialogs. When none is installed, it falls
 * back to a do-nothing set whose every question returns null or no key.
 */
#include "app/account_dialogs.h"

#include <atomic>

#include "app/connection_manager.h"

namespace {

// No dialogs installed: nothing is shown and every question ends as cancelled.
class NoDialogs final : public AccountDialogs {
public:
    std::shared_ptr<ManagedConnection> RunSetupAccountWizard(QWidget*) override { return nullptr; }
    std::shared_ptr<ManagedConnection> ConnectPredefined(QWidget*) override { return nullptr; }
    std::optional<ConnectionKey> ChooseConnection(int, QWidget*) override { return std::nullopt; }
};

// Atomic, so installing and reading from different threads needs no lock. The dialogs pointed to
// are not owned.
std::atomic<AccountDialogs*> installed{nullptr};

}  // namespace

AccountDialogs& GetAccountDialogs() {
    static NoDialogs none;
    AccountDialogs* dialogs = installed.load();
    return dialogs ? *dialogs : none;
}

void SetAccountDialogs(AccountDialogs* dialogs) { installed.store(dialogs); }
