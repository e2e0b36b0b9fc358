#pragma once
// The account dialogs the program shows for its core: the setup wizard, "Connect to FreshBooks"
// and "Choose a connection", all working on one connection manager. Start-up installs an object
// of this class with SetAccountDialogs.

#include "app/account_dialogs.h"

class ConnectionManager;

class WidgetAccountDialogs final : public AccountDialogs {
public:
    explicit WidgetAccountDialogs(ConnectionManager& manager) : manager_(manager) {}

    std::shared_ptr<ManagedConnection> RunSetupAccountWizard(QWidget* parent) override;
    std::shared_ptr<ManagedConnection> ConnectPredefined(QWidget* parent) override;
    std::optional<ConnectionKey> ChooseConnection(int providerFilter, QWidget* parent) override;

private:
    ConnectionManager& manager_;
};
