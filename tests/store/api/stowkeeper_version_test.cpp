#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "../db/child_process.h"
#include "platform/text.h"
#include "stowkeeper_fixture.h"

namespace stowkeeper_test {
namespace {

const std::wstring kVersionError = L"Database Version Error";
const std::wstring kUpgradeQuestion =
    L"Version of the main database is older then the program version\nand it must be upgraded!\n"
    L"It is strongly recommended to make a copy(Backup)\nbefore you do the upgrade.\n\n"
    L"Would you like to upgrade your database now?";
const std::wstring kUpgradeDone = L"Upgrading of the database was successful.";
const std::wstring kProgramTooOld =
    L"The program is older then the database! Obtain a newer version of the program and try again.";

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const wchar_t* kStoredVersion = L"SELECT SETT_VALUE FROM SETTINGS WHERE SETT_FIELD = 'version'";

class StowkeeperVersionCheck : public StowkeeperLibrary {
public:
    // A 1.00 database in use (it holds more than its version), so that its upgrade needs consent.
    void UseBaseDatabaseInUse(const std::string& name) {
        NewDatabase(name);
        File().SetSetting(L"in use", L"1");
    }

    // The version check of one ordinal on the database prepared last; the databases are given up
    // afterwards so that the next case attaches its own file.
    int Check(Ordinal ordinal) {
        const int result = Entry<CheckDbVersionFn>(ordinal)();
        ReleaseDatabases();
        return result;
    }

    std::wstring StoredVersion() { return File().Text(kStoredVersion); }
};

struct VersionCase {
    const char* name;
    std::function<void(StowkeeperVersionCheck&)> prepare;  // the database to check
    int answer;                                  // the answer to the upgrade question
    int result;
    std::vector<std::pair<int, std::wstring>> prompts;
    std::wstring versionAfter;
};

TEST_F(StowkeeperVersionCheck, AnswersEveryStoredVersionAlikeThroughBothExports) {
    const auto storeVersion = [](const wchar_t* text) {
        return [text](StowkeeperVersionCheck& test) {
            test.UseBaseDatabaseInUse("v");
            test.File().Execute(std::wstring(L"UPDATE SETTINGS SET SETT_VALUE = '") + text +
                                L"' WHERE SETT_FIELD = 'version'");
        };
    };
    const std::vector<VersionCase> cases = {
        {"current", [](StowkeeperVersionCheck& test) { test.UseCurrentDatabase("v"); }, 0, 1, {}, L"1.09"},
        {"newer", storeVersion(L"1.1"), 1, 0, {{kPromptError, kProgramTooOld}}, L"1.1"},
        {"zero", storeVersion(L"0"), 1, 0, {{kPromptError, kVersionError}}, L"0"},
        {"not a number", storeVersion(L"abc"), 1, 0, {{kPromptError, kVersionError}}, L"abc"},
        {"missing",
         [](StowkeeperVersionCheck& test) {
             test.UseBaseDatabaseInUse("v");
             test.File().Execute(L"DELETE FROM SETTINGS WHERE SETT_FIELD = 'version'");
         },
         1, 0, {{kPromptError, kVersionError}}, L"<no row>"},
        {"1.00 declined", [](StowkeeperVersionCheck& test) { test.UseBaseDatabaseInUse("v"); }, 0, 0,
         {{kPromptQuestion, kUpgradeQuestion}}, L"1.00"},
        {"1.00 accepted", [](StowkeeperVersionCheck& test) { test.UseBaseDatabaseInUse("v"); }, 1, 1,
         {{kPromptQuestion, kUpgradeQuestion}, {kPromptInformation, kUpgradeDone}}, L"1.09"},
        {"1.08 upgraded without asking",
         [](StowkeeperVersionCheck& test) {
             test.UseCurrentDatabase("v");
             test.ReleaseDatabases();
             test.File().Execute(L"DROP TABLE TIME_COUNTERS");
             test.File().Execute(L"UPDATE SETTINGS SET SETT_VALUE = '1.08' WHERE SETT_FIELD = 'version'");
         },
         0, 1, {}, L"1.09"},
    };
    int n = 0;
    for (const VersionCase& c : cases) {
        for (const Ordinal ordinal : {kCheckDbVersion, kCheckDbVersion_HG}) {
            SCOPED_TRACE(testing::Message() << c.name << ", ordinal " << ordinal);
            c.prepare(*this);
            ReleaseDatabases();
            prompts_.clear();
            answer_ = c.answer;
            EXPECT_EQ(Check(ordinal), c.result);
            std::vector<std::pair<int, std::wstring>> shown;
            for (const Prompt& prompt : prompts_) {
                shown.emplace_back(prompt.kind, prompt.text);
                EXPECT_EQ(prompt.caption, L"LedgerWeave");
            }
            EXPECT_EQ(shown, c.prompts);
            EXPECT_EQ(StoredVersion(), c.versionAfter);
            // Rename the file's setting for the next round.
            ReleaseDatabases();
            std::filesystem::rename(database_, database_.parent_path() / ("done-" + std::to_string(++n) + ".fdb"));
        }
    }
}

TEST_F(StowkeeperVersionCheck, DeclinedUpgradeIsAskedAgainAndAnUnknownVersionFails) {
    UseBaseDatabaseInUse("base");
    ReleaseDatabases();
    answer_ = 0;
    EXPECT_EQ(Check(kCheckDbVersion_HG), 0);
    EXPECT_EQ(Check(kCheckDbVersion_HG), 0);
    EXPECT_EQ(prompts_.size(), 2u);
    EXPECT_EQ(File().Number(L"SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'FB_CLIENTS'"), 0);

    File().Execute(L"UPDATE SETTINGS SET SETT_VALUE = '0.9' WHERE SETT_FIELD = 'version'");
    ReleaseDatabases();
    prompts_.clear();
    answer_ = 1;
    try {
        Entry<CheckDbVersionFn>(kCheckDbVersion_HG)();
        ADD_FAILURE() << "the check did not fail";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Unknown database version!");
    }
    ASSERT_EQ(prompts_.size(), 1u) << "the question, and no success message";
    EXPECT_EQ(prompts_[0].kind, kPromptQuestion);
}

// A file the check refuses, or whose upgrade the user declines, is left byte for byte as it was.
TEST_F(StowkeeperVersionCheck, RefusedFilesAreLeftAsTheyWere) {
    const auto withVersion = [](const wchar_t* statement) {
        return [statement](StowkeeperVersionCheck& test) {
            test.UseBaseDatabaseInUse("v");
            test.File().Execute(statement);
        };
    };
    // A current database whose file was cut to the size `keep` gives for its size.
    const auto truncated = [](std::uintmax_t (*keep)(std::uintmax_t)) {
        return [keep](StowkeeperVersionCheck& test) {
            test.UseCurrentDatabase("v");
            test.ReleaseDatabases();
            std::filesystem::resize_file(test.database_, keep(std::filesystem::file_size(test.database_)));
        };
    };
    struct Case {
        const char* name;
        std::function<void(StowkeeperVersionCheck&)> prepare;
        int result;                  // -1: the check fails
        std::wstring shownOrThrown;  // the box's text, or a part of the failure's text
    };
    const std::vector<Case> cases = {
        {"newer", withVersion(L"UPDATE SETTINGS SET SETT_VALUE = '1.1' WHERE SETT_FIELD = 'version'"), 0,
         kProgramTooOld},
        {"no version row", withVersion(L"DELETE FROM SETTINGS WHERE SETT_FIELD = 'version'"), 0, kVersionError},
        {"zero", withVersion(L"UPDATE SETTINGS SET SETT_VALUE = '0' WHERE SETT_FIELD = 'version'"), 0, kVersionError},
        {"older, upgrade declined", [](StowkeeperVersionCheck& test) { test.UseBaseDatabaseInUse("v"); }, 0,
         kUpgradeQuestion},
        // Cut where the engine attaches the file and fails only when it reads the pages behind.
        {"cut short", truncated([](std::uintmax_t size) { return size / 5 * 3 / 8192 * 8192; }), -1,
         L"File size is less than expected"},
        {"cut inside a page", truncated([](std::uintmax_t size) { return size / 5 * 3 / 8192 * 8192 + 1000; }), -1,
         L"File size is less than expected"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*this);
        ReleaseDatabases();
        const std::string before = FileBytes(database_);
        prompts_.clear();
        answer_ = 0;
        int result = -1;
        std::wstring failure;
        try {
            result = Entry<CheckDbVersionFn>(kCheckDbVersion_HG)();
        } catch (const std::wstring& text) {
            failure = text;
        }
        ReleaseDatabases();
        EXPECT_EQ(result, c.result);
        if (c.result < 0) {
            EXPECT_NE(failure.find(c.shownOrThrown), std::wstring::npos) << platform::WideToUtf8(failure);
            EXPECT_NE(failure.find(platform::Utf8ToWide(database_.string())), std::wstring::npos)
                << "the failure names the file";
        } else {
            ASSERT_EQ(prompts_.size(), 1u);
            EXPECT_EQ(prompts_[0].text, c.shownOrThrown);
        }
        EXPECT_TRUE(before == FileBytes(database_)) << "the file's bytes changed";
        std::filesystem::rename(database_, database_.parent_path() / ("refused-" + std::to_string(++n) + ".fdb"));
    }
}

// The check reads a copy of the database made in the temporary folder. A process that ends
// during its check leaves its copy behind; the next start removes it, and keeps the copy of a
// process that still runs. A copy that does not fit is blamed on the temporary folder.
//
// Real processes run the check under a file size limit (RLIMIT_FSIZE) below the database's size:
// the kernel ends the process with SIGXFSZ when the copy outgrows it, as a crash during the check
// would; with the signal ignored, the kernel refuses the write with EFBIG. Where the system lets a
// process mount in namespaces of its own, a child also runs the check over a memory file system
// too small for the copy, which refuses the write with ENOSPC. The database file is only read.
TEST_F(StowkeeperVersionCheck, CopiesOfEndedChecksAreRemovedAndAFullTemporaryFolderIsNamed) {
    UseCurrentDatabase();
    ReleaseDatabases();
    const std::filesystem::path temporary = folder_->path() / "temporäry";
    std::filesystem::create_directory(temporary);
    const std::string child = std::string(HG_TEST_BIN_DIR) + "/stowkeeper_child";
    const std::string limit = std::to_string(std::filesystem::file_size(database_) / 4);
    // The child unloads the library, which keeps a small table for the life of the process.
    const std::vector<std::string> environment = {"TMPDIR=" + temporary.string(), "ASAN_OPTIONS=detect_leaks=0"};
    const auto copiesOf = [&](int pid) {
        int copies = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temporary))
            copies += entry.path().filename().string().rfind("hourglint-check-" + std::to_string(pid) + "-", 0) == 0;
        return copies;
    };
    const std::string stored = FileBytes(database_);

    // The copy of a check that still runs (this process's id stands for it).
    const std::filesystem::path running = temporary / ("hourglint-check-" + std::to_string(::getpid()) + "-abc123");
    std::filesystem::create_directory(running);
    std::ofstream(running / "store.fdb") << "being read";

    {
        SCOPED_TRACE("no room for the copy");
        dbtest::ChildProcess refused(child, {LibraryPath().string(), "--version-check", limit, "refuse"}, environment);
        const int pid = refused.Pid();
        EXPECT_EQ(refused.ReadLine(60000), "failed The temporary folder \"" + temporary.string() +
                                               "\" is full: the copy of the database file \"" + database_.string() +
                                               "\" that the version check reads does not fit in it (File too large).");
        EXPECT_EQ(refused.Wait(), 0);
        EXPECT_EQ(copiesOf(pid), 0);
    }
    {
        SCOPED_TRACE("a full memory file system");
        dbtest::ChildProcess full(child, {LibraryPath().string(), "--version-check", limit, "tmpfs"}, environment);
        const std::string line = full.ReadLine(60000);
        if (line.rfind("unavailable ", 0) == 0)
            std::cout << "The system allows no memory file system of the test's own: " << line << std::endl;
        else
            EXPECT_EQ(line, "failed The temporary folder \"" + temporary.string() +
                                "\" is full: the copy of the database file \"" + database_.string() +
                                "\" that the version check reads does not fit in it (No space left on device).");
        EXPECT_EQ(full.Wait(), 0);
    }
    int ended = 0;
    {
        SCOPED_TRACE("ended during the check");
        dbtest::ChildProcess killed(child, {LibraryPath().string(), "--version-check", limit, "die"}, environment);
        ended = killed.Pid();
        const int status = killed.Wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
        ASSERT_EQ(copiesOf(ended), 1);
    }
    EXPECT_EQ(FileBytes(database_), stored);

    // The next start.
    dbtest::ChildProcess next(child, {LibraryPath().string(), "--version-check"}, environment);
    EXPECT_EQ(next.ReadLine(60000), "result 1");
    EXPECT_EQ(next.Wait(), 0);
    EXPECT_EQ(copiesOf(ended), 0);
    EXPECT_TRUE(std::filesystem::exists(running / "store.fdb"));
}

TEST_F(StowkeeperVersionCheck, WithNoWayToAskTheAnswerIsNo) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    UseBaseDatabaseInUse("base");
    ReleaseDatabases();
    Entry<SetPromptHookFn>(kSetPromptHook)(nullptr, nullptr);
    EXPECT_EQ(Check(kCheckDbVersion_HG), 0);
    EXPECT_EQ(StoredVersion(), L"1.00");
}

// A new user: no database named and none at the default place. The library makes one that is
// already at the program's version, with forced writes on, and the check asks nothing.
TEST_F(StowkeeperVersionCheck, ANewUsersDatabaseIsMadeCurrentWithForcedWritesOn) {
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmere"),
                           QStringLiteral("LedgerWeave"));
        settings.remove(QStringLiteral("Settings/DatabaseFile"));
    }
    database_ = DatabaseSession::DefaultDatabasePath();
    std::filesystem::remove(database_);
    answer_ = 1;
    EXPECT_EQ(Check(kCheckDbVersion_HG), 1);
    EXPECT_TRUE(prompts_.empty());
    ASSERT_TRUE(std::filesystem::exists(database_));
    EXPECT_EQ(StoredVersion(), L"1.09");
    {
        ibase::ibDatabase made;
        made.Attach(database_.string(), "SYSDBA", platform::WideToUtf8(MemoryDatabaseSettings::DefaultPassword()));
        EXPECT_TRUE(made.HasForcedWrites());
    }
    ReleaseDatabases();
    std::filesystem::remove(database_);
}

// In a process with a Qt application the boxes are real message boxes.
TEST_F(StowkeeperVersionCheck, QtApplicationShowsRealMessageBoxes) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "stowkeeper_library_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Entry<SetPromptHookFn>(kSetPromptHook)(nullptr, nullptr);
    UseBaseDatabaseInUse("base");
    ReleaseDatabases();

    std::vector<std::pair<QString, QString>> shown;
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, answer);
            return;
        }
        shown.emplace_back(box->windowTitle(), box->text());
        QAbstractButton* button = box->button(QMessageBox::Yes);
        (button ? button : box->button(QMessageBox::Ok))->click();
        QTimer::singleShot(10, answer);
    };
    QTimer::singleShot(10, answer);
    EXPECT_EQ(Check(kCheckDbVersion_HG), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, QStringLiteral("LedgerWeave"));
    EXPECT_EQ(shown[0].second.toStdWString(), kUpgradeQuestion);
    EXPECT_EQ(shown[1].second.toStdWString(), kUpgradeDone);
    EXPECT_EQ(StoredVersion(), L"1.09");
}

}  // namespace
}  // namespace stowkeeper_test
