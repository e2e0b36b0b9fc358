#pragma once
// "Connect to FreshBooks" (CConnectPredefinedDlg): lists the FreshBooks accounts stored in the
// local store and connects the picked one through the connection manager, or runs the account
// setup wizard. A right click on the list offers "Edit Token" (a new token for the account's
// login) and "Remove Account" (the account with all its offline data). Whatever the dialog
// connects stays registered in the connection manager; the dialog owns no connection.

#include <QDialog>

#include <memory>

#include "app/connection_manager.h"

class QListWidget;
class QMenu;
class QRadioButton;

class CConnectPredefinedDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConnectPredefinedDlg(ConnectionManager& manager, QWidget* parent = nullptr);
    ~CConnectPredefinedDlg() override;

    // The connection picked or opened, none when there is none.
    ConnectionEntry GetConnection() const { return connection_; }

    // Fills the list with the stored accounts, sorted by name ignoring letter case, and selects
    // the first; with none stored, checks "Setup new Account".
    void LoadData();

    // The list's menu with "Edit Token" and "Remove Account", enabled while a row is selected.
    QMenu* AccountMenu();

    // OK: connects the selected account (its sign-in held as a wait on FreshBooks, which Cancel
    // ends with nothing connected) or runs the wizard.
    void accept() override;
    // The menu's commands, on the selected row.
    void OnEditToken();
    void OnRemoveAccount();

private:
    void CreateControls();
    void CreateMenu();
    void OnContextMenu(const QPoint& position);
    void ConnectSelectedAccount(long& step);
    void SetUpNewAccount(long& step);
    long SelectedAccountId() const;

    ConnectionManager& manager_;
    ConnectionEntry connection_;
    QRadioButton* selectAccount_ = nullptr;
    QRadioButton* setupNew_ = nullptr;
    QListWidget* accounts_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* editToken_ = nullptr;
    QAction* removeAccount_ = nullptr;
};
