#pragma once
// A connection manager on the real libraries, bound by ordinal from the build's folder:
// libstowkeeper.so (kept loaded for the rest of the process), libtallyport.so talking to the local
// FreshBooks service (account "acme"), and libbillport.so.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app_test_support.h"
#include "testsupport/fb_service.h"

namespace apptest {

class RealStoreFixture : public ::testing::Test {
protected:
    RealStoreFixture() {
        service.AddAccount("acme", "tok-acme-1234");
        setenv("HG_FRESHBOOKS_ENDPOINT", service.EndpointTemplate().c_str(), 1);
        setenv("HG_FRESHBOOKS_TIMEOUT_MS", "5000", 1);
    }

    static std::filesystem::path Bin() { return HG_TEST_BIN_DIR; }

    ResidentStore resident;
    BoxRecorder boxes;
    testsupport::FreshbooksService service;
    StowkeeperDLL store{Bin() / "libstowkeeper.so"};
    TallyportDLL tallyport{Bin() / "libtallyport.so"};
    BillportDLL billport{Bin() / "libbillport.so"};
    ScriptedDialogs dialogs;
    ConnectionManager manager{&store, &tallyport, &billport, &dialogs};
};

}  // namespace apptest
