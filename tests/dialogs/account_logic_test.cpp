// What the account dialogs decide, without their widgets: the Connect dialog's rows, the
// wizard's page checks and its sign-in on the real store and the local FreshBooks service, the
// chooser's rows and the picture rectangle.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "account_store_fixture.h"
#include "app/connection_manager.h"
#include "app/texts.h"
#include "dialogs/account_records.h"
#include "dialogs/chooser_rows.h"
#include "dialogs/picture_ctrl.h"
#include "dialogs/wizard_flow.h"
#include "platform/text.h"

namespace {

using dialogtest::kAcmeToken;
using dialogtest::kNewToken;

// Checks the account dialogs' decisions as plain functions: account rows sorted by name, the
// picture rectangle, the chooser rows for a provider filter, and the token and account-name page
// checks. The WizardStoreTest cases run on AccountStoreFixture, which supplies the store, the
// connection manager and a database that can be taken away and given back. SignInAndRememberLogin
// must open the FreshBooks connection and store the login together, and it must leave neither
// behind when either step fails. Refusals arrive either as a PageCheck with a non-empty refusal
// text or as a thrown std::wstring.
TEST(AccountRowsTest, RowsAreSortedByNameIgnoringCaseAndKeepTheirIds) {
    struct Case {
        std::map<long, std::wstring> stored;
        std::vector<std::pair<std::wstring, long>> rows;
    };
    // The stored map is ordered by id, so the expected rows show a reorder, not the input order: 9
    // alpha, 4 Bravo, 7 Mid-co, 1 zeta sort as alpha < Bravo < Mid-co < zeta once case is ignored.
    // An empty map must give no rows.
    const Case cases[] = {
        {{{2, L"beta"}, {1, L"Alpha"}, {3, L"gamma"}}, {{L"Alpha", 1}, {L"beta", 2}, {L"gamma", 3}}},
        {{{1, L"zeta"}, {7, L"Mid-co"}, {9, L"alpha"}, {4, L"Bravo"}}, {{L"alpha", 9}, {L"Bravo", 4}, {L"Mid-co", 7}, {L"zeta", 1}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::wstring, long>> rows;
        // Each row becomes a name and id pair so the whole vector can be compared in one
        // EXPECT_EQ.
        for (const AccountRow& row : SortedAccountRows(c.stored))
            rows.emplace_back(row.name, row.id);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(PictureRectTest, APictureKeepsItsSizeAtTheTopLeftAndIsCutToTheControl) {
    struct Case {
        QSize picture, client;
        QRect expected;
    };
    // Each side is cut on its own. In the third case a 400x50 picture in a 300x200 control keeps
    // its height of 50 and is cut to a width of 300. A zero size on either side gives an empty
    // QRect.
    const Case cases[] = {
        {{100, 50}, {300, 200}, {0, 0, 100, 50}},   // smaller: its own size
        {{400, 300}, {300, 200}, {0, 0, 300, 200}},  // larger: squeezed into the control
        {{400, 50}, {300, 200}, {0, 0, 300, 50}},    // wider only
        {{0, 0}, {300, 200}, {}},                    // no picture: nothing drawn
        {{100, 50}, {0, 0}, {}},                     // no room
    };
    for (const Case& c : cases) {
        // The streamed sizes identify which case failed, since the loop has no trace of its own.
        EXPECT_EQ(PictureRect(c.picture, c.client), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.client.width() << "x" << c.client.height();
    }
}

// Builds a shared ManagedConnection from its kind, account, user and id, passing nullptr as the
// first constructor argument.
ConnectionEntry Entry(int kind, const std::wstring& account, const std::wstring& user, int id) {
    return std::make_shared<ManagedConnection>(nullptr, ConnectionKey{kind, account, user}, id);
}

TEST(ChooserRowsTest, RowsFollowTheFilterFreshbooksFirstAndNeverShowTheUser) {
    // The user field holds a token-like string so that the loop can check that no row text ever
    // contains it.
    const std::list<ConnectionEntry> freshbooks{Entry(PROVIDER_FRESHBOOKS, L"acme", L"secret-token", 1)};
    // Two local-store connections of one account: two rows with one text, each with its key.
    const std::list<ConnectionEntry> local{Entry(PROVIDER_LOCAL_STORE, L"acme", L"user-a", 2),
                                           Entry(PROVIDER_LOCAL_STORE, L"acme", L"user-b", 3)};
    struct Case {
        int filter;
        std::list<ConnectionEntry> freshbooks, local;
        std::vector<std::wstring> texts;
        std::vector<std::wstring> users;
    };
    // A filter of 0 lists both kinds, FreshBooks first. A provider filter lists only that kind. An
    // empty list gives no rows, even when the other list is not empty.
    const Case cases[] = {
        {0, freshbooks, local, {L"Freshbooks: acme", L"Local Store: acme", L"Local Store: acme"},
         {L"secret-token", L"user-a", L"user-b"}},
        {PROVIDER_FRESHBOOKS, freshbooks, local, {L"Freshbooks: acme"}, {L"secret-token"}},
        {PROVIDER_LOCAL_STORE, freshbooks, local, {L"Local Store: acme", L"Local Store: acme"}, {L"user-a", L"user-b"}},
        {PROVIDER_LOCAL_STORE, freshbooks, {}, {}, {}},
        {0, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        std::vector<std::wstring> texts, users;
        for (const ChooserRow& row : ChooserRows(c.filter, c.freshbooks, c.local)) {
            texts.push_back(row.text);
            users.push_back(row.key.user);
            EXPECT_EQ(row.text.find(L"token"), std::wstring::npos);
            EXPECT_EQ(row.key.account, L"acme");
            // A row's kind is inferred from its text: if the text starts with the FreshBooks
            // display name, the key must say PROVIDER_FRESHBOOKS; otherwise it must say
            // PROVIDER_LOCAL_STORE.
            EXPECT_EQ(row.key.kind, row.text.rfind(GetFreshbooksDisplayName(), 0) == 0 ? PROVIDER_FRESHBOOKS
                                                                                        : PROVIDER_LOCAL_STORE);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(users, c.users);
    }
}

// Spaces and tabs are trimmed from both ends while an inner space stays. Input that is blank after
// trimming is refused.
TEST(TokenCheckTest, TheTokenIsTrimmedAndMustNotBeEmpty) {
    EXPECT_EQ(CheckToken(L"").refusal, GetSpecifyTokenText());
    EXPECT_EQ(CheckToken(L" \t ").refusal, GetSpecifyTokenText());
    const PageCheck check = CheckToken(L"  tok en \t");
    EXPECT_TRUE(check.Accepted());
    EXPECT_EQ(check.value, L"tok en");
}

using WizardStoreTest = dialogtest::AccountStoreFixture;

// Storing acme first lets the duplicate cases reach the store's lookup.
TEST_F(WizardStoreTest, TheAccountNameMustBeANewAddressLabel) {
    StoreAccount(L"acme", kAcmeToken);
    struct Case {
        std::wstring typed;
        std::wstring value;
        std::wstring refusal;
    };
    // 63 characters are accepted and 64 are refused.
    const std::wstring longest(63, L'a');
    // The value is always the trimmed text, even when the name is refused. Refusals come in three
    // kinds: empty, not valid, or already set up.
    const Case cases[] = {
        {L"", L"", GetSpecifyAccountNameText()},
        {L"  \t ", L"", GetSpecifyAccountNameText()},
        {L" newco ", L"newco", L""},
        {L"my-company-2", L"my-company-2", L""},
        {L"zZ9", L"zZ9", L""},  // the last of each allowed range
        {L"a{", L"a{", GetAccountNameNotValidText()},  // and the characters just past them
        {L"a[", L"a[", GetAccountNameNotValidText()},
        {L"a:", L"a:", GetAccountNameNotValidText()},
        {L"a`", L"a`", GetAccountNameNotValidText()},
        {L"a@", L"a@", GetAccountNameNotValidText()},
        {longest, longest, L""},
        {longest + L"a", longest + L"a", GetAccountNameNotValidText()},
        {L"ACME", L"ACME", GetAccountAlreadySetUpText()},  // the store compares ignoring case
        {L" acme ", L"acme", GetAccountAlreadySetUpText()},
        {L"my company", L"my company", GetAccountNameNotValidText()},
        {L"acme.freshbooks.com", L"acme.freshbooks.com", GetAccountNameNotValidText()},
        {L"acme/../x", L"acme/../x", GetAccountNameNotValidText()},
        {L"b\u00FCro", L"b\u00FCro", GetAccountNameNotValidText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.typed));
        const PageCheck check = CheckAccountName(store, c.typed);
        EXPECT_EQ(check.value, c.value);
        EXPECT_EQ(check.refusal, c.refusal);
    }
}

// The token is stored as the login's user with an empty password. Both store flags are set,
// auto-login is off, and exactly one account results.
TEST_F(WizardStoreTest, SigningInOpensTheConnectionAndStoresTheLogin) {
    SignInAndRememberLogin(manager, L"newco", kNewToken);

    const ConnectionEntry entry = manager.GetConnection(PROVIDER_FRESHBOOKS, L"newco", kNewToken);
    ASSERT_TRUE(entry);
    const std::optional<StoredLogin> login = FirstLogin(L"newco");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->provider, L"freshbooks");
    EXPECT_EQ(login->account, L"newco");
    EXPECT_EQ(login->user, kNewToken);
    EXPECT_EQ(login->password, L"");
    EXPECT_EQ(login->name, L"newco");
    EXPECT_TRUE(login->storeUser);
    EXPECT_TRUE(login->storePassword);
    EXPECT_FALSE(login->autoLogin);
    EXPECT_EQ(Accounts().size(), 1u);
}

// A wrong token is refused by a thrown std::wstring with a message. No connection stays online and
// no account is stored.
TEST_F(WizardStoreTest, ARefusedSignInStoresNothing) {
    try {
        SignInAndRememberLogin(manager, L"newco", L"not-the-token");
        ADD_FAILURE() << "signed in with a wrong token";
    } catch (const std::wstring& message) {
        EXPECT_FALSE(message.empty());
    }
    EXPECT_FALSE(manager.HasOnlineConnection());
    EXPECT_TRUE(Accounts().empty());
}

TEST_F(WizardStoreTest, WhenStoringTheLoginFailsTheNewConnectionIsDroppedAndATryAgainWorks) {
    // With the database lost, storing the login fails. The connection that was already opened must
    // then be closed again.
    ASSERT_TRUE(database_.LoseDatabase());
    EXPECT_THROW(SignInAndRememberLogin(manager, L"newco", kNewToken), std::wstring);
    EXPECT_FALSE(manager.HasOnlineConnection());

    // The store is shut down before the database is given back.
    database_.ShutDownStore();
    database_.GiveDatabaseBack();
    SignInAndRememberLogin(manager, L"newco", kNewToken);  // not refused as already connected
    EXPECT_TRUE(manager.GetConnection(PROVIDER_FRESHBOOKS, L"newco", kNewToken));
    ASSERT_TRUE(FirstLogin(L"newco"));
}

}  // namespace
