/*
 * Offers the manager's connections, filtered by provider, in a combo box and gives back the key of
 * the one picked. FillConnections builds the rows once, at construction, and records in rowKeys_
 * the connection key for each combo index. accept looks up the current index there.
 */
#include "dialogs/chooser_connection_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "account_dialog_parts.h"
#include "app/catch_and_log.h"
#include "app/session_log.h"
#include "dialogs/chooser_rows.h"

CChooseConnectionDlg::CChooseConnectionDlg(int filter, const ConnectionManager& manager, QWidget* parent)
    : QDialog(parent), filter_(filter), manager_(manager) {
    CreateControls();
    FillConnections();
}

CChooseConnectionDlg::~CChooseConnectionDlg() = default;

void CChooseConnectionDlg::CreateControls() {
    setObjectName(QStringLiteral("chooseConnectionDialog"));
    setWindowTitle(QStringLiteral("Choose a connection"));
    auto* label = new QLabel(QStringLiteral("Connection to use:"), this);
    connections_ = new QComboBox(this);
    connections_->setObjectName(QStringLiteral("connectionCombo"));
    connections_->setMinimumContentsLength(32);
    connections_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    label->setBuddy(connections_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(connections_);
    layout->addWidget(EtchedLine(this));
    layout->addWidget(OkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CChooseConnectionDlg::FillConnections() {
    // Each key is stored under count() - 1 right after its item is added, which is that item's
    // index.
    rowKeys_.clear();
    for (const ChooserRow& row : ChooserRows(filter_, manager_)) {
        connections_->addItem(QString::fromStdWString(row.text));
        rowKeys_[connections_->count() - 1] = row.key;
    }
    // With no rows nothing is selected, and the current index stays -1.
    if (connections_->count() > 0)
        connections_->setCurrentIndex(0);
}

void CChooseConnectionDlg::accept() {
    HG_TRACE_CALL();
    CatchAndLog(L"ChooseConnection_OnOK", [&] {
        const auto row = rowKeys_.find(connections_->currentIndex());
        // An index with no key, such as -1 on an empty list, makes OK do nothing and leaves the
        // dialog open.
        if (row == rowKeys_.end())
            return;
        selected_ = row->second;
        QDialog::accept();
    });
}
