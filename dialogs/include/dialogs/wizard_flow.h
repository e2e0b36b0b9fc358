#pragma once
// What the account setup wizard decides, without its widgets: the order of its pages, the
// checks of the account name (page 1) and the token (page 7), and the sign-in that opens the
// new connection and stores the account's login.

#include <string>

class ConnectionManager;
class StowkeeperDLL;

// The wizard's pages, numbered as they are shown.
enum SetupAccountPage : int {
    kPageAccountName = 1,
    kPageTokenIntro = 2,
    kPageMyAccount = 3,
    kPageApiLink = 4,
    kPageApiTerms = 5,
    kPageCopyToken = 6,
    kPageEnterToken = 7,
    kPageLoggedIn = 8,
};

// The page that Next leads to from `page`; the explanation pages 3 to 6 are left out while
// `skipTokenHelp` is set. -1 after the last page.
int NextSetupPage(int page, bool skipTokenHelp);

// What a page made of the text typed into it: the value to go on with, or the refusal to show.
struct PageCheck {
    std::wstring value;
    std::wstring refusal;
    bool Accepted() const { return refusal.empty(); }
};

// The refusals of the two pages.
const std::wstring& GetSpecifyAccountNameText();      // "Specify Account Name."
const std::wstring& GetAccountNameNotValidText();     // the name is no web-address label
const std::wstring& GetAccountAlreadySetUpText();     // "This Account Name is already set up."
const std::wstring& GetSpecifyTokenText();            // "Specify authentication Token."

// True for a name that can stand as the first label of the account's web address: 1 to 63
// letters, digits and hyphens.
bool IsAccountNameLabel(const std::wstring& name);

// Page 1: the typed name trimmed; refused when empty, when it is no address label, or when a
// FreshBooks account of that name (ignoring letter case) is stored. A failure of the local store
// is thrown.
PageCheck CheckAccountName(StowkeeperDLL& store, const std::wstring& typed);

// Page 7: the typed token trimmed; refused when empty.
PageCheck CheckToken(const std::wstring& typed);

// Page 7's sign-in: opens the FreshBooks connection for the account and token, then stores the
// account and its login in the local store. When storing fails, the new connection is closed
// again before the failure is thrown, so that the user can try once more. Throws the message
// of whatever failed.
void SignInAndRememberLogin(ConnectionManager& manager, const std::wstring& account, const std::wstring& token);

// Its two halves: the sign-in itself, which waits on FreshBooks (and may run on a thread of its
// own), and the storing of the login after it (on the GUI thread).
void SignIn(ConnectionManager& manager, const std::wstring& account, const std::wstring& token);
void RememberSignedInLogin(ConnectionManager& manager, const std::wstring& account, const std::wstring& token);

// Closes the connection that a sign-in of the account and token opened, if it is open: a sign-in
// that was cancelled leaves nothing behind.
void TakeBackSignIn(ConnectionManager& manager, const std::wstring& account, const std::wstring& token);
