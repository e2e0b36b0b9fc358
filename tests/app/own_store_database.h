#pragma once
// A database file of the test's own behind the real local store: while the object lives the
// user's data folder is a fresh temporary folder and no database is named in the settings, so
// the store makes its file there when it first attaches. OwnStoreFixture puts one behind the real
// libraries of RealStoreFixture.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/library_binding.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "ledgerweave/data_stream.h"
#include "ledgerweave/object.h"
#include "platform/paths.h"
#include "platform/qt/registry.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "real_store_fixture.h"
#include "store/api/stowkeeper_exports.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace apptest {

class OwnStoreDatabase {
public:
    explicit OwnStoreDatabase(const char* prefix) : data_(prefix), dataHome_("XDG_DATA_HOME", data_.path().string()) {
        platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey);
    }
    ~OwnStoreDatabase() {
        Close();
        platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey);
    }
    OwnStoreDatabase(const OwnStoreDatabase&) = delete;
    OwnStoreDatabase& operator=(const OwnStoreDatabase&) = delete;

    const std::filesystem::path& Folder() const { return data_.path(); }

    // The store registers the first stream of an (account, user) and lets later ones of the same
    // key live unregistered, owned by whoever got them alone. Holding the registered one makes
    // every store stream of the connections opened afterwards such a stream: one that is never
    // given back is lost memory, which the sanitizer build's leak check reports, and one given
    // back twice is a use after free there. Null when the store gave none.
    quillmere::ledgerWeave::DataStream* HoldRegisteredStream(StowkeeperDLL& store, const std::wstring& account,
                                                            const std::wstring& user) {
        registered_ = store.GetFreshbooksStream(account, user);
        return registered_;
    }

    // The store's own shutdown: it gives the database up (the next access attaches again) and
    // deletes the streams still registered.
    void ShutDownStore() {
        platform::SharedLibrary library(ResidentStore::LibraryPath());
        reinterpret_cast<stowkeeper::ShutdownFn>(library.Ordinal(stowkeeper::kShutdown))();
        registered_ = nullptr;
    }

    // The store loses its database: it gives the file up and the settings name one in a folder
    // that does not exist, until GiveDatabaseBack(). False when the setting could not be written.
    bool LoseDatabase() {
        ShutDownStore();
        const std::filesystem::path gone = Folder() / "gone" / "store.fdb";
        return platform::WriteRegistryString(kSettingsKey, L"DatabaseFile", platform::PathText(gone)) == platform::kRegistryOk;
    }
    void GiveDatabaseBack() { platform::DeleteRegistryValue(L"DatabaseFile", kSettingsKey); }

    // Gives the held stream back and shuts the store down; call once the connections are closed.
    void Close() {
        if (closed_)
            return;
        closed_ = true;
        if (registered_)
            registered_->Release();
        ShutDownStore();
    }

private:
    testsupport::TempDir data_;
    testsupport::ScopedEnv dataHome_;
    quillmere::ledgerWeave::DataStream* registered_ = nullptr;
    bool closed_ = false;
};

// An object's fields by number, with their texts.
using StoreFields = std::vector<std::pair<int, std::wstring>>;

// The real libraries of RealStoreFixture over a database file of each test's own. Derived
// fixtures that set up more call ASSERT_NO_FATAL_FAILURE(OwnStoreFixture::SetUp()) first; the
// connections are closed and the store shut down after the derived fixture's own teardown.
class OwnStoreFixture : public RealStoreFixture {
protected:
    using Fields = StoreFields;

    explicit OwnStoreFixture(const char* prefix) : database_(prefix) {}
    ~OwnStoreFixture() override {
        manager.DisconnectAll();
        database_.Close();
    }

    void SetUp() override {
        ASSERT_EQ(resident.Failure(), "");
        ASSERT_EQ(store.CheckDbVersion_HG(), 1);
    }

    // Saves an object of the type with the fields through the connection; the saved object.
    static auto SaveObject(const ConnectionEntry& entry, int type, const Fields& fields) {
        auto object = entry->GetConnection()->CreateObject(type);
        for (const auto& [field, text] : fields)
            object->GetWriteData()->SetValue(field, 0, text);
        object->SetModified(true);
        try {
            object->Save();
        } catch (const std::wstring& message) {
            ADD_FAILURE() << "save of type " << type << ": " << platform::WideToUtf8(message);
            throw;
        }
        return object;
    }

    OwnStoreDatabase database_;
};

}  // namespace apptest
