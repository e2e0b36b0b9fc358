#pragma once
// "Choose a connection" (CChooseConnectionDlg): lists the connections open in the connection
// manager for a provider-kind filter and lets the user pick one. It opens and closes nothing;
// after OK the caller looks the picked key up itself.

#include <QDialog>

#include <map>

#include "app/connection_manager.h"

class QComboBox;

class CChooseConnectionDlg : public QDialog {
    Q_OBJECT
public:
    // filter: 0 for FreshBooks and local-store connections, or one of those two kinds.
    CChooseConnectionDlg(int filter, const ConnectionManager& manager, QWidget* parent = nullptr);
    ~CChooseConnectionDlg() override;

    // The key of the picked row; the default key until OK picked one.
    ConnectionKey GetSelectedKey() const { return selected_; }

    // OK: takes the selected row's key and closes; does nothing while no row is selected.
    void accept() override;

private:
    void CreateControls();
    void FillConnections();

    int filter_;
    const ConnectionManager& manager_;
    QComboBox* connections_ = nullptr;
    std::map<int, ConnectionKey> rowKeys_;
    ConnectionKey selected_;
};
