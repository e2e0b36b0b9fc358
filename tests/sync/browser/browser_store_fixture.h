#pragma once
// The real libstowkeeper.so with a database file of each test's own, in offline mode for the
// account "acme": the connection manager's data connection is then the local store's, opened by
// OpenStore(). Save() writes clients, projects, tasks and time entries into the store through it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/connection_manager.h"
#include "own_store_database.h"

namespace browsertest {

namespace lw = quillmere::ledgerWeave;
using Fields = apptest::StoreFields;

inline const std::wstring kAccount = L"acme";
inline const std::wstring kToken = L"tok-acme-1234";

class BrowserStoreFixture : public apptest::OwnStoreFixture {
protected:
    BrowserStoreFixture() : OwnStoreFixture("browser-store") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnStoreFixture::SetUp());
        // Holding the registered stream of the key makes every stream of the connections below one
        // that its connection gives back alone.
        ASSERT_NE(database_.HoldRegisteredStream(store, kAccount, kToken), nullptr);
        store.SetHourGlintOfflineAccount(kAccount, kToken);
        store.SetHourGlintOffline(true);
    }

    ~BrowserStoreFixture() override {
        manager.DisconnectAll();
        store.SetHourGlintOffline(false);
    }

    // The local store's connection, which is the manager's data connection from now on.
    ConnectionEntry OpenStore() { return manager.GetConnection(PROVIDER_LOCAL_STORE, kAccount, kToken); }

    // Saves one object of the type with the fields through the local store's connection.
    void Save(int type, const Fields& fields) { SaveObject(OpenStore(), type, fields); }
    void SaveClient(const std::wstring& id, const std::wstring& organization) {
        Save(lw::kFreshbooksClient, {{1, id}, {4, organization}});
    }
    void SaveTask(const std::wstring& id, const std::wstring& name) { Save(lw::kFreshbooksTask, {{1, id}, {2, name}}); }
    void SaveProject(const std::wstring& id, const std::wstring& name, const std::wstring& clientId) {
        Save(lw::kFreshbooksProject, {{1, id}, {2, name}, {6, clientId}});
    }
    void SaveEntry(const std::wstring& projectId, const std::wstring& taskId, const std::wstring& hours,
                   const std::wstring& notes, const std::wstring& date) {
        Save(lw::kFreshbooksTimeEntry, {{2, projectId}, {3, taskId}, {4, hours}, {5, notes}, {6, date}});
    }
};

}  // namespace browsertest
