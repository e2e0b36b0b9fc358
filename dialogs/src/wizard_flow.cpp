/*
 * Holds the widget-free rules of the account setup wizard: which page follows which, the checks of
 * the typed account name and token with their refusal texts, and the sign-in steps. A sign-in is a
 * Connect on the connection manager followed by storing a login record. If storing throws, the
 * connection is taken back before the exception moves on.
 */
#include "dialogs/wizard_flow.h"

#include <QString>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "dialogs/account_records.h"

namespace {

// Trims with Qt's notion of white space at both ends; inner spaces stay.
std::wstring Trimmed(const std::wstring& text) { return QString::fromStdWString(text).trimmed().toStdWString(); }

}  // namespace

// -1 ends the wizard. With the skip flag, the token intro jumps straight to token entry. Every
// other page from account name up to the one before logged-in moves to page + 1, which needs those
// ids to be consecutive.
int NextSetupPage(int page, bool skipTokenHelp) {
    if (page == kPageTokenIntro && skipTokenHelp)
        return kPageEnterToken;
    if (page >= kPageAccountName && page < kPageLoggedIn)
        return page + 1;
    return -1;
}

const std::wstring& GetSpecifyAccountNameText() {
    static const std::wstring text = L"Specify Account Name.";
    return text;
}

const std::wstring& GetAccountNameNotValidText() {
    static const std::wstring text =
        L"The Account Name is the first part of your FreshBooks web address: use only letters, digits and "
        L"hyphens, at most 63 characters.";
    return text;
}

const std::wstring& GetAccountAlreadySetUpText() {
    static const std::wstring text = L"This Account Name is already set up.";
    return text;
}

const std::wstring& GetSpecifyTokenText() {
    static const std::wstring text = L"Specify authentication Token.";
    return text;
}

bool IsAccountNameLabel(const std::wstring& name) {
    // Accepts 1 to 63 ASCII letters, digits and hyphens: "my-shop" passes, while "my_shop" or a
    // 64-character name fails.
    if (name.empty() || name.size() > 63)
        return false;
    for (const wchar_t c : name) {
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        const bool digit = c >= L'0' && c <= L'9';
        if (!letter && !digit && c != L'-')
            return false;
    }
    return true;
}

PageCheck CheckAccountName(StowkeeperDLL& store, const std::wstring& typed) {
    // The trimmed text is returned even with a refusal; refusal stays empty when every check
    // passes.
    PageCheck check{Trimmed(typed), {}};
    // Checks stop at the first refusal. The store is asked only about a well-formed name, and a
    // nonzero id from it means the account is already set up.
    if (check.value.empty())
        check.refusal = GetSpecifyAccountNameText();
    else if (!IsAccountNameLabel(check.value))
        check.refusal = GetAccountNameNotValidText();
    else if (store.GetAccountId(kFreshbooksProviderText, check.value) != 0)
        check.refusal = GetAccountAlreadySetUpText();
    return check;
}

PageCheck CheckToken(const std::wstring& typed) {
    PageCheck check{Trimmed(typed), {}};
    if (check.value.empty())
        check.refusal = GetSpecifyTokenText();
    return check;
}

void SignIn(ConnectionManager& manager, const std::wstring& account, const std::wstring& token) {
    manager.Connect(PROVIDER_FRESHBOOKS, account, token, L"");
}

void RememberSignedInLogin(ConnectionManager& manager, const std::wstring& account, const std::wstring& token) {
    StoredLogin login;
    // The token is stored as the login's user, and the account as both account and display name.
    login.provider = kFreshbooksProviderText;
    login.account = account;
    login.user = token;
    login.name = account;
    login.storeUser = true;
    login.storePassword = true;
    login.autoLogin = false;
    try {
        RememberLogin(manager.GetStore(), login);
    } catch (...) {
        // A connection without its stored login would refuse the next try as already connected.
        TakeBackSignIn(manager, account, token);
        // After the rollback, the caller still sees the original exception.
        throw;
    }
}

void SignInAndRememberLogin(ConnectionManager& manager, const std::wstring& account, const std::wstring& token) {
    SignIn(manager, account, token);
    // The login is remembered only after Connect returns, so a throwing Connect stores nothing.
    RememberSignedInLogin(manager, account, token);
}

void TakeBackSignIn(ConnectionManager& manager, const std::wstring& account, const std::wstring& token) {
    // Disconnects only a connection that exists, so it can follow a sign-in that never connected.
    if (const ConnectionEntry entry = manager.GetConnection(PROVIDER_FRESHBOOKS, account, token))
        manager.Disconnect(entry->GetId());
}
