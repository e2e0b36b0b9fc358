/*
 * Shows an account's name read-only and its token in a masked field that starts with the current
 * token. OK keeps the typed text as the new token only when the field is not empty, and the caller
 * reads it after an accepted exec. The account and login ids are only stored as members in this
 * code.
 */
#include "dialogs/account_edit_token_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "account_dialog_parts.h"
#include "app/catch_and_log.h"
#include "app/session_log.h"
#include "app/texts.h"
#include "dialogs/account_records.h"
#include "platform/qt/message_box.h"

CEditTokenDlg::CEditTokenDlg(const std::wstring& accountName, const std::wstring& token, long accountId,
                             long loginId, QWidget* parent)
    : QDialog(parent), accountId_(accountId), loginId_(loginId) {
    CreateControls(accountName, token);
}

CEditTokenDlg::~CEditTokenDlg() = default;

void CEditTokenDlg::CreateControls(const std::wstring& accountName, const std::wstring& token) {
    setObjectName(QStringLiteral("editTokenDialog"));
    setWindowTitle(QStringLiteral("Edit Token"));

    auto* nameEdit = new QLineEdit(QString::fromStdWString(accountName), this);
    nameEdit->setObjectName(QStringLiteral("accountNameEdit"));
    nameEdit->setReadOnly(true);
    tokenEdit_ = new QLineEdit(this);
    tokenEdit_->setObjectName(QStringLiteral("tokenEdit"));
    tokenEdit_->setEchoMode(QLineEdit::Password);
    // The field is capped at kMaxAccountTextLength characters.
    tokenEdit_->setMaxLength(kMaxAccountTextLength);
    tokenEdit_->setText(QString::fromStdWString(token));
    tokenEdit_->setMinimumWidth(260);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Account &Name:"), nameEdit);
    form->addRow(QStringLiteral("Token:"), tokenEdit_);


    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(EtchedLine(this));
    layout->addWidget(OkCancelButtons(this));
    // The fixed size constraint lets the layout size the dialog and prevents the user from
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    tokenEdit_->setFocus();
}

void CEditTokenDlg::accept() {
    HG_TRACE_CALL();
    CatchAndLog(L"EditToken_OnOK", [&] {
        const std::wstring typed = tokenEdit_->text().toStdWString();  // as typed, blanks kept
        // Only an empty field is refused, and the dialog then stays open. A token of blanks only
        // is accepted here, whereas the wizard's CheckToken trims the token first.
        if (typed.empty()) {
            platform::ShowMessageBox(this, platform::BoxIcon::Error, GetAppName(), L"Token can not be empty.");
            return;
        }
        // newToken_ is set only here, just before the dialog is accepted.
        newToken_ = typed;
        QDialog::accept();
    });
}
