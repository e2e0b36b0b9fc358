#pragma once
// The account dialogs' fixture: a connection manager on the real libraries (the local store with
// a database file of the test's own, the FreshBooks connector talking to the local service with
// the accounts "acme" and "newco"), and helpers that read back what the store holds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "dialogs/account_records.h"
#include "platform/qt/registry.h"
#include "platform/shared_library.h"
#include "real_store_fixture.h"
#include "store/api/stowkeeper_exports.h"
#include "testsupport/temp_dir.h"

namespace dialogtest {

inline const std::wstring kAcmeToken = L"tok-acme-1234";
inline const std::wstring kNewToken = L"tok-newco-5678";

class AccountStoreFixture : public apptest::RealStoreFixture {
protected:
    AccountStoreFixture() {
        service.AddAccount("newco", "tok-newco-5678");
        // With no database named in the settings the store makes its file in the data folder,
        // which is this test's own.
        if (const char* data = std::getenv("XDG_DATA_HOME"))
            oldData_ = data;
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey);
    }

    void SetUp() override {
        ASSERT_EQ(resident.Failure(), "");
        ASSERT_EQ(store.CheckDbVersion_HG(), 1);
    }

    ~AccountStoreFixture() override {
        manager.DisconnectAll();
        ShutDownStore();
        platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey);
        if (oldData_)
            setenv("XDG_DATA_HOME", oldData_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // The store gives the database up; the next access attaches it again.
    static void ShutDownStore() {
        platform::SharedLibrary library(apptest::ResidentStore::LibraryPath());
        reinterpret_cast<stowkeeper::ShutdownFn>(library.Ordinal(stowkeeper::kShutdown))();
    }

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

    testsupport::TempDir data_{"dialogs-account"};
    std::optional<std::string> oldData_;
};

}  // namespace dialogtest
