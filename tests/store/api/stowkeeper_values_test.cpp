// Values the store cannot keep are refused by the library with its own message naming the
// field, before the database sees them, and change nothing; texts of emoji up to each limit
// are kept whole.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>

#include "platform/text.h"
#include "stowkeeper_fixture.h"

namespace stowkeeper_test {
namespace {

// One code point outside the Basic Multilingual Plane: four bytes in UTF-8 and two UTF-16 units.
// That makes byte and unit limits differ from the character count, e.g. 1500 of them are 6000
// bytes.
const std::wstring kEmoji = L"\U0001F600";

// Concatenates `piece` `times` times; zero or a negative count gives an empty text.
std::wstring Repeat(const std::wstring& piece, int times) {
    std::wstring text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Runs `call` and returns the text of a thrown std::wstring, the form in which the library's
// refusals arrive here. Any other exception type passes through. A call that returns normally
// yields the marker "<no failure>", so an expected success can be checked by comparing with it.
std::wstring Failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::wstring& text) {
        return text;
    }
    return L"<no failure>";
}

// Opens a current database and fills the fixture's ids from one login, its account, a timer with
// the notes "kept" and one "Go to" link. It also resolves the library entry points that the tests
// call directly.
class StoredValues : public StowkeeperLibrary {
public:
    void SetUp() override {
        // The base fixture is set up first, and a database is chosen before any entry point
        // touches it.
        StowkeeperLibrary::SetUp();
        UseCurrentDatabase();
        add = Entry<AddTimeCounterFn>(kAddTimeCounter);
        update = Entry<UpdateTimeCounterFn>(kUpdateTimeCounter);
        get = Entry<GetTimeCounterFn>(kGetTimeCounter);
        remember = Entry<RememberLoginFn>(kRememberLogin);
        addLink = Entry<AddGotoLinkInfoFn>(kAddGotoLinkInfo);
        editLink = Entry<EditGotoLinkInfoFn>(kEditGotoLinkInfo);
        // Passing 0, 0 makes a new login, and with it the account that the next line looks up by
        // the same provider and account name.
        login_ = remember(0, 0, L"freshbooks", L"acct", L"me", L"pw", L"login", 1, 1, 0);
        account_ = Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", L"acct");
        // The notes "kept" are what ExpectRefused looks for in the snapshot before it trusts any
        // comparison.
        timer_ = add(account_, 1, 2, 3, L"kept", 45000.25, 45000.5, 45000.75, 1);
        addLink(account_, L"home", L"https://example.org/");
        // Takes the largest link id, on the assumption that the link just added is the newest row
        // in GOTO_LINKS.
        link_ = File().Number(L"SELECT MAX(OBJECT_ID) FROM GOTO_LINKS");
    }

    // Everything a refused call could have touched.
    std::wstring Snapshot() {
        // Row counts of every table a refused call could write, as "NAME=count " pairs.
        std::wstring text;
        for (const wchar_t* table : {L"OBJECTS", L"ACCOUNTS", L"ACCOUNT_LOGINS", L"BIN_SETTINGS", L"SETTINGS",
                                     L"GOTO_LINKS", L"TIME_COUNTERS", L"FB_TIME_ENTRIES"})
            text += std::wstring(table) + L"=" +
                    std::to_wstring(File().Number(std::wstring(L"SELECT COUNT(*) FROM ") + table)) + L" ";
        // The seeded timer's notes and two of its times, joined by '|', e.g. "kept|…|…".
        text += File().Text(L"SELECT NOTES || '|' || CAST(START_TIME AS VARCHAR(30)) || '|' || "
                            L"CAST(LAST_ACTIVE_TIME AS VARCHAR(30)) FROM TIME_COUNTERS WHERE OBJECT_ID = " +
                            std::to_wstring(timer_));
        text += L" " + File().Text(L"SELECT GOTO_NAME || '|' || GOTO_LINK FROM GOTO_LINKS");
        // LIST joins all setting values, so a changed setting shows up as a different text.
        text += L" " + File().Text(L"SELECT LIST(SETT_VALUE) FROM SETTINGS");
        return text;
    }

    // One expected refusal: `what` labels the trace, `call` makes the attempt, and `message` is
    // the whole expected text or, in substring mode, a part of it.
    struct Refusal {
        const char* what;
        std::function<void()> call;
        std::wstring message;
    };

    // Each call fails with its message (or, with `part`, a message holding it) and changes nothing stored.
    void ExpectRefused(const std::vector<Refusal>& cases, bool part) {
        // Taken once, so every case is compared with the state before all of them, and a change
        // left by an earlier case also fails the cases after it.
        const std::wstring before = Snapshot();
        // Guards against a snapshot that lost the timer row, which would make every later
        // comparison pass without proving anything.
        ASSERT_NE(std::wstring::npos, before.find(L"kept|")) << platform::WideToUtf8(before);
        for (const Refusal& c : cases) {
            SCOPED_TRACE(c.what);
            // A call that does not fail yields "<no failure>", which then fails the message check.
            const std::wstring message = Failure(c.call);
            if (part)
                EXPECT_NE(std::wstring::npos, message.find(c.message)) << platform::WideToUtf8(message);
            else
                EXPECT_EQ(platform::WideToUtf8(message), platform::WideToUtf8(c.message));
            EXPECT_EQ(before, Snapshot());
        }
    }

    // Set in SetUp; timer_ and link_ are the rows that the update and edit cases aim at.
    long login_ = 0, account_ = 0, timer_ = 0, link_ = 0;
    // Entry points are null until SetUp resolves them.
    AddTimeCounterFn add = nullptr;
    UpdateTimeCounterFn update = nullptr;
    GetTimeCounterFn get = nullptr;
    RememberLoginFn remember = nullptr;
    AddGotoLinkInfoFn addLink = nullptr;
    EditGotoLinkInfoFn editLink = nullptr;
};

TEST_F(StoredValues, ValuesTheStoreCannotKeepAreRefusedNamingTheFieldAndChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Day counts named after years outside 100 to 9999, which the store refuses as dates.
    const double year50 = -675000.0, year10000 = 2958466.0;
    const auto loginInfo = Entry<GetAccountLoginInfoFn>(kGetAccountLoginInfo);
    long id = 0;
    double time = 0;
    short status = 0;
    bool flag = false;
    // Enough room for the login texts, so that only the null output in each case can cause the
    // refusal.
    wchar_t a[256], b[256], c[256], d[256], e[256];
    // Substring mode: the length messages are matched only up to their byte count. For example, 37
    // emoji plus "abc" is 37×4+3 = 151 bytes, and 1501 emoji is 6004 bytes, just over 6000. 376
    // emoji is 1504 bytes, just over the link's 1500.
    ExpectRefused({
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
    }, true);
}

TEST_F(StoredValues, EmojiTextsUpToEachLimitAreKeptWhole) {
    long id = 0;
    double time = 0;
    short status = 0;
    bool flag = false;
    // Notes: 6000 bytes; link name: 150 bytes; link: 1500 bytes; the login record: 254 UTF-16
    // units per text; the offline account name and user: 255 characters and 256 UTF-16 units.
    const std::wstring notes = Repeat(kEmoji, 1500);
    // 37×4 + 2 = 150 bytes, exactly the link-name limit.
    const std::wstring linkName = Repeat(kEmoji, 37) + L"ab";
    // 375×4 = 1500 bytes, the link limit.
    const std::wstring link = Repeat(kEmoji, 375);
    // The provider is again 150 bytes. The account is 127 emoji = 254 UTF-16 units, the login
    // record's limit; it is reused below as user and password.
    const std::wstring provider = Repeat(kEmoji, 37) + L"ab", account = Repeat(kEmoji, 127);
    // 255 emoji are 255 characters for the name; 128 emoji are 256 UTF-16 units for the user.
    const std::wstring offlineName = Repeat(kEmoji, 255), offlineUser = Repeat(kEmoji, 128);

    const long timer = Entry<AddTimeCounterFn>(kAddTimeCounter)(account_, 1, 2, 3, notes.c_str(), 45000, 45000, 45000, 1);
    // One element beyond the maximum for the terminating null.
    std::vector<wchar_t> notesOut(kMaxTimerNotesLength + 1);
    get(timer, &id, &id, &id, notesOut.data(), &time, &time, &time, &status);
    // A whole round trip: any emoji cut in half or dropped would make the texts differ.
    EXPECT_EQ(notes, notesOut.data());

    Entry<EditGotoLinkInfoFn>(kEditGotoLinkInfo)(link_, linkName.c_str(), link.c_str());
    std::vector<wchar_t> nameOut(kMaxGotoNameLength + 1), linkOut(kMaxGotoLinkLength + 1);
    Entry<GetGotoLinkInfoFn>(kGetGotoLinkInfo)(link_, nameOut.data(), linkOut.data());
    EXPECT_EQ(linkName, nameOut.data());
    EXPECT_EQ(link, linkOut.data());

    // The same 254-unit text goes into the account, user and password fields, so each of the three
    // is tested at its limit.
    const long login = Entry<RememberLoginFn>(kRememberLogin)(0, 0, provider.c_str(), account.c_str(), account.c_str(),
                                                             account.c_str(), L"n", 1, 1, 0);
    wchar_t p[256], a[256], u[256], w[256], n[256];
    Entry<GetAccountLoginInfoFn>(kGetAccountLoginInfo)(login, p, a, u, w, n, &flag, &flag, &flag);
    EXPECT_EQ(provider, p);
    EXPECT_EQ(account, a);
    EXPECT_EQ(account, u);
    EXPECT_EQ(account, w);

    Entry<SetHourGlintOfflineAccountFn>(kSetHourGlintOfflineAccount)(offlineName.c_str(), offlineUser.c_str());
    // The user buffer holds one element more than the name buffer.
    wchar_t nameBack[256], userBack[257];
    Entry<GetHourGlintOfflineAccountNameFn>(kGetHourGlintOfflineAccountName)(nameBack);
    Entry<GetHourGlintOfflineAccountUserFn>(kGetHourGlintOfflineAccountUser)(userBack);
    EXPECT_EQ(offlineName, nameBack);
    EXPECT_EQ(offlineUser, userBack);

    // One emoji more than its record holds is refused in the record's own measure.
    EXPECT_NE(std::wstring::npos,
              Failure([&] {
                  // 129 emoji are 258 UTF-16 units, two over the 256 that were just kept whole.
                  Entry<SetHourGlintOfflineAccountFn>(kSetHourGlintOfflineAccount)(L"n", (offlineUser + kEmoji).c_str());
              }).find(L"256 UTF-16 units"));
}

// Appends the raw number as one wchar_t, which lets a test build text with a lone surrogate or a
// value above U+10FFFF.
std::wstring WithUnit(const std::wstring& text, unsigned unit) { return text + static_cast<wchar_t>(unit); }

// Ids that name nothing of their kind, texts that are no Unicode text and empty "Go to" texts:
// each refused with the store's own message, and nothing stored changes.
// A row of `table` with its OBJECTS row, written by the test's own session; its id.
long AddRow(StoreFile& file, const std::wstring& table, const std::wstring& columns, const std::wstring& values) {
    // Every stored row has an OBJECTS row of the same id, so that row is inserted first.
    file.Execute(L"INSERT INTO OBJECTS (CREATED_ON, MODIFIED_ON) VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    // Relies on the row just inserted having the largest id.
    const long id = file.Number(L"SELECT MAX(OBJECT_ID) FROM OBJECTS");
    // `columns` and `values` are pasted into the SQL as given, so text values must arrive already
    // quoted, as the callers do.
    file.Execute(L"INSERT INTO " + table + L" (OBJECT_ID, " + columns + L") VALUES (" + std::to_wstring(id) + L", " +
                 values + L")");
    return id;
}

TEST_F(StoredValues, DeletesRefuseIdsOfAnotherKindAndTheDatabaseStillOpens) {
    // An offline time entry not yet uploaded, with its project and task.
    const std::wstring account = std::to_wstring(account_);
    // An offline, local-only project; its id is used below as the entry's PROJECT_ID.
    const long project = AddRow(File(), L"FB_PROJECTS", L"ACCOUNT_ID, PROJECT_ID, PROJECT_NAME, BILL_METHOD, LOCAL_ONLY",
                                account + L", 'Project 1', 'Offline', 'task-rate', 1");
    const long task = AddRow(File(), L"FB_TASKS", L"ACCOUNT_ID, TASK_ID, TASK_NAME, BILLABLE, LOCAL_ONLY",
                             account + L", 'Task 1', 'Offline', 1, 1");
    const long entry =
        AddRow(File(), L"FB_TIME_ENTRIES", L"ACCOUNT_ID, TIME_ENTRY_ID, PROJECT_ID, TASK_ID, HOURS, LOCAL_ONLY",
               account + L", 'TimeEntry 1', " + std::to_wstring(project) + L", " + std::to_wstring(task) + L", 1.5, 1");
    // An id from SETTINGS, which is not a link, timer or account, checks that deletes also refuse
    // ids of rows that are not objects of their kind.
    const long version = File().Number(L"SELECT OBJECT_ID FROM SETTINGS WHERE SETT_FIELD = 'version'");
    const long record = File().Number(L"SELECT BIN_SETTINGS_ID FROM ACCOUNT_LOGINS WHERE OBJECT_ID = " +
                                      std::to_wstring(login_));
    // Zero would mean a lookup found no row, and the cases built from it would test nothing.
    ASSERT_GT(entry, 0);
    ASSERT_GT(version, 0);
    ASSERT_GT(record, 0);

    const auto deleteLink = Entry<DeleteGotoLinkFn>(kDeleteGotoLink);
    const auto removeTimer = Entry<RemoveTimeCounterFn>(kRemoveTimeCounter);
    const auto deleteAccount = Entry<DeleteAccountFn>(kDeleteAccount);
    // One id of each kind. Every delete is tried with all of them except its own, which gives 3×7
    // = 21 cases if the ids are distinct.
    const std::vector<std::pair<const char*, long>> ids = {
        {"saved timer", timer_}, {"link", link_},          {"login", login_},           {"account", account_},
        {"time entry", entry},   {"project", project},     {"\"version\" setting", version}, {"login record", record}};
    struct Delete {
        const char* name;
        std::function<void(long)> call;
        std::wstring what;
        long own;
    };
    const Delete deletes[] = {{"DeleteGotoLink", deleteLink, L"\"Go to\" link", link_},
                              {"RemoveTimeCounter", removeTimer, L"saved timer", timer_},
                              {"DeleteAccount", deleteAccount, L"account", account_}};
    std::vector<Refusal> cases;
    // Each case keeps a c_str() pointer into these names. push_back on a deque never moves
    // existing elements, whereas a growing vector could leave the earlier pointers dangling.
    std::deque<std::string> names;  // the cases' names
    for (const Delete& d : deletes) {
        for (const auto& [kind, id] : ids) {
            if (id == d.own)
                continue;
            names.push_back(std::string(d.name) + " with the id of a " + kind);
            // Copies the call and the id, because the loop variables are gone by the time
            // ExpectRefused runs the cases.
            cases.push_back({names.back().c_str(), [call = d.call, id = id] { call(id); },
                             L"No " + d.what + L" with the id " + std::to_wstring(id) + L" is stored."});
        }
    }
    // Exact mode: each message must name the delete's own kind and the id it was given.
    ExpectRefused(cases, false);

    // An id that names nothing stored still deletes nothing and succeeds.
    const std::wstring before = Snapshot();
    for (const Delete& d : deletes) {
        SCOPED_TRACE(d.name);
        // 424242 is used on the assumption that no row of that id exists.
        EXPECT_EQ(Failure([&] { d.call(424242); }), L"<no failure>");
    }
    EXPECT_EQ(before, Snapshot());

    // The next start finds the database as it was.
    ReleaseDatabases();
    // A result of 1 means that the reopened file was accepted as current.
    EXPECT_EQ(Entry<CheckDbVersionFn>(kCheckDbVersion_HG)(), 1);
    // No prompt at all: a current file must not trigger the upgrade question.
    EXPECT_TRUE(prompts_.empty());
    EXPECT_EQ(before, Snapshot());
}

TEST_F(StoredValues, UnknownIdsBrokenTextsAndEmptyLinkTextsAreRefusedByName) {
    const auto linkInfo = Entry<GetGotoLinkInfoFn>(kGetGotoLinkInfo);
    const long unknown = 424242;
    long id = 7;
    double time = 7.0;
    short status = 7;
    bool flag = false;
    // Filled with "before" so that any write by a refused call is visible afterwards. The sizes
    // are larger than the 256 used elsewhere.
    wchar_t a[2001] = L"before", b[501] = L"before", c[256], d[256], e[256];
    // Stays empty unless a refused listing wrote into it.
    TextMap map;

    // Each bad unit follows a letter, so it is found inside a text and not only at its start.
    // 0xD800 and 0xDC00 are a high and a low surrogate standing alone.
    const std::wstring lone = WithUnit(L"a", 0xD800), loneLow = WithUnit(L"b", 0xDC00),
                       beyond = WithUnit(L"c", 0x110000);
    // Exact mode. The timer's and account's ids are real objects of another kind, so they must be
    // refused just like the unknown 424242.
    ExpectRefused({
        {"login of an unknown id re-saved",
         [&] { remember(account_, unknown, L"freshbooks", L"acct", L"me", L"pw", L"login", 1, 1, 0); },
         L"No login with the id 424242 is stored."},
        {"logins of an unknown account", [&] { Entry<GetAllAccountLoginsFn>(kGetAllAccountLogins)(unknown, &map); },
         L"No account with the id 424242 is stored."},
        {"logins of a timer's id", [&] { Entry<GetAllAccountLoginsFn>(kGetAllAccountLogins)(timer_, &map); },
         L"No account with the id " + std::to_wstring(timer_) + L" is stored."},
        {"login info of an unknown id",
         [&] { Entry<GetAccountLoginInfoFn>(kGetAccountLoginInfo)(unknown, a, b, c, d, e, &flag, &flag, &flag); },
         L"No login with the id 424242 is stored."},
        {"link info of an unknown id", [&] { linkInfo(unknown, a, b); },
         L"No \"Go to\" link with the id 424242 is stored."},
        {"link info of a timer's id", [&] { linkInfo(timer_, a, b); },
         L"No \"Go to\" link with the id " + std::to_wstring(timer_) + L" is stored."},
        {"link edit of an unknown id", [&] { editLink(unknown, L"n", L"https://example.org/"); },
         L"No \"Go to\" link with the id 424242 is stored."},
        {"link edit of an account's id", [&] { editLink(account_, L"n", L"https://example.org/"); },
         L"No \"Go to\" link with the id " + std::to_wstring(account_) + L" is stored."},
        {"timer of an unknown id", [&] { get(unknown, &id, &id, &id, a, &time, &time, &time, &status); },
         L"No saved timer with the id 424242 is stored."},
        {"timer of a link's id", [&] { get(link_, &id, &id, &id, a, &time, &time, &time, &status); },
         L"No saved timer with the id " + std::to_wstring(link_) + L" is stored."},
        {"timer update of an unknown id", [&] { update(unknown, 1, 2, 3, L"n", 45000, 45000, 45000, 1); },
         L"No saved timer with the id 424242 is stored."},

        {"notes with a lone high surrogate", [&] { add(account_, 1, 1, 1, lone.c_str(), 45000, 45000, 45000, 1); },
         L"The notes is not valid text: it holds U+D800, which is no Unicode character."},
        {"notes beyond U+10FFFF", [&] { update(timer_, 1, 2, 3, beyond.c_str(), 45000, 45000, 45000, 1); },
         L"The notes is not valid text: it holds U+110000, which is no Unicode character."},
        {"link name with a lone low surrogate", [&] { addLink(account_, loneLow.c_str(), L"https://example.org/"); },
         L"The link name is not valid text: it holds U+DC00, which is no Unicode character."},
        {"link with a lone surrogate", [&] { editLink(link_, L"home", lone.c_str()); },
         L"The link is not valid text: it holds U+D800, which is no Unicode character."},
        {"login user with a lone surrogate",
         [&] { remember(0, 0, L"freshbooks", L"other", lone.c_str(), L"pw", L"login", 1, 1, 0); },
         L"The user is not valid text: it holds U+D800, which is no Unicode character."},
        {"login name beyond U+10FFFF",
         [&] { remember(0, 0, L"freshbooks", L"other", L"me", L"pw", beyond.c_str(), 1, 1, 0); },
         L"The login name is not valid text: it holds U+110000, which is no Unicode character."},
        {"account name looked up with a lone surrogate",
         [&] { Entry<GetAccountIdFn>(kGetAccountId)(L"freshbooks", lone.c_str()); },
         L"The account name is not valid text: it holds U+D800, which is no Unicode character."},
        {"offline user with a lone surrogate",
         [&] { Entry<SetHourGlintOfflineAccountFn>(kSetHourGlintOfflineAccount)(L"acct", loneLow.c_str()); },
         L"The offline user is not valid text: it holds U+DC00, which is no Unicode character."},

        {"new link without a name", [&] { addLink(account_, L"", L"https://example.org/"); },
         L"The link name is empty."},
        {"new link without a target", [&] { addLink(account_, L"docs", L""); }, L"The link is empty."},
        {"link edited to no name", [&] { editLink(link_, L"", L"https://example.org/"); }, L"The link name is empty."},
        {"link edited to no target", [&] { editLink(link_, L"home", nullptr); }, L"The link is empty."},
    }, false);
    // Nothing was written into the caller's outputs or map either.
    EXPECT_EQ(std::wstring(a), L"before");
    EXPECT_EQ(std::wstring(b), L"before");
    // The scalar outputs, also set to 7, must keep the values they had before the refused calls.
    EXPECT_EQ(id, 7);
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace stowkeeper_test
