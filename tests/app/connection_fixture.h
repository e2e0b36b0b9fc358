#pragma once
// A connection manager on the real FreshBooks connector, talking to the local FreshBooks service
// (accounts "acme" and "bravo"), and on the stand-in local store.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/connection_manager.h"
#include "app/library_binding.h"
#include "app_test_support.h"
#include "testsupport/fb_service.h"

namespace apptest {

class ConnectionFixture : public ::testing::Test {
protected:
    ConnectionFixture() {
        service.AddAccount("acme", "tok-acme-1234");
        service.AddAccount("bravo", "tok-bravo-5678");
        setenv("HG_FRESHBOOKS_ENDPOINT", service.EndpointTemplate().c_str(), 1);
        setenv("HG_FRESHBOOKS_TIMEOUT_MS", "5000", 1);
    }

    static std::filesystem::path Bin() { return HG_TEST_BIN_DIR; }

    UserFolders folders;
    BoxRecorder boxes;
    testsupport::FreshbooksService service;
    StowkeeperDLL store{FakeLibrary("stowkeeper")};
    TallyportDLL tallyport{Bin() / "libtallyport.so"};
    BillportDLL billport{Bin() / "libbillport.so"};
    ScriptedDialogs dialogs;
    ConnectionManager manager{&store, &tallyport, &billport, &dialogs};
    FakeProbe probe{"stowkeeper"};
};

}  // namespace apptest
