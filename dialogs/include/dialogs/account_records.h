#pragma once
// The stored FreshBooks accounts and logins as the account dialogs read and write them through
// the local store: the account rows of the "Connect to FreshBooks" list and a login's details.

#include <map>
#include <optional>
#include <string>
#include <vector>

class StowkeeperDLL;

// The provider text under which the local store keeps FreshBooks accounts.
inline constexpr wchar_t kFreshbooksProviderText[] = L"freshbooks";

// The longest account name, token or login name the local store holds; every edit of the
// account dialogs is limited to it.
inline constexpr int kMaxAccountTextLength = 254;

struct AccountRow {
    std::wstring name;
    long id = 0;
};

// The accounts of an id-to-name map in the order the list shows them: by name, ignoring letter
// case as the local store compares names, equal names by id.
std::vector<AccountRow> SortedAccountRows(const std::map<long, std::wstring>& accounts);

// The stored FreshBooks accounts, sorted as above.
std::vector<AccountRow> LoadAccountRows(StowkeeperDLL& store);

// One stored login, as the local store gives it back and takes it again.
struct StoredLogin {
    long accountId = 0;
    long loginId = 0;
    std::wstring provider;
    std::wstring account;
    std::wstring user;  // for a FreshBooks login: the authentication token
    std::wstring password;
    std::wstring name;
    bool storeUser = false;
    bool storePassword = false;
    bool autoLogin = false;
};

// The account's first login (the smallest login id); none when the account has no login.
std::optional<StoredLogin> ReadFirstLogin(StowkeeperDLL& store, long accountId);

// Writes the login back under its account and login id.
void RememberLogin(StowkeeperDLL& store, const StoredLogin& login);
