#pragma once
// Binds the built libstowkeeper.so by ordinal, as the program does, over a database file of
// its own in a temporary folder. The per-user settings and data folders of the process point
// into that folder too.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/shared_library.h"
#include "store/api/stowkeeper_exports.h"
#include "store/db/session.h"
#include "testsupport/temp_dir.h"

namespace stowkeeper_test {

using namespace stowkeeper;

std::filesystem::path LibraryPath();

// One message box the library asked the hook to answer.
struct Prompt {
    int kind;
    std::wstring caption;
    std::wstring text;
};

// Reads and changes the database file beside the library, through a session of the test's own.
class StoreFile {
public:
    explicit StoreFile(const std::filesystem::path& path);
    ~StoreFile();

    long Number(const std::wstring& query);
    std::wstring Text(const std::wstring& query);
    std::vector<unsigned char> Bytes(const std::wstring& query);
    void Execute(const std::wstring& statement);
    void SetSetting(const std::wstring& name, const std::wstring& value);

private:
    DatabaseSession session_;
};

class StowkeeperLibrary : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A new database file at version 1.00 and the "DatabaseFile" setting naming it.
    std::filesystem::path NewDatabase(const std::string& name);
    // A database at the program's version, a copy of the template of new databases, checked by
    // the library's own version check.
    void UseCurrentDatabase(const std::string& name = "store");

    template <class Function>
    Function Entry(Ordinal ordinal) {
        void* entry = library_->Ordinal(ordinal);
        if (!entry)
            ADD_FAILURE() << "no entry for ordinal " << ordinal;
        return reinterpret_cast<Function>(entry);
    }

    // The file the library works on, opened by the test.
    StoreFile& File();
    // Lets the library give the database up (and the test's session too).
    void ReleaseDatabases();

    static void WriteSetting(const char* name, const std::wstring& value);

    std::unique_ptr<testsupport::TempDir> folder_;
    std::unique_ptr<platform::SharedLibrary> library_;
    std::filesystem::path database_;
    std::unique_ptr<StoreFile> file_;
    std::vector<Prompt> prompts_;
    int answer_ = 0;  // the hook's answer to questions
};

}  // namespace stowkeeper_test
