#pragma once
// What the program's core asks of the account dialogs: the account setup wizard, the
// "Connect to FreshBooks" dialog and the "Choose a connection" dialog. The dialogs install their
// implementation with SetAccountDialogs; until then (and on every thread but the GUI thread, where
// the core never asks) no dialog is shown and every question is answered as cancelled.

#include <memory>
#include <optional>

class QWidget;
class ManagedConnection;
struct ConnectionKey;

class AccountDialogs {
public:
    virtual ~AccountDialogs() = default;

    // Runs the account setup wizard modally; the manager's entry of the connection it opened,
    // or none when the user cancelled. Its failures are logged and shown by the wizard itself.
    virtual std::shared_ptr<ManagedConnection> RunSetupAccountWizard(QWidget* parent) = 0;

    // Runs "Connect to FreshBooks" modally; the manager's entry of the connection it holds when
    // it ended with OK, else none.
    virtual std::shared_ptr<ManagedConnection> ConnectPredefined(QWidget* parent) = 0;

    // Runs "Choose a connection" modally with a provider-kind filter (0: FreshBooks and local
    // store connections); the picked connection's key after OK, none after Cancel.
    virtual std::optional<ConnectionKey> ChooseConnection(int providerFilter, QWidget* parent) = 0;
};

// The dialogs in use: the installed ones, or ones that show nothing and answer "cancelled".
AccountDialogs& GetAccountDialogs();
// Installs the dialogs (null: back to none). The object must outlive its use.
void SetAccountDialogs(AccountDialogs* dialogs);
