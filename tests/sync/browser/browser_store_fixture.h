#pragma once
// The real libstowkeeper.so with a database file of each test's own, in offline mode for the
// account "acme": the connection manager's data connection is then the local store's, opened by
// OpenStore(). Save() writes clients, projects, tasks and time entries into the store through it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/connection_manager.h"
#include "app/settings.h"
#include "ledgerweave/data_stream.h"
#include "ledgerweave/object.h"
#include "platform/qt/registry.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "real_store_fixture.h"
#include "store/api/stowkeeper_exports.h"
#include "testsupport/temp_dir.h"

namespace browsertest {

namespace lw = quillmere::ledgerWeave;
using Fields = std::vector<std::pair<int, std::wstring>>;

inline const std::wstring kAccount = L"acme";
inline const std::wstring kToken = L"tok-acme-1234";

class BrowserStoreFixture : public apptest::RealStoreFixture {
protected:
    BrowserStoreFixture() {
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
        // Holding the registered stream of the key makes every stream of the connections below one
        // that its connection gives back alone.
        registered_ = store.GetFreshbooksStream(kAccount, kToken);
        ASSERT_NE(registered_, nullptr);
        store.SetHourGlintOfflineAccount(kAccount, kToken);
        store.SetHourGlintOffline(true);
    }

    ~BrowserStoreFixture() override {
        manager.DisconnectAll();
        store.SetHourGlintOffline(false);
        if (registered_)
            registered_->Release();
        // The store's own shutdown gives the database up before the file goes.
        platform::SharedLibrary library(apptest::ResidentStore::LibraryPath());
        reinterpret_cast<stowkeeper::ShutdownFn>(library.Ordinal(stowkeeper::kShutdown))();
        platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey);
        if (oldData_)
            setenv("XDG_DATA_HOME", oldData_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // The local store's connection, which is the manager's data connection from now on.
    ConnectionEntry OpenStore() { return manager.GetConnection(PROVIDER_LOCAL_STORE, kAccount, kToken); }

    // Saves one object of the type with the fields through the local store's connection.
    void Save(int type, const Fields& fields) {
        auto object = OpenStore()->GetConnection()->CreateObject(type);
        for (const auto& [field, text] : fields)
            object->GetWriteData()->SetValue(field, 0, text);
        object->SetModified(true);
        try {
            object->Save();
        } catch (const std::wstring& message) {
            ADD_FAILURE() << "save of type " << type << ": " << platform::WideToUtf8(message);
            throw;
        }
    }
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

private:
    testsupport::TempDir data_{"browser-store"};
    std::optional<std::string> oldData_;
    lw::DataStream* registered_ = nullptr;
};

}  // namespace browsertest
