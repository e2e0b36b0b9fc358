/*
 * Exercises the library's exports one by one, fetched by ordinal through the fixture's Entry<>,
 * and checks both what they return and the rows they leave, read straight from the database
 * through File(). Most tests first call UseCurrentDatabase; the export-table test needs no
 * database and the new-user test lets CheckDbVersion make one. Failures are expected as a thrown
 * std::wstring, which ThrownText catches so that the message itself can be compared. The checks
 * cover case-blind account lookup, limits on text length that refuse before anything is written,
 * records kept only enciphered, and values the library keeps in memory between calls (the offline
 * flag, a timer's last written values).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/numbers.h"
#include "stowkeeper_fixture.h"

namespace stowkeeper_test {
namespace {

// Builds the id text both for SQL spliced into File() queries and for expected messages such as
// "No saved timer with the id N is stored.", so the two are always written the same way.
std::wstring Id(long id) { return platform::FormatLong(id); }

// Calls an export that must fail and returns the wide text it threw.
template <class Call>
std::wstring ThrownText(Call call) {
    // A throw of any other type, or no throw at all, is recorded as a test failure; a marker text
    // is then returned, so the caller's comparison with the expected message also fails and shows
    // which case happened.
    try {
        call();
    } catch (const std::wstring& text) {
        return text;
    } catch (...) {
        ADD_FAILURE() << "the export threw something else than a wide text";
        return L"<not a wide text>";
    }
    // Reached only when call() returned normally.
    ADD_FAILURE() << "the export did not fail";
    return L"<no failure>";
}

TEST_F(StowkeeperLibrary, TableHoldsEveryExport) {
    // The ordinals the table must fill; 14 to 16 and 18 to 22 are gaps that must stay null, as
    // must ordinal 0 and the two past kOrdinalCount that the loop also asks for.
    const std::vector<unsigned> present = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 17, 23, 24, 25, 26, 27,
                                           28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46};
    for (unsigned ordinal = 0; ordinal < kOrdinalCount + 2; ++ordinal) {
        const bool expected = std::find(present.begin(), present.end(), ordinal) != present.end();
        EXPECT_EQ(library_->Ordinal(ordinal) != nullptr, expected) << "ordinal " << ordinal;
    }
    // Three exports the test expects to do nothing: the Blinksale stream gives null,
    // PreTranslateMsg reports 0, and ProcessDllIdle only has to return.
    EXPECT_EQ(Entry<GetBlinksaleStreamFn>(kGetBlinksaleStream)(L"a", L"u", L"p"), nullptr);
    EXPECT_EQ(Entry<PreTranslateMsgFn>(kPreTranslateMsg)(nullptr), 0);
    Entry<ProcessDllIdleFn>(kProcessDllIdle)();

    TextMap map{{3, L"kept"}};
    IdList list{4, 5};
    // FreeMap and FreeList empty containers the caller owns.
    Entry<FreeMapFn>(kFreeMap)(&map);
    Entry<FreeListFn>(kFreeList)(&list);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(list.empty());
    // Freeing an already emptied map again must be harmless.
    Entry<FreeMapFn>(kFreeMap)(&map);
}

// Every database the library makes for a new user is a copy of one template; each still gets an
// identity of its own.
TEST_F(StowkeeperLibrary, EveryDatabaseMadeForANewUserGetsAnIdentityOfItsOwn) {
    // The file CheckDbVersion creates for a new user; each round renames it away, so the next
    // round finds no file and makes a fresh copy again.
    const std::filesystem::path made = DatabaseSession::DefaultDatabasePath();
    std::vector<std::wstring> identities;
    for (int user = 0; user < 2; ++user) {
        ASSERT_FALSE(std::filesystem::exists(made));
        // 1 is expected when the database was just made, with no question put to the user.
        ASSERT_EQ(Entry<CheckDbVersionFn>(kCheckDbVersion_HG)(), 1);
        EXPECT_TRUE(prompts_.empty());
        // Sized for the longest identity plus its terminator.
        wchar_t identity[kMaxDatabaseIdentityLength + 1] = {};
        Entry<GetDatabaseIdentityFn>(kGetDatabaseIdentity)(identity);
        identities.push_back(identity);
        // The library has to let go of the file before it can be renamed.
        ReleaseDatabases();
        std::filesystem::rename(made, folder_->path() / ("user-" + std::to_string(user) + ".fdb"));
    }
    EXPECT_EQ(identities[0].size(), 32u);
    EXPECT_EQ(identities[1].size(), 32u);
    EXPECT_NE(identities[0], identities[1]);
}

TEST_F(StowkeeperLibrary, AccountsAreFoundIgnoringCaseAndListedByProvider) {
    UseCurrentDatabase();
    const auto remember = Entry<RememberLoginFn>(kRememberLogin);
    const auto getAccountId = Entry<GetAccountIdFn>(kGetAccountId);
    // Account id 0 and login id 0 ask for a new account and a new login; the arguments then run
    // provider, account name, user token, password, login name and the three flags. The login id
    // is returned.
    const long zeta = remember(0, 0, L"freshbooks", L"Zeta Works", L"t1", L"", L"zeta", 1, 0, 0);
    const long acme = remember(0, 0, L"Freshbooks", L"acme", L"t2", L"", L"acme", 1, 0, 0);
    remember(0, 0, L"blinksale", L"Other", L"u", L"p", L"other", 1, 1, 0);
    ASSERT_GT(zeta, 0);
    ASSERT_GT(acme, 0);

    // Provider and account name are both matched whatever their letter case; acme's account was
    // made after zeta's, so its id is larger.
    const long zetaAccount = getAccountId(L"FRESHBOOKS", L"zeta works");
    const long acmeAccount = getAccountId(L"freshBooks", L"ACME");
    EXPECT_GT(zetaAccount, 0);
    EXPECT_GT(acmeAccount, zetaAccount);
    // acme exists only under freshbooks, and "acme works" is not matched by its first word.
    EXPECT_EQ(getAccountId(L"blinksale", L"acme"), 0);
    EXPECT_EQ(getAccountId(L"freshbooks", L"acme works"), 0);
    // A login for an account name already stored (in other letter case) joins that account.
    remember(0, 0, L"FRESHBOOKS", L"ACME", L"t3", L"", L"acme 2", 1, 0, 0);
    // Zeta Works, acme and Other: the "ACME" login added no fourth account.
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM ACCOUNTS"), 3);

    // Ordered by id although the store reads them by name; an entry already present keeps its value.
    TextMap accounts{{zetaAccount, L"caller's"}};
    // Only zeta and acme are freshbooks accounts; zetaAccount keeps "caller's" although its stored
    // name is "Zeta Works", and acme is added with its name.
    Entry<GetAllAccountsFn>(kGetAllAccounts)(L"freshbooks", &accounts);
    EXPECT_EQ(accounts, (TextMap{{zetaAccount, L"caller's"}, {acmeAccount, L"acme"}}));
    Entry<FreeMapFn>(kFreeMap)(&accounts);

    TextMap logins;
    // Keyed by login id, so the earlier login "acme" comes first and "acme 2" last.
    Entry<GetAllAccountLoginsFn>(kGetAllAccountLogins)(acmeAccount, &logins);
    EXPECT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins.begin()->second, L"acme");
    EXPECT_EQ(logins.rbegin()->second, L"acme 2");
    Entry<FreeMapFn>(kFreeMap)(&logins);
}

TEST_F(StowkeeperLibrary, LoginRoundTripsOverTheThreeFlags) {
    UseCurrentDatabase();
    const auto remember = Entry<RememberLoginFn>(kRememberLogin);
    const auto info = Entry<GetAccountLoginInfoFn>(kGetAccountLoginInfo);
    struct Case {
        Bool rememberUser, rememberPassword, autoLogin;
    };
    std::vector<long> autoLogins;
    int n = 0;
    // All eight combinations of the three flags.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 1, 0}, Case{1, 1, 0}, Case{0, 0, 1}, Case{1, 0, 1},
                         Case{0, 1, 1}, Case{1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rememberUser << c.rememberPassword << c.autoLogin);
        // The é puts a character outside ASCII through the cipher; n makes each case's account and
        // login names distinct.
        const std::wstring token = L"tok\u00E9n-" + Id(++n), password = L"pass-" + Id(n);
        const long login = remember(0, 0, L"freshbooks", (L"account " + Id(n)).c_str(), token.c_str(), password.c_str(),
                                    (L"login " + Id(n)).c_str(), c.rememberUser, c.rememberPassword, c.autoLogin);
        if (c.autoLogin)
            autoLogins.push_back(login);

        wchar_t provider[255], account[255], user[255], pass[255], name[256];
        // Preset to the opposite of the stored flags, so matching values prove info wrote them.
        bool rememberUser = !c.rememberUser, rememberPassword = !c.rememberPassword, autoLogin = !c.autoLogin;
        info(login, provider, account, user, pass, name, &rememberUser, &rememberPassword, &autoLogin);
        EXPECT_EQ(std::wstring(provider), L"freshbooks");
        EXPECT_EQ(std::wstring(account), L"account " + Id(n));
        // The user token and password come back only when their flag was set, otherwise empty.
        EXPECT_EQ(std::wstring(user), c.rememberUser ? token : L"");
        EXPECT_EQ(std::wstring(pass), c.rememberPassword ? password : L"");
        EXPECT_EQ(std::wstring(name), L"login " + Id(n));
        EXPECT_EQ(rememberUser, c.rememberUser != 0);
        EXPECT_EQ(rememberPassword, c.rememberPassword != 0);
        EXPECT_EQ(autoLogin, c.autoLogin != 0);

        // The token is kept only enciphered: not in the login row, not readable in its record.
        EXPECT_EQ(File().Text(L"SELECT USER_TOKEN FROM ACCOUNT_LOGINS WHERE OBJECT_ID = " + Id(login)), L"");
        const std::vector<unsigned char> record = File().Bytes(
            L"SELECT B.SETTINGS FROM BIN_SETTINGS B JOIN ACCOUNT_LOGINS L ON L.BIN_SETTINGS_ID = B.OBJECT_ID "
            L"WHERE L.OBJECT_ID = " + Id(login));
        // "tok" as two-byte little-endian characters must not appear anywhere in the 2052-byte
        // record.
        EXPECT_EQ(record.size(), 2052u);
        const unsigned char plain[] = {'t', 0, 'o', 0, 'k', 0};
        EXPECT_EQ(std::search(record.begin(), record.end(), plain, plain + 6), record.end());
    }
    TextMap found;
    // Lists only logins stored with autoLogin set, each with an empty text; the map orders by id
    // and autoLogins was filled in creation order with rising ids, so the vectors compare
    // directly.
    Entry<GetAllAutoLoginsFn>(kGetAllAutoLogins)(&found);
    std::vector<long> foundIds;
    for (const auto& [id, text] : found) {
        foundIds.push_back(id);
        EXPECT_EQ(text, L"");
    }
    EXPECT_EQ(foundIds, autoLogins);
    Entry<FreeMapFn>(kFreeMap)(&found);
}

TEST_F(StowkeeperLibrary, ResavedLoginKeepsOnlyItsNewRecord) {
    UseCurrentDatabase();
    const auto remember = Entry<RememberLoginFn>(kRememberLogin);
    const long login = remember(0, 0, L"freshbooks", L"acme", L"old", L"", L"me", 1, 0, 1);
    const long account = Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", L"acme");
    // Passing the existing account and login ids resaves the same login rather than adding one.
    EXPECT_EQ(remember(account, login, L"freshbooks", L"acme", L"new", L"", L"me again", 1, 0, 0), login);

    // After two saves the record counter stands at 2, and only the second save's record,
    // ACC_LOG_ID_2, is left.
    EXPECT_EQ(File().Text(L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = 'LAST_ACCOUNT_LOGIN_BIN_ID'"), L"2");
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM BIN_SETTINGS WHERE FIELD STARTING WITH 'ACC_LOG_ID_'"), 1);
    EXPECT_EQ(File().Text(L"SELECT B.FIELD FROM BIN_SETTINGS B JOIN ACCOUNT_LOGINS L ON L.BIN_SETTINGS_ID = "
                          L"B.OBJECT_ID WHERE L.OBJECT_ID = " + Id(login)),
              L"ACC_LOG_ID_2");
    wchar_t provider[255], acc[255], user[255], pass[255], name[256];
    bool rememberUser, rememberPassword, autoLogin;
    Entry<GetAccountLoginInfoFn>(kGetAccountLoginInfo)(login, provider, acc, user, pass, name, &rememberUser,
                                                        &rememberPassword, &autoLogin);
    EXPECT_EQ(std::wstring(user), L"new");
    EXPECT_EQ(std::wstring(name), L"me again");
    // The resave stored autoLogin 0, replacing the first save's 1.
    EXPECT_FALSE(autoLogin);
}

TEST_F(StowkeeperLibrary, TextsLongerThanTheirFieldsAreRefusedAndNothingIsStored) {
    UseCurrentDatabase();
    const auto remember = Entry<RememberLoginFn>(kRememberLogin);
    // The password limit is 254 and the login-name limit 255: fits and a 255-character name are
    // accepted, and one character more is refused.
    const std::wstring fits(254, L'p'), tooLong(255, L'p'), longName(256, L'n');
    EXPECT_GT(remember(0, 0, L"freshbooks", L"a", L"u", fits.c_str(), std::wstring(255, L'n').c_str(), 1, 1, 0), 0);
    EXPECT_EQ(ThrownText([&] { remember(0, 0, L"freshbooks", L"b", L"u", tooLong.c_str(), L"n", 1, 1, 0); }),
              L"The password is longer than 254 characters.");
    EXPECT_EQ(ThrownText([&] { remember(0, 0, L"freshbooks", L"c", L"u", L"p", longName.c_str(), 1, 1, 0); }),
              L"The login name is longer than 255 characters.");
    // Only account "a" and its login exist: the refused calls stored neither an account nor a
    // login.
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM ACCOUNTS"), 1);
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM ACCOUNT_LOGINS"), 1);
}

TEST_F(StowkeeperLibrary, OfflineModeAndTheOfflineAccount) {
    UseCurrentDatabase();
    const auto getOffline = Entry<GetHourGlintOfflineFn>(kGetHourGlintOffline);
    const auto setOffline = Entry<SetHourGlintOfflineFn>(kSetHourGlintOffline);
    const auto setAccount = Entry<SetHourGlintOfflineAccountFn>(kSetHourGlintOfflineAccount);
    const auto getName = Entry<GetHourGlintOfflineAccountNameFn>(kGetHourGlintOfflineAccountName);
    const auto getUser = Entry<GetHourGlintOfflineAccountUserFn>(kGetHourGlintOfflineAccountUser);
    // Preset to "x" so an empty result shows the getter wrote; the sizes are 255 + 1 and 256 + 1.
    wchar_t name[256] = L"x", user[257] = L"x";

    // On a fresh database offline mode is off and its setting row reads "0".
    EXPECT_EQ(getOffline(), 0);
    EXPECT_EQ(File().Text(L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = 'HOUR_GLINT_OFFLINE'"), L"0");
    getName(name);
    getUser(user);
    EXPECT_EQ(std::wstring(name), L"");
    EXPECT_EQ(std::wstring(user), L"");
    setOffline(1);
    EXPECT_NE(getOffline(), 0);

    // The longest name and user that fit: 255 and 256 characters; the user fills its 512 bytes.
    const std::wstring longestName(255, L'N'), longestUser = std::wstring(255, L'u') + L"\u00FC";
    // The second call replaces the first; only one user record stays.
    setAccount(L"first", L"first user");
    setAccount(longestName.c_str(), longestUser.c_str());
    getName(name);
    getUser(user);
    EXPECT_EQ(std::wstring(name), longestName);
    EXPECT_EQ(std::wstring(user), longestUser);
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM BIN_SETTINGS WHERE FIELD = 'HOUR_GLINT_OFFLINE_ACCOUNT_USER'"), 1);
    const std::vector<unsigned char> stored =
        File().Bytes(L"SELECT SETTINGS FROM BIN_SETTINGS WHERE FIELD = 'HOUR_GLINT_OFFLINE_ACCOUNT_USER'");
    EXPECT_EQ(stored.size(), 512u);
    // Fewer than 50 'u' bytes among the 512 shows the 255 'u' characters are not written in the
    // clear.
    EXPECT_LT(std::count(stored.begin(), stored.end(), 'u'), 50) << "the user is not stored in the clear";

    // One character more is refused and changes nothing.
    EXPECT_EQ(ThrownText([&] { setAccount(std::wstring(256, L'N').c_str(), L"u"); }),
              L"The offline account name is longer than 255 characters.");
    EXPECT_EQ(ThrownText([&] { setAccount(L"n", (longestUser + L"u").c_str()); }),
              L"The offline user is longer than 256 characters.");
    // Switching offline mode off keeps the stored account.
    setOffline(0);
    EXPECT_EQ(getOffline(), 0);
    getName(name);
    getUser(user);
    EXPECT_EQ(std::wstring(name), longestName);
    EXPECT_EQ(std::wstring(user), longestUser);
    setAccount(L"", L"");
    EXPECT_NE(getOffline(), 0) << "storing the offline account switches offline mode on";
}

TEST_F(StowkeeperLibrary, OfflineFlagIsReadOnceAndKeptUntilItIsSet) {
    UseCurrentDatabase();
    const auto getOffline = Entry<GetHourGlintOfflineFn>(kGetHourGlintOffline);
    // Writes the setting in the database without the library, to show when the library reads it.
    const auto storeBehind = [&](const wchar_t* value) {
        File().Execute(std::wstring(L"UPDATE SETTINGS SET SETT_VALUE = '") + value +
                       L"' WHERE SETT_FIELD = 'HOUR_GLINT_OFFLINE'");
    };
    EXPECT_EQ(getOffline(), 0);
    storeBehind(L"1");
    // The library answers with the value it read at the first call.
    EXPECT_EQ(getOffline(), 0) << "the kept value";
    // Setting the flag makes the next get read the database again, once.
    Entry<SetHourGlintOfflineFn>(kSetHourGlintOffline)(0);
    storeBehind(L"1");
    EXPECT_NE(getOffline(), 0) << "read again once after the set";
    storeBehind(L"0");
    EXPECT_NE(getOffline(), 0) << "and kept again";
}

TEST_F(StowkeeperLibrary, GotoLinksAreAddedEditedListedAndDeleted) {
    UseCurrentDatabase();
    // A second account, so its link must stay out of acme's listing.
    Entry<RememberLoginFn>(kRememberLogin)(0, 0, L"freshbooks", L"acme", L"t", L"", L"me", 1, 0, 0);
    Entry<RememberLoginFn>(kRememberLogin)(0, 0, L"freshbooks", L"other", L"t", L"", L"me", 1, 0, 0);
    const long account = Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", L"acme");
    const long other = Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", L"other");
    const auto add = Entry<AddGotoLinkInfoFn>(kAddGotoLinkInfo);
    const auto list = Entry<GetAllGotoLinksFn>(kGetAllGotoLinks);
    const auto info = Entry<GetGotoLinkInfoFn>(kGetGotoLinkInfo);

    TextMap links;
    list(account, &links);
    EXPECT_TRUE(links.empty());
    add(account, L"Invoices", L"https://acme.example/invoices");
    // The longest name (50) and link (8 + 492 = 500) that fit.
    add(account, std::wstring(50, L'n').c_str(), (L"https://" + std::wstring(492, L'l')).c_str());
    add(other, L"Elsewhere", L"https://other.example/");
    list(account, &links);
    ASSERT_EQ(links.size(), 2u);
    // The map orders by id, so first is the Invoices link.
    const long first = links.begin()->first, second = links.rbegin()->first;
    EXPECT_EQ(links.begin()->second, L"Invoices");
    EXPECT_EQ(links.rbegin()->second, std::wstring(50, L'n')) << "a new link has the highest id";

    // 50 + 1 and 500 + 1, the limits plus terminators.
    wchar_t name[51], link[501];
    info(second, name, link);
    EXPECT_EQ(std::wstring(link), L"https://" + std::wstring(492, L'l'));
    Entry<EditGotoLinkInfoFn>(kEditGotoLinkInfo)(first, L"Time", L"https://acme.example/time");
    info(first, name, link);
    EXPECT_EQ(std::wstring(name), L"Time");
    EXPECT_EQ(std::wstring(link), L"https://acme.example/time");
    // Editing the link leaves it under its account.
    EXPECT_EQ(File().Number(L"SELECT ACCOUNT_ID FROM GOTO_LINKS WHERE OBJECT_ID = " + Id(first)), account);

    EXPECT_EQ(ThrownText([&] { add(account, std::wstring(51, L'n').c_str(), L"l"); }),
              L"The link name is longer than 50 characters.");
    EXPECT_EQ(ThrownText([&] { add(account, L"n", std::wstring(501, L'l').c_str()); }),
              L"The link is longer than 500 characters.");

    Entry<DeleteGotoLinkFn>(kDeleteGotoLink)(first);
    // Deleting a link that is already gone must not fail.
    Entry<DeleteGotoLinkFn>(kDeleteGotoLink)(first);
    // Emptied first so the next listing shows only what is stored now.
    Entry<FreeMapFn>(kFreeMap)(&links);
    list(account, &links);
    EXPECT_EQ(links, (TextMap{{second, std::wstring(50, L'n')}}));
    Entry<FreeMapFn>(kFreeMap)(&links);
}

TEST_F(StowkeeperLibrary, SyncIdsRise) {
    UseCurrentDatabase();
    const auto newSyncId = Entry<GetNewSyncIDFn>(kGetNewSyncID);
    // 0 and 1 are the two operations; each call adds an FB_SYNCS row stamped with its operation
    // and start time, and a later call gets a larger id.
    const long download = newSyncId(0), upload = newSyncId(1);
    EXPECT_GT(download, 0);
    EXPECT_GT(upload, download);
    EXPECT_EQ(File().Number(L"SELECT CAST(OPERATION AS INTEGER) FROM FB_SYNCS WHERE OBJECT_ID = " + Id(download)), 0);
    EXPECT_EQ(File().Number(L"SELECT CAST(OPERATION AS INTEGER) FROM FB_SYNCS WHERE OBJECT_ID = " + Id(upload)), 1);
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM FB_SYNCS WHERE STARTED_AT IS NOT NULL"), 2);
    // What each run stamped its rows for.
    const auto operation = Entry<GetSyncOperationFn>(kGetSyncOperation);
    EXPECT_EQ(operation(download), 0);
    EXPECT_EQ(operation(upload), 1);
    // -1 for an id with no sync row, including 0.
    EXPECT_EQ(operation(upload + 1000), -1);
    EXPECT_EQ(operation(0), -1);
}

TEST_F(StowkeeperLibrary, SavedTimersAreAddedListedUpdatedAndRemoved) {
    UseCurrentDatabase();
    const auto remember = Entry<RememberLoginFn>(kRememberLogin);
    remember(0, 0, L"freshbooks", L"acme", L"t", L"", L"me", 1, 0, 0);
    remember(0, 0, L"freshbooks", L"other", L"t", L"", L"me", 1, 0, 0);
    const long account = Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", L"acme");
    const long other = Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", L"other");
    const auto add = Entry<AddTimeCounterFn>(kAddTimeCounter);
    const auto update = Entry<UpdateTimeCounterFn>(kUpdateTimeCounter);
    const auto get = Entry<GetTimeCounterFn>(kGetTimeCounter);

    // 2026-03-14 09:30:13.4 and later; stored to the second.
    const double first = 46095.395988426, start = 46095.5, last = 46095.6;
    std::vector<long> active;
    // Statuses 1, 2 and 4 count as active and 3 and 0 do not; ids are pushed in rising order, so
    // the sorted listing compares directly.
    for (short status : {1, 2, 3, 4, 0}) {
        const long id = add(account, 11, 22, 33, L"notes", first, start, last, status);
        if (status == 1 || status == 2 || status == 4)
            active.push_back(id);
    }
    // The other account's active counter must not appear in acme's listing.
    add(other, 1, 2, 3, L"", first, start, last, 1);
    IdList listed;
    Entry<GetActiveTimeCountersFn>(kGetActiveTimeCounters)(account, &listed);
    std::vector<long> listedIds(listed.begin(), listed.end());
    std::sort(listedIds.begin(), listedIds.end());
    EXPECT_EQ(listedIds, active);
    Entry<FreeListFn>(kFreeList)(&listed);

    const long id = active.front();
    long project = 0, task = 0, client = 0;
    double originalStart = 0, currentStart = 0, lastActive = 0;
    short status = 0;
    // 2000 + 1, the notes limit plus terminator.
    wchar_t notes[2001];
    get(id, &project, &task, &client, notes, &originalStart, &currentStart, &lastActive, &status);
    EXPECT_EQ(project, 11);
    EXPECT_EQ(task, 22);
    EXPECT_EQ(client, 33);
    EXPECT_EQ(std::wstring(notes), L"notes");
    EXPECT_NEAR(originalStart, 46095.395983796, 1e-9) << "rounded to 09:30:13";
    EXPECT_DOUBLE_EQ(currentStart, start);
    EXPECT_EQ(status, 1);

    // The first update writes; repeating its values writes nothing; any change writes again.
    const std::wstring longestNotes(2000, L'n');
    update(id, 11, 22, 33, longestNotes.c_str(), first, start, last, 2);
    // Changed behind the library: if the repeated update still reads "changed behind" below, it
    // wrote nothing, because the library compares with the values it last wrote rather than with
    // the row.
    File().Execute(L"UPDATE TIME_COUNTERS SET NOTES = 'changed behind' WHERE OBJECT_ID = " + Id(id));
    update(id, 11, 22, 33, longestNotes.c_str(), first, start, last, 2);
    EXPECT_EQ(File().Text(L"SELECT NOTES FROM TIME_COUNTERS WHERE OBJECT_ID = " + Id(id)), L"changed behind");
    // Only the letter case of the last character differs, and that still counts as a change.
    const std::wstring otherCase = std::wstring(1999, L'n') + L"N";
    update(id, 11, 22, 33, otherCase.c_str(), first, start, last, 2);
    get(id, &project, &task, &client, notes, &originalStart, &currentStart, &lastActive, &status);
    EXPECT_EQ(std::wstring(notes), otherCase);
    EXPECT_EQ(status, 2);
    // 2001 characters, one past the limit.
    EXPECT_EQ(ThrownText([&] { update(id, 11, 22, 33, (longestNotes + L"n").c_str(), first, start, last, 2); }),
              L"The notes is longer than 2000 characters.");

    // Removing forgets the last written values: repeating them afterwards fails on the missing row.
    Entry<RemoveTimeCounterFn>(kRemoveTimeCounter)(id);
    // Removing again must not fail.
    Entry<RemoveTimeCounterFn>(kRemoveTimeCounter)(id);
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM TIME_COUNTERS WHERE OBJECT_ID = " + Id(id)), 0);
    EXPECT_EQ(ThrownText([&] { update(id, 11, 22, 33, otherCase.c_str(), first, start, last, 2); }),
              L"No saved timer with the id " + Id(id) + L" is stored.");
}

TEST_F(StowkeeperLibrary, DeleteAccountLeavesNothingOfTheAccount) {
    UseCurrentDatabase();
    const auto remember = Entry<RememberLoginFn>(kRememberLogin);
    // acme gets two logins and "kept" one, so deletion must separate them.
    const long login = remember(0, 0, L"freshbooks", L"acme", L"t1", L"p", L"one", 1, 1, 1);
    remember(0, 0, L"freshbooks", L"acme", L"t2", L"", L"two", 1, 0, 0);
    const long keptLogin = remember(0, 0, L"freshbooks", L"kept", L"t3", L"", L"three", 1, 0, 0);
    const long account = Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", L"acme");
    const long kept = Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", L"kept");
    // A resave, so acme's first login has been saved twice before deletion.
    remember(account, login, L"freshbooks", L"acme", L"t1b", L"p", L"one", 1, 1, 1);
    Entry<AddGotoLinkInfoFn>(kAddGotoLinkInfo)(account, L"Go", L"https://acme.example/");
    Entry<AddGotoLinkInfoFn>(kAddGotoLinkInfo)(kept, L"Go", L"https://kept.example/");
    Entry<AddTimeCounterFn>(kAddTimeCounter)(account, 1, 2, 3, L"n", 46000.0, 46000.0, 46000.0, 1);
    Entry<AddTimeCounterFn>(kAddTimeCounter)(kept, 1, 2, 3, L"n", 46000.0, 46000.0, 46000.0, 1);

    Entry<DeleteAccountFn>(kDeleteAccount)(account);
    // Each table owned by an account: none of acme's rows is left and the kept account's single
    // row stays.
    for (const wchar_t* table : {L"ACCOUNT_LOGINS", L"GOTO_LINKS", L"TIME_COUNTERS"}) {
        EXPECT_EQ(File().Number(std::wstring(L"SELECT COUNT(*) FROM ") + table + L" WHERE ACCOUNT_ID = " + Id(account)), 0)
            << table;
        EXPECT_EQ(File().Number(std::wstring(L"SELECT COUNT(*) FROM ") + table + L" WHERE ACCOUNT_ID = " + Id(kept)), 1)
            << table;
    }
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM ACCOUNTS"), 1);
    // The account's own OBJECTS row is gone too.
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM OBJECTS WHERE OBJECT_ID = " + Id(account)), 0);
    // Only the kept account's login record is left.
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM BIN_SETTINGS"), 1);
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM BIN_SETTINGS B JOIN ACCOUNT_LOGINS L ON L.BIN_SETTINGS_ID = "
                            L"B.OBJECT_ID WHERE L.OBJECT_ID = " + Id(keptLogin)),
              1);
    // Deleting an account that is already gone must not fail.
    Entry<DeleteAccountFn>(kDeleteAccount)(account);
}

TEST_F(StowkeeperLibrary, FailureReachesTheCallerAsWideTextWithTheLockFree) {
    UseCurrentDatabase();
    // No such link: the store's message names the id.
    wchar_t name[51] = L"before", link[501] = L"before";
    // The message names the id asked for.
    EXPECT_EQ(ThrownText([&] { Entry<GetGotoLinkInfoFn>(kGetGotoLinkInfo)(424242, name, link); }),
              L"No \"Go to\" link with the id 424242 is stored.");
    // Output buffers keep their contents when the call fails.
    EXPECT_EQ(std::wstring(name), L"before");
    long project = 7;
    short status = 7;
    double time = 7.0;
    wchar_t notes[2001] = L"before";
    EXPECT_EQ(ThrownText([&] {
                  // One variable serves for project, task and client; none of the outputs may
                  // change.
                  Entry<GetTimeCounterFn>(kGetTimeCounter)(424242, &project, &project, &project, notes, &time, &time,
                                                           &time, &status);
              }),
              L"No saved timer with the id 424242 is stored.");
    EXPECT_EQ(project, 7);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(std::wstring(notes), L"before");

    // A link for an account that does not exist: the database's own message; nothing is stored.
    const std::wstring refused =
        ThrownText([&] { Entry<AddGotoLinkInfoFn>(kAddGotoLinkInfo)(424242, L"n", L"https://x.example/"); });
    // The database's message is passed on as it is, so only that it is not empty is checked.
    EXPECT_NE(refused, L"");
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM GOTO_LINKS"), 0);
    // A login for an account id that names no account: neither record, nor login, nor counter stays.
    EXPECT_NE(ThrownText([&] {
                  Entry<RememberLoginFn>(kRememberLogin)(424242, 0, L"freshbooks", L"a", L"t", L"", L"n", 1, 0, 0);
              }),
              L"");
    // The failed save left no login, no record, and not even the record counter's settings row.
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM ACCOUNT_LOGINS"), 0);
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM BIN_SETTINGS"), 0);
    EXPECT_EQ(File().Text(L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = 'LAST_ACCOUNT_LOGIN_BIN_ID'"),
              L"<no row>");

    // Another thread gets in at once.
    Bool offline = -1;
    // Run on another thread after all these failures: it must get in at once and read offline as
    // off.
    std::thread other([&] { offline = Entry<GetHourGlintOfflineFn>(kGetHourGlintOffline)(); });
    other.join();
    EXPECT_EQ(offline, 0);
}

TEST_F(StowkeeperLibrary, MalformedCipherKeySettingIsRefused) {
    UseCurrentDatabase();
    // A malformed key is refused before any account is stored.
    WriteSetting("StoreCipherKey", L"not a key");
    EXPECT_EQ(ThrownText([&] {
                  Entry<RememberLoginFn>(kRememberLogin)(0, 0, L"freshbooks", L"acme", L"t", L"", L"me", 1, 0, 0);
              }),
              L"The setting StoreCipherKey must hold 32 hexadecimal digits.");
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM ACCOUNTS"), 0);

    // A login written under one key reads back only under that key.
    WriteSetting("StoreCipherKey", L"00112233445566778899aabbccddeeff");
    // Stored under this key, then read below with the setting emptied.
    const long login = Entry<RememberLoginFn>(kRememberLogin)(0, 0, L"freshbooks", L"acme", L"t", L"", L"me", 1, 0, 0);
    WriteSetting("StoreCipherKey", L"");
    wchar_t provider[255], account[255], user[255], pass[255], name[256];
    bool rememberUser = false, rememberPassword, autoLogin;
    // Read under another key, the provider must not come back as stored, or the read is refused.
    try {
        Entry<GetAccountLoginInfoFn>(kGetAccountLoginInfo)(login, provider, account, user, pass, name, &rememberUser,
                                                            &rememberPassword, &autoLogin);
        EXPECT_NE(std::wstring(provider), L"freshbooks");
    } catch (const std::wstring&) {
        // Deciphered with the wrong key, a text may run over its field and be refused.
    }
}

}  // namespace
}  // namespace stowkeeper_test
