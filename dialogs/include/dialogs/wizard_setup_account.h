#pragma once
// The account setup wizard "Setup new Account" (CSetupAccountDlg with the pages CSetupAccount1
// to CSetupAccount8): asks for the account name, explains in four illustrated steps how to
// obtain the FreshBooks authentication token (steps the user may skip), asks for the token,
// signs in with it, stores the account and its login, and ends on a confirmation page. The
// connection it opens stays registered in the connection manager whatever the outcome; the
// sign-in page is a commit page, so a signed-in wizard cannot go back to it. The sign-in is a
// wait on FreshBooks with the page held (platform::WaitInDialog): a Cancel given during it ends
// the wizard with nothing set up.

#include <QWizard>
#include <QWizardPage>

#include <string>

#include "app/connection_manager.h"

class QCheckBox;
class QLineEdit;
class CSetupAccountDlg;

// Runs the wizard modally; the connection it opened when the user finished, else none.
ConnectionEntry RunSetupAccountWizard(ConnectionManager& manager, QWidget* parent);

// The pages' common part: the header texts and the way to the next page.
class CSetupAccountPage : public QWizardPage {
    Q_OBJECT
public:
    CSetupAccountPage(int pageId, const QString& title, const QString& subTitle, QWidget* parent = nullptr);
    int nextId() const override;

protected:
    CSetupAccountDlg* Sheet() const;
    int PageId() const { return pageId_; }

private:
    int pageId_;
};

// Page 1: the account name.
class CSetupAccount1 : public CSetupAccountPage {
    Q_OBJECT
public:
    explicit CSetupAccount1(QWidget* parent = nullptr);
    bool validatePage() override;

private:
    QLineEdit* name_ = nullptr;
};

// Page 2: whether the user knows the token already.
class CSetupAccount2 : public CSetupAccountPage {
    Q_OBJECT
public:
    explicit CSetupAccount2(QWidget* parent = nullptr);
    int nextId() const override;
    bool validatePage() override;
    void cleanupPage() override;

private:
    QCheckBox* skip_ = nullptr;
};

// Pages 3 to 6: one illustrated step of obtaining the token each.
class CSetupAccountStep : public CSetupAccountPage {
    Q_OBJECT
public:
    CSetupAccountStep(int pageId, const QString& explanation, const QString& instruction, const QString& picture,
                      QWidget* parent = nullptr);
};

// Page 7: the token and the sign-in.
class CSetupAccount7 : public CSetupAccountPage {
    Q_OBJECT
public:
    explicit CSetupAccount7(QWidget* parent = nullptr);
    bool validatePage() override;

private:
    QLineEdit* token_ = nullptr;
};

// Page 8: signed in.
class CSetupAccount8 : public CSetupAccountPage {
    Q_OBJECT
public:
    explicit CSetupAccount8(QWidget* parent = nullptr);
};

class CSetupAccountDlg : public QWizard {
    Q_OBJECT
public:
    explicit CSetupAccountDlg(ConnectionManager& manager, QWidget* parent = nullptr);
    ~CSetupAccountDlg() override;

    ConnectionManager& Manager() const { return manager_; }

    // Pages 3 to 6 are skipped while set; page 2 sets it when it is left. Starts set.
    void SetSkipTokenHelp(bool skip) { skipTokenHelp_ = skip; }
    bool GetSkipTokenHelp() const { return skipTokenHelp_; }
    // The checked account name (page 1) and the token page 7 signed in with.
    void SetAccountName(const std::wstring& name) { accountName_ = name; }
    std::wstring GetAccountName() const { return accountName_; }
    void SetToken(const std::wstring& token) { token_ = token; }
    std::wstring GetToken() const { return token_; }

private:
    ConnectionManager& manager_;
    bool skipTokenHelp_ = true;
    std::wstring accountName_;
    std::wstring token_;
};
