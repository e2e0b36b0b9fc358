/*
 * Connects to a stored FreshBooks account, or starts the setup wizard for a new one. LoadData
 * fills the list from the local store, sorted by name, and each item carries its account id in
 * Qt::UserRole; when no account is stored it checks "Setup new Account" instead. OK either signs
 * in with the selected account's first stored login and takes the manager's online connection, or
 * runs the wizard and ends with the wizard's result. The list's context menu edits the token of
 * that first login or deletes the account and reloads the list. Every handler runs inside
 * CatchAndLog.
 */
#include "dialogs/account_connect_dialog.h"

#include <QButtonGroup>
#include <QEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include "account_dialog_parts.h"
#include "app/catch_and_log.h"
#include "app/library_binding.h"
#include "app/secrets.h"
#include "app/session_log.h"
#include "app/texts.h"
#include "dialogs/account_edit_token_dialog.h"
#include "dialogs/account_records.h"
#include "dialogs/wizard_flow.h"
#include "dialogs/wizard_setup_account.h"
#include "platform/qt/held_input.h"
#include "platform/qt/message_box.h"

namespace {

// A right click opens the list's menu without changing the selection.
class RightClickKeepsSelection : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows right-button presses, releases and double clicks before the list's
    // viewport sees them, so the selection does not move. Every other button and event passes
    // through because false is returned.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
            default:
                return false;
        }
    }
};

}  // namespace

CConnectPredefinedDlg::CConnectPredefinedDlg(ConnectionManager& manager, QWidget* parent)
    : QDialog(parent), manager_(manager) {
    CreateControls();
    CreateMenu();
    // Checked before LoadData so that LoadData can still switch to setupNew_ when the store holds
    // no accounts. The button group keeps the two radio buttons exclusive.
    selectAccount_->setChecked(true);
    LoadData();
}

CConnectPredefinedDlg::~CConnectPredefinedDlg() = default;

void CConnectPredefinedDlg::CreateControls() {
    setObjectName(QStringLiteral("connectPredefinedDialog"));
    setWindowTitle(QStringLiteral("Connect to FreshBooks"));

    selectAccount_ = new QRadioButton(QStringLiteral("Select an account"), this);
    selectAccount_->setObjectName(QStringLiteral("selectAccountRadio"));
    setupNew_ = new QRadioButton(QStringLiteral("Setup new Account"), this);
    setupNew_->setObjectName(QStringLiteral("setupNewRadio"));
    auto* group = new QButtonGroup(this);
    group->addButton(selectAccount_);
    group->addButton(setupNew_);

    accounts_ = new QListWidget(this);
    accounts_->setObjectName(QStringLiteral("accountList"));
    accounts_->setSelectionMode(QAbstractItemView::SingleSelection);
    accounts_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter is parented to the list, so it is deleted together with it.
    accounts_->viewport()->installEventFilter(new RightClickKeepsSelection(accounts_));
    accounts_->setMinimumSize(300, 110);
    connect(accounts_, &QListWidget::customContextMenuRequested, this, &CConnectPredefinedDlg::OnContextMenu);


    auto* layout = new QVBoxLayout(this);
    layout->addWidget(selectAccount_);
    layout->addWidget(accounts_, 1);
    layout->addWidget(setupNew_);
    layout->addWidget(EtchedLine(this));
    layout->addWidget(OkCancelButtons(this));
}

void CConnectPredefinedDlg::CreateMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("accountMenu"));
    editToken_ = menu_->addAction(QStringLiteral("Edit Token"));
    editToken_->setObjectName(QStringLiteral("editTokenAction"));
    removeAccount_ = menu_->addAction(QStringLiteral("Remove Account"));
    removeAccount_->setObjectName(QStringLiteral("removeAccountAction"));
    connect(editToken_, &QAction::triggered, this, &CConnectPredefinedDlg::OnEditToken);
    connect(removeAccount_, &QAction::triggered, this, &CConnectPredefinedDlg::OnRemoveAccount);
}

QMenu* CConnectPredefinedDlg::AccountMenu() {
    // Both actions are enabled only while an item is selected. A right click on an empty list area
    // therefore opens the menu with both actions greyed out.
    const bool selected = SelectedAccountId() != 0;
    editToken_->setEnabled(selected);
    removeAccount_->setEnabled(selected);
    return menu_;
}

void CConnectPredefinedDlg::OnContextMenu(const QPoint& position) {
    HG_TRACE_CALL();
    CatchAndLog(L"ConnectPredefined_ContextMenu",
                [&] { AccountMenu()->popup(accounts_->viewport()->mapToGlobal(position)); });
}

void CConnectPredefinedDlg::LoadData() {
    HG_TRACE_CALL();
    // step is updated before each stage of the body. The branch for an empty store sets 8 and 9 in
    // place of 5 to 7.
    CatchAndLog(L"ConnectPredefined_LoadData", [&](long& step) {
        step = 2;
        const std::vector<AccountRow> rows = LoadAccountRows(manager_.GetStore());
        step = 3;
        // Cleared first so that the reload after OnRemoveAccount does not add the rows a second
        // time.
        accounts_->clear();
        step = 4;
        if (rows.empty()) {
            step = 8;
            setupNew_->setChecked(true);
            step = 9;
            return;
        }
        step = 5;
        for (const AccountRow& row : rows) {
            step = 6;
            auto* item = new QListWidgetItem(QString::fromStdWString(row.name), accounts_);
            // The account id is stored here as a qlonglong, and SelectedAccountId reads it back
            // from the same role.
            item->setData(Qt::UserRole, static_cast<qlonglong>(row.id));
        }
        step = 7;
        // The first row, the alphabetically first name, is selected so that OK works without a
        // click.
        accounts_->setCurrentRow(0);
    });
}

long CConnectPredefinedDlg::SelectedAccountId() const {
    const QList<QListWidgetItem*> selected = accounts_->selectedItems();
    // 0 stands for "nothing selected", which AccountMenu and OnRemoveAccount test for.
    return selected.isEmpty() ? 0 : static_cast<long>(selected.front()->data(Qt::UserRole).toLongLong());
}

void CConnectPredefinedDlg::accept() {
    HG_TRACE_CALL();
    CatchAndLog(L"ConnectPredefined_OnOK", [&](long& step) {
        step = 1;
        if (selectAccount_->isChecked())
            ConnectSelectedAccount(step);
        else
            SetUpNewAccount(step);
    });
}

void CConnectPredefinedDlg::ConnectSelectedAccount(long& step) {
    step = 2;
    const QList<QListWidgetItem*> selected = accounts_->selectedItems();
    // With no selection a message is shown and the dialog stays open.
    if (selected.isEmpty()) {
        platform::ShowMessageBox(this, platform::BoxIcon::Information, GetAppName(), L"No account selected.");
        return;
    }
    step = 3;
    // The account's first stored login signs in while the dialog waits on FreshBooks with its
    // input held: a Cancel meanwhile ends the dialog with nothing connected. The login is read
    // here, so that only the sign-in runs beside the dialog.
    if (const std::optional<StoredLogin> login = ReadFirstLogin(manager_.GetStore(), SelectedAccountId())) {
        // The login is copied into signIn so that both lambdas capture it by value. The take-back
        // lambda passes signIn.user as the token, which is the field OnEditToken replaces with the
        // new token.
        ConnectionManager& manager = manager_;
        const StoredLogin signIn = *login;
        const platform::DialogWaitEnd end = platform::WaitInDialog(
            this, findChild<QAbstractButton*>(QStringLiteral("cancelButton")),
            [&manager, signIn] { manager.Connect(PROVIDER_FRESHBOOKS, signIn.account, signIn.user, signIn.password); },
            [&manager, signIn] { TakeBackSignIn(manager, signIn.account, signIn.user); });
        // Only an answered wait goes on to choose a connection. Any other end returns from here
        // without choosing one.
        if (end != platform::DialogWaitEnd::Answered)
            return;
    }
    // When the account has no stored login, no sign-in runs at all and the manager's online
    // connection is still chosen.
    step = 4;
    connection_ = manager_.ChooseOnlineConnection();
    step = 5;
    QDialog::accept();
}

void CConnectPredefinedDlg::SetUpNewAccount(long& step) {
    step = 6;
    connection_ = RunSetupAccountWizard(manager_, this);
    step = 7;
    int code = QDialog::Rejected;
    step = 8;
    // A wizard that did not finish returns an empty connection, so this dialog also closes, but as
    // Rejected.
    if (connection_)
        code = QDialog::Accepted;
    done(code);
}

void CConnectPredefinedDlg::OnRemoveAccount() {
    HG_TRACE_CALL();
    const long accountId = SelectedAccountId();
    // With nothing selected, no question is asked.
    if (accountId == 0)
        return;
    CatchAndLog(L"ConnectPredefined_DeleteAccount", [&] {
        // Yes is passed as the default answer of the Yes/No question.
        const platform::BoxAnswer answer = platform::AskMessageBox(
            this, platform::BoxIcon::Warning, GetAppName(),
            L"Are you sure you want to delete this account\nand all of its offline data?", platform::BoxButtons::YesNo,
            platform::BoxAnswer::Yes);
        if (answer != platform::BoxAnswer::Yes)
            return;
        manager_.GetStore().DeleteAccount(accountId);
        // After the last account is deleted, LoadData checks "Setup new Account".
        LoadData();
    });
}

void CConnectPredefinedDlg::OnEditToken() {
    HG_TRACE_CALL();
    CatchAndLog(L"EditToken", [&] {
        const QList<QListWidgetItem*> selected = accounts_->selectedItems();
        if (selected.isEmpty())
            return;
        const long accountId = SelectedAccountId();
        std::optional<StoredLogin> login = ReadFirstLogin(manager_.GetStore(), accountId);
        // An account without a stored login opens no dialog.
        if (!login)
            return;
        // Both the current token and the edited one are passed to RegisterSecret.
        RegisterSecret(login->user);
        CEditTokenDlg dialog(selected.front()->text().toStdWString(), login->user, accountId, login->loginId, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Only the user field, which holds the token, is replaced. RememberLogin writes the login
        // back under its same account and login ids.
        login->user = dialog.GetToken();
        RegisterSecret(login->user);
        RememberLogin(manager_.GetStore(), *login);
    });
}
