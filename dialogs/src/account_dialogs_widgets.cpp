/*
 * Runs the account dialogs modally over the manager and returns what the user chose: the wizard's
 * new connection, the predefined dialog's connection, or the key of a chosen connection.
 */
#include "dialogs/account_dialogs_widgets.h"

#include "app/catch_and_log.h"
#include "app/connection_manager.h"
#include "app/session_log.h"
#include "dialogs/account_connect_dialog.h"
#include "dialogs/chooser_connection_dialog.h"
#include "dialogs/wizard_setup_account.h"

std::shared_ptr<ManagedConnection> WidgetAccountDialogs::RunSetupAccountWizard(QWidget* parent) {
    HG_TRACE_CALL();
    ConnectionEntry connection;
    // An exception from the wizard is caught and logged, and the empty entry is returned.
    CatchAndLog(L"RunSetupAccountWizard", [&] { connection = ::RunSetupAccountWizard(manager_, parent); });
    return connection;
}

std::shared_ptr<ManagedConnection> WidgetAccountDialogs::ConnectPredefined(QWidget* parent) {
    HG_TRACE_CALL();
    CConnectPredefinedDlg dialog(manager_, parent);
    // Cancelling the dialog gives nullptr.
    return dialog.exec() == QDialog::Accepted ? dialog.GetConnection() : nullptr;
}

std::optional<ConnectionKey> WidgetAccountDialogs::ChooseConnection(int providerFilter, QWidget* parent) {
    HG_TRACE_CALL();
    CChooseConnectionDlg dialog(providerFilter, manager_, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.GetSelectedKey();
}
