#pragma once
// "Edit Token" (CEditTokenDlg): shows an account's name and lets the user type a new
// authentication token for its login. The token is shown only masked.

#include <QDialog>

#include <string>

class QLineEdit;

class CEditTokenDlg : public QDialog {
    Q_OBJECT
public:
    // The account and login ids are carried for the caller; the dialog does not use them.
    CEditTokenDlg(const std::wstring& accountName, const std::wstring& token, long accountId, long loginId,
                  QWidget* parent = nullptr);
    ~CEditTokenDlg() override;

    // The new token as typed (after OK).
    std::wstring GetToken() const { return newToken_; }
    long GetAccountId() const { return accountId_; }
    long GetLoginId() const { return loginId_; }

    // OK: refuses an empty token ("Token can not be empty.") and stays open; else takes it.
    void accept() override;

private:
    void CreateControls(const std::wstring& accountName, const std::wstring& token);

    long accountId_;
    long loginId_;
    std::wstring newToken_;
    QLineEdit* tokenEdit_ = nullptr;
};
