/*
 * Builds and runs the modal wizard that sets up a new account. Its pages are an account-name page,
 * a token intro with a skip box, four picture steps showing how to get the token, a token page
 * that signs in, and a closing page. Page order comes from NextSetupPage through each page's
 * nextId. The sheet carries what pages share: the manager, the checked account name, the skip flag
 * and, after a successful sign-in, the token. RunSetupAccountWizard reads the account name and
 * token from an accepted sheet to find the new connection.
 */
#include "dialogs/wizard_setup_account.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/catch_and_log.h"
#include "app/session_log.h"
#include "app/texts.h"
#include "dialogs/account_records.h"
#include "dialogs/picture_ctrl.h"
#include "dialogs/wizard_flow.h"
#include "platform/qt/held_input.h"
#include "platform/qt/message_box.h"

namespace {

// Title and subtitle shared by the four explanation steps; the token page reuses the subtitle.
const QString kStepTitle = QStringLiteral("Enable FreshBooks API for your Account");
const QString kStepSubTitle = QStringLiteral("Do these steps over you Web Browser");

// Every label built here is plain text and wraps, so long instructions flow over several lines.
QLabel* Text(const QString& objectName, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Works on copies of the label's palette and font and sets them back, changing only the text
// colour and weight.
QLabel* Coloured(QLabel* label, const QColor& colour, bool bold) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The instruction above a picture: bold dark red.
QLabel* Instruction(const QString& objectName, const QString& text, QWidget* parent) {
    return Coloured(Text(objectName, text, parent), QColor(200, 0, 0), true);
}

// Shows a page's refusal and puts the focus back into the edit it is about.
void Refuse(QLineEdit* edit, const std::wstring& refusal) {
    // Page refusals use the Information icon, unlike the Error icon of a refused notes template.
    edit->setFocus();
    platform::ShowMessageBox(edit, platform::BoxIcon::Information, GetAppName(), refusal);
}

}  // namespace

ConnectionEntry RunSetupAccountWizard(ConnectionManager& manager, QWidget* parent) {
    HG_TRACE_CALL();
    // The sheet lives on the stack, so it and the pages it owns are destroyed when this function
    // returns.
    CSetupAccountDlg sheet(manager, parent);
    if (sheet.exec() != QDialog::Accepted)
        return nullptr;
    // The sheet's token is set only by the token page after its sign-in and stored login
    // succeeded. The connection is looked up by that account and token.
    return manager.GetConnection(PROVIDER_FRESHBOOKS, sheet.GetAccountName(), sheet.GetToken());
}

// ---- the sheet -------------------------------------------------------------------------------

CSetupAccountDlg::CSetupAccountDlg(ConnectionManager& manager, QWidget* parent)
    : QWizard(parent), manager_(manager) {
    setObjectName(QStringLiteral("setupAccountWizard"));
    setWindowTitle(QStringLiteral("Setup new Account"));
    setWizardStyle(QWizard::ModernStyle);
    // With this option Qt shows Finish on every page but enables it only on a final page, here the
    // one whose nextId is -1.
    setOptions(QWizard::HaveFinishButtonOnEarlyPages);
    setPixmap(QWizard::LogoPixmap, RenderPicture(QStringLiteral(":/dialogs/wizard_logo.svg"), QSize(48, 48)));
    // The sign-in page commits; its button still reads as Next.
    setButtonText(QWizard::CommitButton, buttonText(QWizard::NextButton));

    // Each page's own id must equal the id it is registered under here, since nextId works from
    // the id the page stores.
    setPage(kPageAccountName, new CSetupAccount1(this));
    setPage(kPageTokenIntro, new CSetupAccount2(this));
    setPage(kPageMyAccount,
            new CSetupAccountStep(
                kPageMyAccount,
                QStringLiteral("Over your Web browser login to your FreshBooks Account with your Administrator user."),
                QStringLiteral("Click on the 'My Account' link (see bellow; just an example, not clickable)"),
                QStringLiteral(":/dialogs/wizard_my_account.svg"), this));
    setPage(kPageApiLink,
            new CSetupAccountStep(
                kPageApiLink,
                QStringLiteral("After you clicked 'My Account' from the previous step, you should face your 'Billing "
                               "Information'. In the same row with the green arrow-like link there is a link "
                               "'FreshBooks API'"),
                QStringLiteral("Click on the 'FreshBooks API' link (see bellow; just an example, not clickable)"),
                QStringLiteral(":/dialogs/wizard_api_link.svg"), this));
    setPage(kPageApiTerms,
            new CSetupAccountStep(
                kPageApiTerms,
                QStringLiteral("Read the API terms of service. You must agree to the terms in order to enable the API "
                               "access to your Account."),
                QStringLiteral("Select the 'Yes, I agree to the API terms of service' checkbox (see bellow; just an "
                               "example, not clickable)"),
                QStringLiteral(":/dialogs/wizard_api_terms.svg"), this));
    setPage(kPageCopyToken,
            new CSetupAccountStep(
                kPageCopyToken,
                QStringLiteral("After you agreed to the API terms of service, you should see your token. It is a long "
                               "unique string of letters and digits. You need to paste it in the next screen of this "
                               "wizard."),
                QStringLiteral("Copy your Token (see bellow; just an example, not clickable)"),
                QStringLiteral(":/dialogs/wizard_copy_token.svg"), this));
    setPage(kPageEnterToken, new CSetupAccount7(this));
    setPage(kPageLoggedIn, new CSetupAccount8(this));
    setStartId(kPageAccountName);
    setMinimumWidth(600);
}

CSetupAccountDlg::~CSetupAccountDlg() = default;

// ---- pages -------------------------------------------------------------------------------------

CSetupAccountPage::CSetupAccountPage(int pageId, const QString& title, const QString& subTitle, QWidget* parent)
    : QWizardPage(parent), pageId_(pageId) {
    // The id makes each page's object name unique: id 3 would give "setupAccountPage3".
    setObjectName(QStringLiteral("setupAccountPage%1").arg(pageId));
    setTitle(title);
    setSubTitle(subTitle);
}

// Null before the page is added to a wizard, or when that wizard is not a CSetupAccountDlg.
CSetupAccountDlg* CSetupAccountPage::Sheet() const { return qobject_cast<CSetupAccountDlg*>(wizard()); }

int CSetupAccountPage::nextId() const {
    const CSetupAccountDlg* sheet = Sheet();
    // Without a sheet the skip flag reads as true. It matters only for the token intro id, and
    // that page has its own nextId.
    return NextSetupPage(pageId_, sheet ? sheet->GetSkipTokenHelp() : true);
}

CSetupAccount1::CSetupAccount1(QWidget* parent)
    : CSetupAccountPage(kPageAccountName, QStringLiteral("What is the name of your Account?"),
                        QStringLiteral("This is part of the url you type in your browser"), parent) {
    auto* explanation = Text(QStringLiteral("explanationLabel"),
                             QStringLiteral("This is part of the address you type in your browser when connecting to "
                                            "FreshBooks. For example, if you open https://mycompany.freshbooks.com, "
                                            "your Account Name is mycompany."),
                             this);
    auto* prompt = Text(QStringLiteral("promptLabel"), QStringLiteral("Type your Account Name:"), this);
    auto* scheme = Coloured(Text(QStringLiteral("schemeLabel"), QStringLiteral("https://"), this), QColor(0, 0, 200), false);
    scheme->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scheme->setWordWrap(false);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("accountNameEdit"));
    name_->setMaxLength(kMaxAccountTextLength);
    // The edit is as wide as 18 'm' characters of its font, e.g. 180 pixels where 'm' is 10 wide,
    // whatever the length limit.
    name_->setFixedWidth(name_->fontMetrics().horizontalAdvance(QLatin1Char('m')) * 18);
    prompt->setBuddy(name_);
    auto* domain =
        Coloured(Text(QStringLiteral("domainLabel"), QStringLiteral(".freshbooks.com"), this), QColor(0, 0, 200), false);
    domain->setWordWrap(false);

    auto* address = new QHBoxLayout;
    address->setSpacing(2);
    address->addWidget(scheme);
    address->addWidget(name_);
    address->addWidget(domain);
    // The stretch keeps scheme, name and domain packed at the left, so they read as one address.
    address->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addSpacing(12);
    layout->addWidget(prompt);
    layout->addLayout(address);
    layout->addStretch();
}

bool CSetupAccount1::validatePage() {
    HG_TRACE_CALL();
    PageCheck check;
    // The store lookup runs inside CatchAndLog, and a false result from it keeps the wizard on
    // this page.
    if (!CatchAndLog(L"", [&] { check = CheckAccountName(Sheet()->Manager().GetStore(), name_->text().toStdWString()); }))
        return false;
    if (!check.Accepted()) {
        Refuse(name_, check.refusal);
        return false;
    }
    // The trimmed name, not the typed text, is what the token page and RunSetupAccountWizard use.
    Sheet()->SetAccountName(check.value);
    return true;
}

CSetupAccount2::CSetupAccount2(QWidget* parent)
    : CSetupAccountPage(kPageTokenIntro, QStringLiteral("Your authentication Token"),
                        QStringLiteral("Follow the next few steps for a brief explanation how to obtain it."), parent) {
    auto* explanation =
        Text(QStringLiteral("explanationLabel"),
             QStringLiteral("Now you should provide the Token for your Account. If you know what your authentication "
                            "Token is then you can just skip the next few explanation screens. Otherwise, follow these "
                            "instructions how to obtain your Token."),
             this);
    skip_ = new QCheckBox(QStringLiteral("I know my authentication Token, let my just sign in"), this);
    skip_->setObjectName(QStringLiteral("skipHelpCheck"));
    // Next goes elsewhere when the box changes.
    connect(skip_, &QCheckBox::toggled, this, &QWizardPage::completeChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addSpacing(40);
    layout->addWidget(skip_);
    layout->addStretch();
}

// Reads the box directly, so the next page follows its current state before validatePage has
// copied it to the sheet.
int CSetupAccount2::nextId() const { return NextSetupPage(kPageTokenIntro, skip_->isChecked()); }

bool CSetupAccount2::validatePage() {
    Sheet()->SetSkipTokenHelp(skip_->isChecked());
    return true;
}

// Going Back from this page also copies the box, so the sheet's flag follows the box whichever way
// the user leaves.
void CSetupAccount2::cleanupPage() { Sheet()->SetSkipTokenHelp(skip_->isChecked()); }

CSetupAccountStep::CSetupAccountStep(int pageId, const QString& explanation, const QString& instruction,
                                     const QString& picture, QWidget* parent)
    : CSetupAccountPage(pageId, kStepTitle, kStepSubTitle, parent) {
    auto* pictureCtrl = new CPictureCtrl(picture, this);
    pictureCtrl->setObjectName(QStringLiteral("picture"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text(QStringLiteral("explanationLabel"), explanation, this));
    layout->addWidget(Instruction(QStringLiteral("instructionLabel"), instruction, this));
    // The picture is centred, and the final stretch keeps text and picture at the top of the page.
    layout->addWidget(pictureCtrl, 0, Qt::AlignHCenter);
    layout->addStretch();
}

CSetupAccount7::CSetupAccount7(QWidget* parent)
    : CSetupAccountPage(kPageEnterToken, QStringLiteral("Enter your authentication token"), kStepSubTitle, parent) {
    // As a commit page it shows the Commit button, relabelled as Next by the sheet. Once it is
    // passed, the earlier pages can no longer be returned to, so going back cannot repeat the
    // sign-in.
    setCommitPage(true);
    token_ = new QLineEdit(this);
    token_->setObjectName(QStringLiteral("tokenEdit"));
    // Password echo keeps the token hidden while it is typed or pasted.
    token_->setEchoMode(QLineEdit::Password);
    token_->setMaxLength(kMaxAccountTextLength);
    auto* tokenRow = new QFormLayout;
    tokenRow->addRow(QStringLiteral("Token:"), token_);
    tokenRow->setContentsMargins(20, 0, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text(QStringLiteral("explanationLabel"),
                           QStringLiteral("Now you should have your authentication token."), this));
    layout->addSpacing(12);
    layout->addWidget(
        Instruction(QStringLiteral("instructionLabel"), QStringLiteral("Paste your authentication token bellow:"), this));
    layout->addSpacing(12);
    layout->addLayout(tokenRow);
    layout->addSpacing(24);
    layout->addWidget(Coloured(Text(QStringLiteral("noteLabel"),
                                    QStringLiteral("Note: after you press Next on this screen, the wizard will try to "
                                                   "login into your account."),
                                    this),
                               QColor(0, 0, 200), false));
    layout->addStretch();
}

bool CSetupAccount7::validatePage() {
    HG_TRACE_CALL();
    // CheckToken trims the text and refuses only an empty one; the token's format is not checked.
    const PageCheck check = CheckToken(token_->text().toStdWString());
    if (!check.Accepted()) {
        Refuse(token_, check.refusal);
        return false;
    }
    CSetupAccountDlg* sheet = Sheet();
    ConnectionManager& manager = sheet->Manager();
    // Set by the account name page when it was left forward.
    const std::wstring account = sheet->GetAccountName();
    const std::wstring token = check.value;
    bool signedIn = false;
    // A false result from CatchAndLog keeps the page. If RememberSignedInLogin threw, it has
    // already taken the connection back.
    if (!CatchAndLog(L"SetupAccount7_OnNext", [&] {
            // The sign-in waits on FreshBooks with the page held: a Cancel meanwhile ends the
            // wizard with nothing set up, and no click acts on the page after it.
            const platform::DialogWaitEnd end = platform::WaitInDialog(
                sheet, sheet->button(QWizard::CancelButton), [&manager, account, token] { SignIn(manager, account, token); },
                [&manager, account, token] { TakeBackSignIn(manager, account, token); });
            // Any end other than Answered, a Cancel among them, leaves signedIn false, so the page
            // refuses to move on.
            if (end != platform::DialogWaitEnd::Answered)
                return;
            // The login is stored only after the sign-in call has returned inside the wait.
            RememberSignedInLogin(manager, account, token);
            signedIn = true;
        }))
        return false;
    if (!signedIn)
        return false;
    // The token reaches the sheet only now, after both the connection and its stored login exist.
    sheet->SetToken(token);
    return true;
}

// NextSetupPage gives -1 for this page's id, so it is the wizard's final page.
CSetupAccount8::CSetupAccount8(QWidget* parent)
    : CSetupAccountPage(kPageLoggedIn, QStringLiteral("Congratulations!"), QStringLiteral("You are now logged in"),
                        parent) {
    auto* picture = new CPictureCtrl(QStringLiteral(":/dialogs/wizard_tray_menu.svg"), this);
    picture->setObjectName(QStringLiteral("picture"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text(QStringLiteral("explanationLabel"),
                           QStringLiteral("Congratulations, you have successfully setup your account. You are now "
                                          "logged in and can immediately start logging time entries."),
                           this));
    layout->addWidget(Instruction(QStringLiteral("instructionLabel"),
                                  QStringLiteral("Look at your sys tray to find the timer icon. Right-click over it to "
                                                 "get to the shortcut menu."),
                                  this));
    // The tray picture is centred under the instruction, like the step pages' pictures.
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addStretch();
}
