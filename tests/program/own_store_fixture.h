#pragma once
// The real libraries (real_store_fixture.h) on a database of the test's own: the data and state
// folders point into a fresh folder, so the store makes a new database file there, and the store
// lets that file go when the test ends. Remembers the login "acme" when asked.

#include <cstdlib>
#include <optional>
#include <string>

#include "app/settings.h"
#include "platform/qt/registry.h"
#include "real_store_fixture.h"
#include "testsupport/temp_dir.h"

namespace programtest {

class OwnStoreFixture : public apptest::RealStoreFixture {
protected:
    OwnStoreFixture() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            const char* value = std::getenv(name);
            old_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
        setenv("XDG_STATE_HOME", (folder_.path() / "state").c_str(), 1);
        platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey);
    }
    ~OwnStoreFixture() override {
        manager.DisconnectAll();
        store.Shutdown();
        platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey);
        const char* names[] = {"XDG_DATA_HOME", "XDG_STATE_HOME"};
        for (int i = 0; i < 2; ++i) {
            if (old_[i])
                setenv(names[i], old_[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
    // The login of the local service's account "acme", stored with its token.
    long RememberAcme() {
        return store.RememberLogin(0, 0, L"freshbooks", L"acme", L"tok-acme-1234", L"", L"acme", true, false, true);
    }

private:
    testsupport::TempDir folder_{"hg-program"};
    std::vector<std::optional<std::string>> old_;
};

}  // namespace programtest
