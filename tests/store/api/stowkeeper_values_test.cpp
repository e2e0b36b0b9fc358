// Values the store cannot keep are refused by the library with its own message naming the
// field, before the database sees them, and change nothing; texts of emoji up to each limit
// are kept whole.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/text.h"
#include "stowkeeper_fixture.h"

namespace stowkeeper_test {
namespace {

const std::wstring kEmoji = L"\U0001F600";

std::wstring Repeat(const std::wstring& piece, int times) {
    std::wstring text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::wstring Failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::wstring& text) {
        return text;
    }
    return L"<no failure>";
}

class StoredValues : public StowkeeperLibrary {
public:
    void SetUp() override {
        StowkeeperLibrary::SetUp();
        UseCurrentDatabase();
        login_ = Entry<RememberLoginFn>(kRememberLogin)(0, 0, L"freshbooks", L"acct", L"me", L"pw", L"login", 1, 1, 0);
        account_ = Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", L"acct");
        timer_ = Entry<AddTimeCounterFn>(kAddTimeCounter)(account_, 1, 2, 3, L"kept", 45000.25, 45000.5, 45000.75, 1);
        Entry<AddGotoLinkInfoFn>(kAddGotoLinkInfo)(account_, L"home", L"https://example.org/");
        link_ = File().Number(L"SELECT MAX(OBJECT_ID) FROM GOTO_LINKS");
    }

    // Everything a refused call could have touched.
    std::wstring Snapshot() {
        std::wstring text;
        for (const wchar_t* table : {L"OBJECTS", L"ACCOUNTS", L"ACCOUNT_LOGINS", L"BIN_SETTINGS", L"SETTINGS",
                                     L"GOTO_LINKS", L"TIME_COUNTERS"})
            text += std::wstring(table) + L"=" +
                    std::to_wstring(File().Number(std::wstring(L"SELECT COUNT(*) FROM ") + table)) + L" ";
        text += File().Text(L"SELECT NOTES || '|' || CAST(START_TIME AS VARCHAR(30)) || '|' || "
                            L"CAST(LAST_ACTIVE_TIME AS VARCHAR(30)) FROM TIME_COUNTERS WHERE OBJECT_ID = " +
                            std::to_wstring(timer_));
        text += L" " + File().Text(L"SELECT GOTO_NAME || '|' || GOTO_LINK FROM GOTO_LINKS");
        text += L" " + File().Text(L"SELECT LIST(SETT_VALUE) FROM SETTINGS");
        return text;
    }

    long login_ = 0, account_ = 0, timer_ = 0, link_ = 0;
};

TEST_F(StoredValues, ValuesTheStoreCannotKeepAreRefusedNamingTheFieldAndChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double year50 = -675000.0, year10000 = 2958466.0;
    const auto add = Entry<AddTimeCounterFn>(kAddTimeCounter);
    const auto update = Entry<UpdateTimeCounterFn>(kUpdateTimeCounter);
    const auto get = Entry<GetTimeCounterFn>(kGetTimeCounter);
    const auto remember = Entry<RememberLoginFn>(kRememberLogin);
    const auto addLink = Entry<AddGotoLinkInfoFn>(kAddGotoLinkInfo);
    const auto editLink = Entry<EditGotoLinkInfoFn>(kEditGotoLinkInfo);
    const auto loginInfo = Entry<GetAccountLoginInfoFn>(kGetAccountLoginInfo);
    long id = 0;
    double time = 0;
    short status = 0;
    bool flag = false;
    wchar_t a[256], b[256], c[256], d[256], e[256];
    struct Case {
        const char* what;
        std::function<void()> call;
        std::wstring message;  // a part of the message
    };
    const std::vector<Case> cases = {
        {"start that is not a number", [&] { add(account_, 1, 2, 3, L"n", 45000, nan, 45000, 1); },
         L"The start time is not a date"},
        {"infinite original start", [&] { add(account_, 1, 2, 3, L"n", inf, 45000, 45000, 1); },
         L"The original start time is not a date"},
        {"update with a year before 100", [&] { update(timer_, 1, 2, 3, L"n", 45000, year50, 45000, 1); },
         L"The start time is not a date"},
        {"update with a year after 9999", [&] { update(timer_, 1, 2, 3, L"n", 45000, 45000, year10000, 1); },
         L"The last active time is not a date"},
        {"notes beyond their column", [&] { add(account_, 1, 2, 3, Repeat(kEmoji, 1501).c_str(), 45000, 45000, 45000, 1); },
         L"The notes is too long for the local store: it takes 6004 bytes as UTF-8, and at most 6000 fit"},
        {"provider beyond its column",
         [&] { remember(0, 0, (Repeat(kEmoji, 37) + L"abc").c_str(), L"other", L"u", L"p", L"n", 1, 1, 0); },
         L"The provider is too long for the local store: it takes 151 bytes"},
        {"link name beyond its column", [&] { addLink(account_, (Repeat(kEmoji, 37) + L"abc").c_str(), L"x"); },
         L"The goto name is too long"},
        {"link beyond its column", [&] { editLink(link_, L"home", Repeat(kEmoji, 376).c_str()); },
         L"The goto link is too long"},
        {"timer without a place for the project id",
         [&] { get(timer_, nullptr, &id, &id, a, &time, &time, &time, &status); },
         L"GetTimeCounter was given no place for the project id"},
        {"timer without a place for the status", [&] { get(timer_, &id, &id, &id, a, &time, &time, &time, nullptr); },
         L"GetTimeCounter was given no place for the status"},
        {"login without a place for a flag",
         [&] { loginInfo(login_, a, b, c, d, e, &flag, nullptr, &flag); },
         L"GetAccountLoginInfo was given no place for the remember-password flag"},
        {"accounts without a map", [&] { Entry<GetAllAccountsFn>(kGetAllAccounts)(L"freshbooks", nullptr); },
         L"GetAllAccounts was given no place"},
        {"logins without a map", [&] { Entry<GetAllAccountLoginsFn>(kGetAllAccountLogins)(account_, nullptr); },
         L"GetAllAccountLogins was given no place"},
        {"auto-logins without a map", [&] { Entry<GetAllAutoLoginsFn>(kGetAllAutoLogins)(nullptr); },
         L"GetAllAutoLogins was given no place"},
        {"links without a map", [&] { Entry<GetAllGotoLinksFn>(kGetAllGotoLinks)(account_, nullptr); },
         L"GetAllGotoLinks was given no place"},
        {"timers without a list", [&] { Entry<GetActiveTimeCountersFn>(kGetActiveTimeCounters)(account_, nullptr); },
         L"GetActiveTimeCounters was given no place"},
    };
    const std::wstring before = Snapshot();
    ASSERT_NE(std::wstring::npos, before.find(L"kept|")) << platform::WideToUtf8(before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring message = Failure(c.call);
        EXPECT_NE(std::wstring::npos, message.find(c.message)) << platform::WideToUtf8(message);
        EXPECT_EQ(before, Snapshot());
    }
}

TEST_F(StoredValues, EmojiTextsUpToEachLimitAreKeptWhole) {
    const auto get = Entry<GetTimeCounterFn>(kGetTimeCounter);
    long id = 0;
    double time = 0;
    short status = 0;
    bool flag = false;
    // Notes: 6000 bytes; link name: 150 bytes; link: 1500 bytes; the login record: 254 UTF-16
    // units per text; the offline account name and user: 255 characters and 256 UTF-16 units.
    const std::wstring notes = Repeat(kEmoji, 1500);
    const std::wstring linkName = Repeat(kEmoji, 37) + L"ab";
    const std::wstring link = Repeat(kEmoji, 375);
    const std::wstring provider = Repeat(kEmoji, 37) + L"ab", account = Repeat(kEmoji, 127);
    const std::wstring offlineName = Repeat(kEmoji, 255), offlineUser = Repeat(kEmoji, 128);

    const long timer = Entry<AddTimeCounterFn>(kAddTimeCounter)(account_, 1, 2, 3, notes.c_str(), 45000, 45000, 45000, 1);
    std::vector<wchar_t> notesOut(kMaxTimerNotesLength + 1);
    get(timer, &id, &id, &id, notesOut.data(), &time, &time, &time, &status);
    EXPECT_EQ(notes, notesOut.data());

    Entry<EditGotoLinkInfoFn>(kEditGotoLinkInfo)(link_, linkName.c_str(), link.c_str());
    std::vector<wchar_t> nameOut(kMaxGotoNameLength + 1), linkOut(kMaxGotoLinkLength + 1);
    Entry<GetGotoLinkInfoFn>(kGetGotoLinkInfo)(link_, nameOut.data(), linkOut.data());
    EXPECT_EQ(linkName, nameOut.data());
    EXPECT_EQ(link, linkOut.data());

    const long login = Entry<RememberLoginFn>(kRememberLogin)(0, 0, provider.c_str(), account.c_str(), account.c_str(),
                                                             account.c_str(), L"n", 1, 1, 0);
    wchar_t p[256], a[256], u[256], w[256], n[256];
    Entry<GetAccountLoginInfoFn>(kGetAccountLoginInfo)(login, p, a, u, w, n, &flag, &flag, &flag);
    EXPECT_EQ(provider, p);
    EXPECT_EQ(account, a);
    EXPECT_EQ(account, u);
    EXPECT_EQ(account, w);

    Entry<SetHourGlintOfflineAccountFn>(kSetHourGlintOfflineAccount)(offlineName.c_str(), offlineUser.c_str());
    wchar_t nameBack[256], userBack[257];
    Entry<GetHourGlintOfflineAccountNameFn>(kGetHourGlintOfflineAccountName)(nameBack);
    Entry<GetHourGlintOfflineAccountUserFn>(kGetHourGlintOfflineAccountUser)(userBack);
    EXPECT_EQ(offlineName, nameBack);
    EXPECT_EQ(offlineUser, userBack);

    // One emoji more than its record holds is refused in the record's own measure.
    EXPECT_NE(std::wstring::npos,
              Failure([&] {
                  Entry<SetHourGlintOfflineAccountFn>(kSetHourGlintOfflineAccount)(L"n", (offlineUser + kEmoji).c_str());
              }).find(L"256 UTF-16 units"));
}

}  // namespace
}  // namespace stowkeeper_test
