/*
 * Reads and writes the FreshBooks accounts and their logins in the local store, in the shapes the
 * account dialogs use.
 */
#include "dialogs/account_records.h"

#include <QString>

#include <algorithm>

#include "app/library_binding.h"

// Names are compared case-insensitively through QString. For example, ids 2 "beta", 5 "Alpha" and
// 7 "alpha" arrive as beta, Alpha, alpha and sort to Alpha(5), alpha(7), beta(2).
std::vector<AccountRow> SortedAccountRows(const std::map<long, std::wstring>& accounts) {
    std::vector<AccountRow> rows;
    rows.reserve(accounts.size());
    for (const auto& [id, name] : accounts)
        rows.push_back({name, id});
    // The map gives them by id, so a stable sort keeps equal names in id order.
    std::stable_sort(rows.begin(), rows.end(), [](const AccountRow& a, const AccountRow& b) {
        return QString::compare(QString::fromStdWString(a.name), QString::fromStdWString(b.name),
                                Qt::CaseInsensitive) < 0;
    });
    return rows;
}

std::vector<AccountRow> LoadAccountRows(StowkeeperDLL& store) {
    StowkeeperMap accounts(store);
    store.GetAllAccounts(kFreshbooksProviderText, &accounts);
    return SortedAccountRows(accounts.Get());
}

// Returns nothing when the account has no logins. Otherwise it reads the login at begin() of the
// id-ordered map, which is the one with the lowest id.
std::optional<StoredLogin> ReadFirstLogin(StowkeeperDLL& store, long accountId) {
    StowkeeperMap logins(store);
    store.GetAllAccountLogins(accountId, &logins);
    if (logins.Get().empty())
        return std::nullopt;
    StoredLogin login;
    login.accountId = accountId;
    login.loginId = logins.Get().begin()->first;
    store.GetAccountLoginInfo(login.loginId, login.provider, login.account, login.user, login.password, login.name,
                              login.storeUser, login.storePassword, login.autoLogin);
    return login;
}

void RememberLogin(StowkeeperDLL& store, const StoredLogin& login) {
    // Every field is written back under the login's own account and login ids.
    store.RememberLogin(login.accountId, login.loginId, login.provider, login.account, login.user, login.password,
                        login.name, login.storeUser, login.storePassword, login.autoLogin);
}
