#pragma once
// The account dialogs' fixture: a connection manager on the real libraries (the local store with
// a database file of the test's own, the FreshBooks connector talking to the local service with
// the accounts "acme" and "newco"), and helpers that read back what the store holds.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "dialogs/account_records.h"
#include "own_store_database.h"

namespace dialogtest {

inline const std::wstring kAcmeToken = L"tok-acme-1234";
inline const std::wstring kNewToken = L"tok-newco-5678";

class AccountStoreFixture : public apptest::OwnStoreFixture {
protected:
    AccountStoreFixture() : OwnStoreFixture("dialogs-account") { service.AddAccount("newco", "tok-newco-5678"); }

    // Stores a FreshBooks account with one login, as the wizard does; the account's id.
    long StoreAccount(const std::wstring& name, const std::wstring& token) {
        store.RememberLogin(0, 0, kFreshbooksProviderText, name, token, L"", name, true, true, false);
        return store.GetAccountId(kFreshbooksProviderText, name);
    }

    std::map<long, std::wstring> Accounts() {
        StowkeeperMap accounts(store);
        store.GetAllAccounts(kFreshbooksProviderText, &accounts);
        return accounts.Get();
    }

    std::optional<StoredLogin> FirstLogin(const std::wstring& name) {
        const long id = store.GetAccountId(kFreshbooksProviderText, name);
        return id ? ReadFirstLogin(store, id) : std::nullopt;
    }
};

}  // namespace dialogtest
