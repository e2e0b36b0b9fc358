// The account dialogs as a user meets them, under the offscreen platform: the Connect dialog,
// Edit Token and Remove Account, the setup wizard and the connection chooser, on the real local
// store (a database file of each test's own) and the local FreshBooks service. Each test leaves
// screenshots in the build's screenshots folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "account_store_fixture.h"
#include "app/file_log.h"
#include "dialogs/account_connect_dialog.h"
#include "dialogs/account_dialogs_widgets.h"
#include "dialogs/account_edit_token_dialog.h"
#include "dialogs/chooser_connection_dialog.h"
#include "dialogs/picture_ctrl.h"
#include "dialogs/wizard_flow.h"
#include "dialogs/wizard_setup_account.h"
#include "platform/qt/held_input.h"

namespace {

namespace fs = std::filesystem;
using dialogtest::kAcmeToken;
using dialogtest::kNewToken;

// The folder sits beside the directory named by HG_TEST_BIN_DIR, under its parent.
// create_directories runs on every call and does nothing when the folder exists, so no test has to
// make it first.
fs::path ScreenshotFolder() {
    const fs::path folder = fs::path(HG_TEST_BIN_DIR).parent_path() / "screenshots";
    fs::create_directories(folder);
    return folder;
}

// processEvents comes first so that pending layout and paint updates reach the widget before grab.
// A failed save is only an expectation, so it marks the test failed without stopping it.
void Screenshot(QWidget* widget, const char* name) {
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(QString::fromStdString((ScreenshotFolder() / (std::string(name) + ".png")).string())));
}

// Runs `act` on the next modal dialog of type T once it shows; the test fails when none shows.
template <class T>
void WhenModal(std::function<void(T*)> act) {
    // The timer is on the heap and has no parent because it must outlive this call. WhenModal
    // returns before the blocking call opens the dialog, and the timer ticks from inside that
    // dialog's own event loop.
    auto* poll = new QTimer;
    // The counter is shared so that the lambda's copies can all count. 500 tries at 10 ms give
    // about five seconds before the failure is reported.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
        // qobject_cast gives null for a modal widget of another type, so an unrelated modal box
        // keeps the poll going instead of ending it.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopping first keeps a later tick from running act a second time. deleteLater is
            // used because the timer is emitting the very signal this lambda runs in.
            poll->stop();
            poll->deleteLater();
            // act runs inside the dialog's own event loop, so its next, click or reject calls take
            // effect while the dialog is shown, as a user's would.
            act(dialog);
        } else if (++*tries > 500) {
            poll->stop();
            poll->deleteLater();
            // ADD_FAILURE is used because a fatal assertion would only leave this timer slot and
            // would not end the test. The blocked call goes on and returns whatever the dialog
            // gives.
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " showed";
        }
    });
    // The timer polls every 10 ms.
    poll->start(10);
}

// findChild searches by objectName through all descendants. A missing child records a failure that
// names it, but null is still returned, so a caller that dereferences it crashes the test.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// QAbstractButton::click emits clicked synchronously, so the dialog's handler has already run when
// Click returns. No mouse event is posted through the window.
void Click(QWidget* parent, const char* button) { Child<QPushButton>(parent, button)->click(); }

// Only the recorded boxes' texts are kept, in the order they were shown, so whole sequences of
// messages can be compared.
std::vector<std::wstring> TextsOf(const std::vector<apptest::RecordedBox>& boxes) {
    std::vector<std::wstring> texts;
    for (const auto& box : boxes)
        texts.push_back(box.text);
    return texts;
}

// The fixture adds a WidgetAccountDialogs bound to the base fixture's manager. The base is
// constructed first, so the manager is ready when this member is initialised.
class AccountWidgetsTest : public dialogtest::AccountStoreFixture {
protected:
    // FreshBooks answers the next sign-in after 2.5 s.
    void SlowSignIn() {
        // Later timings in the tests depend on this delay. A check made 300 ms after the sign-in
        // starts sees it still waiting, and the 8 s Escape fallback comes only after the answer.
        service.InjectFault(testsupport::FbFault::Slow("staff.current", std::chrono::milliseconds(2500)));
    }
    // This member gives the tests the entry points that run the wizard and the chooser the way the
    // application does.
    WidgetAccountDialogs dialogs{manager};
};

// Fills the wizard in for the account "newco" up to its token page, with kNewToken.
void ToTheTokenPage(CSetupAccountDlg* wizard) {
    // The name goes in before next because the name page will not advance without one. Checking
    // skipHelpCheck makes the following next jump from page 2 straight to the token page, past the
    // explanation pages.
    Child<QLineEdit>(wizard->page(kPageAccountName), "accountNameEdit")->setText(QStringLiteral("newco"));
    wizard->next();
    Child<QCheckBox>(wizard->page(kPageTokenIntro), "skipHelpCheck")->setChecked(true);
    wizard->next();
    // The token is typed but not yet sent; the caller's own next starts the sign-in.
    Child<QLineEdit>(wizard->page(kPageEnterToken), "tokenEdit")->setText(QString::fromStdWString(kNewToken));
}

// ---- Connect to FreshBooks -------------------------------------------------------------------

TEST_F(AccountWidgetsTest, TheConnectDialogListsTheStoredAccountsByNameWithTheirIds) {
    {
        // The block scope destroys the empty-store dialog before any account is stored. With no
        // accounts the list has no rows and "Setup new" is the checked choice.
        CConnectPredefinedDlg empty(manager);
        EXPECT_EQ(Child<QListWidget>(&empty, "accountList")->count(), 0);
        EXPECT_TRUE(Child<QRadioButton>(&empty, "setupNewRadio")->isChecked());
    }
    // The accounts are stored as beta, Alpha, gamma. The assertion shows that ids rise in that
    // order, so the list order checked below (Alpha, beta, gamma) comes from the names and not
    // from the ids.
    const long beta = StoreAccount(L"beta", L"tok-beta-1");
    const long alpha = StoreAccount(L"Alpha", L"tok-alpha-1");
    const long gamma = StoreAccount(L"gamma", L"tok-gamma-1");
    ASSERT_LT(beta, alpha);

    CConnectPredefinedDlg dialog(manager);
    auto* list = Child<QListWidget>(&dialog, "accountList");
    // Each row carries its account id under Qt::UserRole, which is read back as a long long.
    ASSERT_EQ(list->count(), 3);
    const std::pair<QString, long> expected[] = {{"Alpha", alpha}, {"beta", beta}, {"gamma", gamma}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list->item(row)->text(), expected[row].first);
        EXPECT_EQ(list->item(row)->data(Qt::UserRole).toLongLong(), expected[row].second);
    }
    // When accounts exist, the first row is current and selected and "Select account" is the
    // checked choice.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "selectAccountRadio")->isChecked());

    // The menu opens on the list only, and a right click leaves the selection alone.
    dialog.show();
    // The shown list lays out its rows before visualItemRect is asked for the centre of gamma's
    // row.
    QCoreApplication::processEvents();
    QMenu* menu = dialog.AccountMenu();
    const QPoint onGamma = list->visualItemRect(list->item(2)).center();
    // A right-button press comes before the context menu event, as a real right click delivers
    // them. currentRow staying 0 afterwards shows that the press on gamma did not move the
    // selection.
    QMouseEvent press(QEvent::MouseButtonPress, onGamma, list->viewport()->mapToGlobal(onGamma), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    // The event goes to the viewport, which is where a scroll area's list receives its mouse and
    // context menu events.
    QContextMenuEvent onList(QContextMenuEvent::Mouse, onGamma, list->viewport()->mapToGlobal(onGamma));
    QApplication::sendEvent(list->viewport(), &onList);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(Child<QAction>(menu, "editTokenAction")->isEnabled());
    EXPECT_TRUE(Child<QAction>(menu, "removeAccountAction")->isEnabled());

    // The screenshot: the dialog with its menu drawn where it opened.
    QCoreApplication::processEvents();
    const QPixmap dialogShot = dialog.grab();
    const QPixmap menuShot = menu->grab();
    // menu->pos() is global. Subtracting the dialog's global client origin places the menu in the
    // dialog's picture, and the frame offset (geometry minus pos) is then added. For example, a
    // menu at (150,120), a client origin at (100,80) and no frame give (50,40).
    const QPoint menuAt = menu->pos() - dialog.mapToGlobal(QPoint(0, 0)) + dialog.geometry().topLeft() - dialog.pos();
    // The canvas grows when the menu reaches past the dialog's right or bottom edge, and the area
    // neither picture covers is dark gray.
    QPixmap shot(std::max(dialogShot.width(), menuAt.x() + menuShot.width()),
                 std::max(dialogShot.height(), menuAt.y() + menuShot.height()));
    shot.fill(Qt::darkGray);
    QPainter painter(&shot);
    painter.drawPixmap(0, 0, dialogShot);
    painter.drawPixmap(menuAt, menuShot);
    painter.end();
    EXPECT_TRUE(shot.save(QString::fromStdString((ScreenshotFolder() / "connect_dialog_menu.png").string())));
    // The menu is hidden again so the button check below starts closed; otherwise a menu left open
    // by the list event would hide the outcome.
    menu->hide();

    // A context menu event on the OK button, off the list, must not open the account menu.
    QContextMenuEvent onButton(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
    QApplication::sendEvent(Child<QPushButton>(&dialog, "okButton"), &onButton);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(AccountWidgetsTest, OkConnectsTheSelectedStoredLoginAndRefusesItWhenConnected) {
    // With a single stored account, that account is the default selection and OK connects it
    // without any choice being made.
    StoreAccount(L"acme", kAcmeToken);
    CConnectPredefinedDlg dialog(manager);
    dialog.show();
    Click(&dialog, "okButton");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The connection's user is the stored token, and the manager returns the same entry as its
    // data connection.
    const ConnectionEntry connection = dialog.GetConnection();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->GetAccount(), L"acme");
    EXPECT_EQ(connection->GetUser(), kAcmeToken);
    EXPECT_EQ(manager.GetDataConnection(false), connection);

    // Connected already: the manager's refusal is shown and the dialog stays open.
    CConnectPredefinedDlg again(manager);
    // A second dialog on the same, already connected account meets the manager's refusal.
    again.show();
    Click(&again, "okButton");
    EXPECT_TRUE(again.isVisible());
    EXPECT_FALSE(again.GetConnection());
    EXPECT_EQ(TextsOf(boxes.Boxes()), std::vector<std::wstring>{GetAlreadyConnectedText()});
    // The refusal is also written to the failure log, under the tag of the Connect dialog's OK
    // handler.
    EXPECT_NE(apptest::ReadFile(GetFailureLogPath()).find("[ConnectPredefined_OnOK(3)]"), std::string::npos);
}

TEST_F(AccountWidgetsTest, OkWithoutAnAccountTellsSoAndSetupNewAccountRunsTheWizard) {
    // With an empty store "Setup new" starts checked, so "Select account" is checked by hand to
    // reach the no-account message.
    CConnectPredefinedDlg dialog(manager);
    dialog.show();
    Child<QRadioButton>(&dialog, "selectAccountRadio")->setChecked(true);
    Click(&dialog, "okButton");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(TextsOf(boxes.Boxes()), std::vector<std::wstring>{L"No account selected."});
    // The box's owner is the dialog, so it opens over it.
    EXPECT_EQ(boxes.Boxes()[0].owner, &dialog);

    // The wizard cancelled: the dialog ends as cancelled, with no connection.
    Child<QRadioButton>(&dialog, "setupNewRadio")->setChecked(true);
    bool wizardShown = false;
    WhenModal<CSetupAccountDlg>([&](CSetupAccountDlg* wizard) {
        wizardShown = true;
        wizard->reject();
    });
    // The OK click is queued so that it runs inside exec's loop. The dialog's final result then
    // comes back from exec, and the WhenModal poll is already ticking when the wizard opens.
    QTimer::singleShot(0, &dialog, [&] { Click(&dialog, "okButton"); });
    // Rejecting the wizard ends the Connect dialog as rejected too.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(wizardShown);
    EXPECT_FALSE(dialog.GetConnection());
}

TEST_F(AccountWidgetsTest, EditTokenStoresTheNewTokenAsTypedAndKeepsTheRestOfTheLogin) {
    StoreAccount(L"acme", kAcmeToken);
    // A copy of the login taken before the edit, so that every field can be compared afterwards.
    const StoredLogin before = *FirstLogin(L"acme");
    CConnectPredefinedDlg dialog(manager);
    dialog.show();

    std::vector<std::wstring> shownInEdit;
    // OnEditToken blocks while the modal edit dialog is open, so all the checks inside it run in
    // the callback.
    WhenModal<CEditTokenDlg>([&](CEditTokenDlg* edit) {
        auto* token = Child<QLineEdit>(edit, "tokenEdit");
        EXPECT_EQ(token->echoMode(), QLineEdit::Password);
        EXPECT_EQ(token->maxLength(), kMaxAccountTextLength);
        EXPECT_EQ(Child<QLineEdit>(edit, "accountNameEdit")->text(), QStringLiteral("acme"));
        // The prefilled token is recorded here and checked after the call to equal the stored
        // token.
        shownInEdit.push_back(token->text().toStdWString());
        token->clear();
        // An empty token is refused with a box owned by the edit dialog itself, and the dialog
        // stays open.
        Click(edit, "okButton");  // refused: stays open
        EXPECT_TRUE(edit->isVisible());
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].owner, edit);
        // Leading and trailing spaces are kept here: the stored user afterwards is exactly this
        // text, while the wizard trims its token.
        token->setText(QStringLiteral("  tok-acme-9999 "));
        Screenshot(edit, "edit_token");
        Click(edit, "okButton");
    });
    // OnEditToken acts on the current row, which is acme, the only account.
    dialog.OnEditToken();

    EXPECT_EQ(shownInEdit, std::vector<std::wstring>{kAcmeToken});
    EXPECT_EQ(TextsOf(boxes.Boxes()), std::vector<std::wstring>{L"Token can not be empty."});
    const StoredLogin after = *FirstLogin(L"acme");
    EXPECT_EQ(after.user, L"  tok-acme-9999 ");
    // The same loginId shows that the login was updated in place and not replaced.
    EXPECT_EQ(after.loginId, before.loginId);
    EXPECT_EQ(after.account, before.account);
    EXPECT_EQ(after.provider, before.provider);
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.storeUser, before.storeUser);
    EXPECT_EQ(after.storePassword, before.storePassword);
    EXPECT_EQ(after.autoLogin, before.autoLogin);

    // Cancel leaves the stored login as it is.
    WhenModal<CEditTokenDlg>([&](CEditTokenDlg* edit) {
        // Text typed and then cancelled must leave the stored token as the first edit left it.
        Child<QLineEdit>(edit, "tokenEdit")->setText(QStringLiteral("other"));
        Click(edit, "cancelButton");
    });
    dialog.OnEditToken();
    EXPECT_EQ(FirstLogin(L"acme")->user, L"  tok-acme-9999 ");
}

TEST_F(AccountWidgetsTest, RemoveAccountAsksThenRemovesTheAccountWithItsDataAndReloads) {
    // Two accounts each get one goto link, so that removing one account can be shown to take only
    // that account's links.
    const long acme = StoreAccount(L"acme", kAcmeToken);
    const long bravo = StoreAccount(L"bravo", L"tok-bravo-1");
    store.AddGotoLinkInfo(acme, L"Reports", L"https://acme.example/reports");
    store.AddGotoLinkInfo(bravo, L"Wiki", L"https://bravo.example/wiki");
    // The count is read through a fresh StowkeeperMap each time, so each call sees the store as it
    // is at that moment.
    auto linkCount = [&](long account) {
        StowkeeperMap links(store);
        store.GetAllGotoLinks(account, &links);
        return links.Get().size();
    };
    CConnectPredefinedDlg dialog(manager);
    auto* list = Child<QListWidget>(&dialog, "accountList");

    // Answer queues the replies in order: the first box is answered No and the second Yes.
    boxes.Answer({platform::BoxAnswer::No, platform::BoxAnswer::Yes});
    dialog.OnRemoveAccount();  // No
    EXPECT_EQ(Accounts().size(), 2u);
    // The removed account is acme, because acme sorts before bravo and holds the selected first
    // row.
    dialog.OnRemoveAccount();  // Yes: acme, the selected first row
    EXPECT_EQ(Accounts(), (std::map<long, std::wstring>{{bravo, L"bravo"}}));
    EXPECT_EQ(linkCount(acme), 0u);
    EXPECT_EQ(linkCount(bravo), 1u);
    // Once the account is gone, GetAccountId gives 0 and FirstLogin returns nullopt.
    EXPECT_FALSE(FirstLogin(L"acme"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "selectAccountRadio")->isChecked());

    // The recorded boxes are copied once so that each field of the confirmation can be checked on
    // a stable list.
    const auto asked = boxes.Boxes();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, L"Are you sure you want to delete this account\nand all of its offline data?");
    EXPECT_EQ(asked[0].buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(asked[0].icon, platform::BoxIcon::Warning);
    EXPECT_EQ(asked[0].owner, &dialog);

    // The last account gone, "Setup new Account" is checked.
    boxes.Answer({platform::BoxAnswer::Yes});
    // Removing the last account empties the list, checks "Setup new Account" and disables the
    // menu's first action.
    dialog.OnRemoveAccount();
    EXPECT_TRUE(Accounts().empty());
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "setupNewRadio")->isChecked());
    EXPECT_FALSE(dialog.AccountMenu()->actions().front()->isEnabled());
}

// ---- the setup wizard ---------------------------------------------------------------------

TEST_F(AccountWidgetsTest, TheWizardSignedInOnPageSevenCreatesTheAccountAndReturnsItsConnection) {
    // currentId is recorded after each step. The expected sequence is 1, 1 (the refused next), 2,
    // 7 and 8.
    std::vector<int> pages;
    // Each flag starts at the opposite of its expected value, so a callback that never runs fails
    // every check.
    bool backOnLast = true, finishOnLast = false, finishEarlier = true;
    WhenModal<CSetupAccountDlg>([&](CSetupAccountDlg* wizard) {
        pages.push_back(wizard->currentId());
        // next with an empty name stays on page 1 and shows GetSpecifyAccountNameText, which is
        // the only box expected at the end.
        wizard->next();  // no name yet: refused
        pages.push_back(wizard->currentId());
        // The spaces around the name are trimmed: the account is stored and connected as "newco".
        Child<QLineEdit>(wizard->page(kPageAccountName), "accountNameEdit")->setText(QStringLiteral(" newco "));
        Screenshot(wizard, "wizard_page1");
        wizard->next();
        pages.push_back(wizard->currentId());
        Child<QCheckBox>(wizard->page(kPageTokenIntro), "skipHelpCheck")->setChecked(true);
        wizard->next();
        pages.push_back(wizard->currentId());
        finishEarlier = wizard->button(QWizard::FinishButton)->isEnabled();
        // The spaces around the token are trimmed as well, so the connection's user equals
        // kNewToken exactly.
        Child<QLineEdit>(wizard->page(kPageEnterToken), "tokenEdit")->setText(QString::fromStdWString(L" " + kNewToken + L" "));
        Screenshot(wizard, "wizard_page7");
        // This next signs in with the service, where the fixture added newco, and moves on to page
        // 8.
        wizard->next();
        pages.push_back(wizard->currentId());
        // After the sign-in, Back is disabled on the last page and Finish is enabled.
        backOnLast = wizard->button(QWizard::BackButton)->isEnabled();
        finishOnLast = wizard->button(QWizard::FinishButton)->isEnabled();
        Screenshot(wizard, "wizard_page8");
        wizard->button(QWizard::FinishButton)->click();
    });
    // A null parent is allowed. The connection comes back only when the wizard ends with Finish.
    const ConnectionEntry connection = dialogs.RunSetupAccountWizard(nullptr);

    EXPECT_EQ(pages, (std::vector<int>{1, 1, 2, 7, 8}));
    EXPECT_FALSE(finishEarlier);
    EXPECT_FALSE(backOnLast);
    EXPECT_TRUE(finishOnLast);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->GetAccount(), L"newco");
    EXPECT_EQ(connection->GetUser(), kNewToken);  // trimmed
    EXPECT_EQ(manager.GetConnection(PROVIDER_FRESHBOOKS, L"newco", kNewToken), connection);
    const std::optional<StoredLogin> login = FirstLogin(L"newco");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->user, kNewToken);
    EXPECT_EQ(TextsOf(boxes.Boxes()), std::vector<std::wstring>{GetSpecifyAccountNameText()});
}

TEST_F(AccountWidgetsTest, CancelAfterSigningInKeepsTheConnectionAndTheLoginButReturnsNone) {
    // Rejecting after a successful sign-in returns no connection, yet the connection stays open in
    // the manager and the login stays in the store.
    WhenModal<CSetupAccountDlg>([&](CSetupAccountDlg* wizard) {
        Child<QLineEdit>(wizard->page(kPageAccountName), "accountNameEdit")->setText(QStringLiteral("newco"));
        wizard->next();
        Child<QCheckBox>(wizard->page(kPageTokenIntro), "skipHelpCheck")->setChecked(true);
        wizard->next();
        Child<QLineEdit>(wizard->page(kPageEnterToken), "tokenEdit")->setText(QStringLiteral("wrong-token"));
        // The service refuses the wrong token, the page stays on kPageEnterToken and one box is
        // shown.
        wizard->next();  // refused by the service: stays
        EXPECT_EQ(wizard->currentId(), kPageEnterToken);
        Child<QLineEdit>(wizard->page(kPageEnterToken), "tokenEdit")->setText(QString::fromStdWString(kNewToken));
        wizard->next();
        EXPECT_EQ(wizard->currentId(), kPageLoggedIn);
        wizard->reject();
    });
    EXPECT_FALSE(dialogs.RunSetupAccountWizard(nullptr));
    EXPECT_TRUE(manager.GetConnection(PROVIDER_FRESHBOOKS, L"newco", kNewToken));
    EXPECT_TRUE(FirstLogin(L"newco"));
    // The refused sign-in is shown and logged, without the token.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // Neither the box text nor the failure log may contain the wrong token or the prefix of the
    // right one.
    EXPECT_EQ(boxes.Boxes()[0].text.find(L"wrong-token"), std::wstring::npos);
    const std::string log = apptest::ReadFile(GetFailureLogPath());
    EXPECT_NE(log.find("[SetupAccount7_OnNext(0)]"), std::string::npos);
    EXPECT_EQ(log.find("wrong-token"), std::string::npos);
    EXPECT_EQ(log.find("tok-newco"), std::string::npos);
}

// A user clicks through the wizard's window, where its buttons show.
void ClickInWindow(QWidget* button) {
    // The click goes through the window handle at the button's centre, mapped into the window. It
    // therefore takes the platform input path that held input applies to, unlike
    // QAbstractButton::click.
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
}

// A slow sign-in holds the page: it shows that it waits, a second Next is dropped, and a Cancel
// given meanwhile ends the wizard with nothing set up, also when the answer comes after it.
TEST_F(AccountWidgetsTest, ACancelGivenWhileTheSignInWaitsSetsUpNothing) {
    // The sign-in is delayed by 2.5 s, long past the 300 ms sampling point below.
    SlowSignIn();
    bool waitCursor = false, pageEnabled = true, nextEnabled = true, cancelEnabled = false;
    WhenModal<CSetupAccountDlg>([&](CSetupAccountDlg* wizard) {
        ToTheTokenPage(wizard);
        // The timer is parented to the wizard, so it is dropped if the wizard closes first. It
        // fires while the sign-in waits, which shows that the wait keeps the event loop running.
        QTimer::singleShot(300, wizard, [&, wizard] {
            const QCursor* cursor = QApplication::overrideCursor();
            waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
            pageEnabled = wizard->currentPage()->isEnabled();
            // During the sign-in the token page's forward button is the CommitButton, so it is
            // looked up under that role.
            QAbstractButton* next = wizard->button(QWizard::CommitButton);
            nextEnabled = next->isEnabled();
            cancelEnabled = wizard->button(QWizard::CancelButton)->isEnabled();
            Screenshot(wizard, "wizard_signing_in");
            ClickInWindow(next);
            ClickInWindow(wizard->button(QWizard::CancelButton));
        });
        // This next starts the sign-in; the timer above samples the page and clicks while the
        // sign-in waits.
        wizard->next();
    });
    // Cancel given during the wait makes the wizard return no connection.
    EXPECT_FALSE(dialogs.RunSetupAccountWizard(nullptr));
    EXPECT_TRUE(waitCursor);
    EXPECT_FALSE(pageEnabled);
    EXPECT_FALSE(nextEnabled);
    EXPECT_TRUE(cancelEnabled);

    // The sign-in ends on its own after the wizard: what it opened is closed again.
    EXPECT_EQ(platform::DialogWaitsRunningAfter(std::chrono::seconds(20)), 0);
    EXPECT_FALSE(manager.GetConnection(PROVIDER_FRESHBOOKS, L"newco", kNewToken));
    EXPECT_FALSE(FirstLogin(L"newco"));
    // Exactly one sign-in request: the dropped second Next sent none.
    EXPECT_EQ(service.RequestCount("staff.current"), 1u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The Connect dialog's sign-in is held the same way: Cancel meanwhile leaves nothing connected.
TEST_F(AccountWidgetsTest, ACancelGivenWhileTheConnectWaitsLeavesNothingConnected) {
    // acme is stored so that the Connect dialog has a selected account for OK to sign in.
    StoreAccount(L"acme", kAcmeToken);
    SlowSignIn();
    CConnectPredefinedDlg dialog(manager);
    bool okEnabled = true;
    // OK is queued into exec's loop. 300 ms later the OK button's state is sampled and Cancel is
    // clicked through the window.
    QTimer::singleShot(0, &dialog, [&] { Click(&dialog, "okButton"); });
    QTimer::singleShot(300, &dialog, [&] {
        okEnabled = Child<QPushButton>(&dialog, "okButton")->isEnabled();
        ClickInWindow(Child<QPushButton>(&dialog, "cancelButton"));
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(dialog.GetConnection());
    EXPECT_EQ(platform::DialogWaitsRunningAfter(std::chrono::seconds(20)), 0);
    EXPECT_FALSE(manager.GetConnection(PROVIDER_FRESHBOOKS, L"acme", kAcmeToken));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Escape is the waiting dialog's own key, kept while the rest of the input is held: it ends a
// slow sign-in as Cancel does, in the Connect dialog and in the wizard, and nothing stays
// connected when the answer comes after it.
TEST_F(AccountWidgetsTest, EscapeGivenWhileTheSignInWaitsEndsItWithNothingConnected) {
    // acme serves the Connect case, while the wizard case signs newco in.
    StoreAccount(L"acme", kAcmeToken);
    const struct {
        const char* name;
        bool wizard;
    } cases[] = {{"the Connect dialog", false}, {"the wizard", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is set again for each case, so each case's sign-in is slow.
        SlowSignIn();
        const std::size_t signIns = service.RequestCount("staff.current");
        // Escape once the sign-in waits: its request is out. A dialog that the key did not end
        // is closed well after the answer, so that the test goes on to tell what was connected.
        const auto escapeDuringTheWait = [this, signIns](QDialog* dialog) {
            // The timer is parented to the dialog, so it goes away with it, including the
            // stack-allocated Connect dialog.
            auto* poll = new QTimer(dialog);
            QObject::connect(poll, &QTimer::timeout, dialog, [this, signIns, dialog, poll] {
                if (service.RequestCount("staff.current") == signIns)
                    return;
                poll->stop();
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
                QTimer::singleShot(std::chrono::seconds(8), dialog, [dialog] {
                    if (!dialog->isVisible())
                        return;
                    ADD_FAILURE() << "Escape did not end the dialog";
                    // done(Rejected) closes a dialog that Escape did not end, so that exec returns
                    // and the checks below still run.
                    dialog->done(QDialog::Rejected);
                });
            });
            poll->start(10);
        };
        if (c.wizard) {
            WhenModal<CSetupAccountDlg>([&](CSetupAccountDlg* wizard) {
                ToTheTokenPage(wizard);
                escapeDuringTheWait(wizard);
                // next starts the sign-in only after the Escape poll is armed, so the poll sees
                // the request arrive.
                wizard->next();
            });
            EXPECT_FALSE(dialogs.RunSetupAccountWizard(nullptr));
        } else {
            CConnectPredefinedDlg dialog(manager);
            // OK is queued so that it runs inside exec's loop.
            QTimer::singleShot(0, &dialog, [&] { Click(&dialog, "okButton"); });
            escapeDuringTheWait(&dialog);
            EXPECT_EQ(dialog.exec(), QDialog::Rejected);
            EXPECT_FALSE(dialog.GetConnection());
        }
        EXPECT_EQ(platform::DialogWaitsRunningAfter(std::chrono::seconds(20)), 0);
        // Each case adds exactly one sign-in request.
        EXPECT_EQ(service.RequestCount("staff.current"), signIns + 1);
        EXPECT_FALSE(manager.GetConnection(PROVIDER_FRESHBOOKS, L"acme", kAcmeToken));
        EXPECT_FALSE(manager.GetConnection(PROVIDER_FRESHBOOKS, L"newco", kNewToken));
        EXPECT_FALSE(FirstLogin(L"newco"));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Each walk lists the page reached after every move and the value GetSkipTokenHelp must give at
// the end.
TEST_F(AccountWidgetsTest, TheSkipBoxDecidesWhetherNextAndBackPassTheExplanationPages) {
    struct Walk {
        bool skipBox;
        std::string moves;  // N: Next, B: Back
        std::vector<int> pages;
        bool skipAfter;
    };
    // Without the box, Next visits each page from 2 to 7 and Back returns through them. With the
    // box, Next from page 2 lands on page 7 and Back from page 7 lands on page 2. The last walk
    // shows that leaving page 2 backwards still stores the box, here as false.
    const Walk walks[] = {
        {false, "NNNNNNBBBBBB", {2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1}, false},
        {true, "NNBB", {2, 7, 2, 1}, true},
        {true, "NNBN", {2, 7, 2, 7}, true},
        {false, "NB", {2, 1}, false},  // leaving page 2 backwards records the box too
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.moves + (walk.skipBox ? " with the box" : " without the box"));
        CSetupAccountDlg wizard(manager);
        wizard.show();
        // The name is set so that Next passes page 1.
        Child<QLineEdit>(wizard.page(kPageAccountName), "accountNameEdit")->setText(QStringLiteral("newco"));
        Child<QCheckBox>(wizard.page(kPageTokenIntro), "skipHelpCheck")->setChecked(walk.skipBox);
        std::vector<int> pages;
        for (const char move : walk.moves) {
            if (move == 'N')
                wizard.next();
            else
                wizard.back();
            pages.push_back(wizard.currentId());
            // On every page Finish is shown but disabled, and Help is hidden.
            EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isVisible());
            EXPECT_FALSE(wizard.button(QWizard::FinishButton)->isEnabled());
            EXPECT_FALSE(wizard.button(QWizard::HelpButton)->isVisible());
            // Pages with a picture control must have a picture loaded. Screenshots are taken only
            // in walks without the box, the only walks that reach the explanation pages.
            if (auto* picture = wizard.currentPage()->findChild<CPictureCtrl*>()) {
                EXPECT_TRUE(picture->HasPicture());
                const std::string name = "wizard_page" + std::to_string(wizard.currentId());
                if (!walk.skipBox)
                    Screenshot(&wizard, name.c_str());
            }
        }
        EXPECT_EQ(pages, walk.pages);
        EXPECT_EQ(wizard.GetSkipTokenHelp(), walk.skipAfter);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// ---- Choose a connection ----------------------------------------------------------------

TEST_F(AccountWidgetsTest, TheChooserListsTheOpenConnectionsAndGivesThePickedKey) {
    // The assertion requires that connecting acme to FreshBooks also opens a local store
    // connection for acme.
    manager.Connect(PROVIDER_FRESHBOOKS, L"acme", kAcmeToken, L"");
    ASSERT_TRUE(manager.GetConnection(PROVIDER_LOCAL_STORE, L"acme", kAcmeToken));

    QStringList rows;
    // Rows read "Provider: account"; the first row is current, and picking row 1 yields the local
    // store key.
    WhenModal<CChooseConnectionDlg>([&](CChooseConnectionDlg* chooser) {
        auto* combo = Child<QComboBox>(chooser, "connectionCombo");
        for (int i = 0; i < combo->count(); ++i)
            rows << combo->itemText(i);
        EXPECT_EQ(combo->currentIndex(), 0);
        combo->setCurrentIndex(1);
        Screenshot(chooser, "chooser");
        Click(chooser, "okButton");
    });
    // Kind 0 lists connections of every kind, as the two rows show.
    const std::optional<ConnectionKey> picked = dialogs.ChooseConnection(0, nullptr);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Freshbooks: acme"), QStringLiteral("Local Store: acme")}));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->kind, PROVIDER_LOCAL_STORE);
    EXPECT_EQ(picked->account, L"acme");
    EXPECT_EQ(picked->user, kAcmeToken);

    // The FreshBooks filter lists one row; Cancel gives no key.
    WhenModal<CChooseConnectionDlg>([&](CChooseConnectionDlg* chooser) {
        EXPECT_EQ(Child<QComboBox>(chooser, "connectionCombo")->count(), 1);
        Click(chooser, "cancelButton");
    });
    // The FreshBooks filter leaves one row, and Cancel gives nullopt.
    EXPECT_FALSE(dialogs.ChooseConnection(PROVIDER_FRESHBOOKS, nullptr));

    // Nothing to pick: OK does nothing and the dialog stays.
    manager.DisconnectAll();
    // Built directly after DisconnectAll, the chooser's combo is empty. OK then neither closes the
    // dialog nor sets a key, and the kind stays 0.
    CChooseConnectionDlg empty(PROVIDER_LOCAL_STORE, manager);
    empty.show();
    Click(&empty, "okButton");
    EXPECT_TRUE(empty.isVisible());
    EXPECT_EQ(empty.GetSelectedKey().kind, 0);
}

}  // namespace
