// The store's folders and files are private to their user: made 0700 and 0600, a wider database
// narrowed at attach with a notice, places owned by another user refused, and no shared folder
// when the environment names no home.

#include "db_fixture.h"

#include "platform/private_files.h"
#include "platform/text.h"
#include "testsupport/scoped_env.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    // The mask keeps the permission bits plus setuid, setgid and sticky, and drops the file type,
    // so a mode compares directly with 0700 or 0600.
    return info.st_mode & 07777;
}

// Gives a folder or file to another user. The superuser hands it over; anyone else points a
// link at a place of the system, which the superuser owns.
void MakeForeign(const std::filesystem::path& path, bool folder) {
    // The superuser makes the folder if needed (a file is already there from Copy) and hands it to
    // another user and group id.
    if (::geteuid() == 0) {
        if (folder)
            std::filesystem::create_directories(path);
        ASSERT_EQ(0, ::chown(path.c_str(), 65534, 65534)) << path;
    } else {
        // The place is removed first, because create_symlink fails on an existing path.
        std::filesystem::remove_all(path);
        std::filesystem::create_symlink(folder ? "/usr" : "/etc/passwd", path);
    }
}

// Sets an environment variable for the life of the object, or clears it (no value).
using testsupport::ScopedEnv;

class PrivateFilesTest : public ::testing::Test {
public:
    void SetUp() override {
        // The lock folder is set before any attach; the hand-over folder lies in the temporary
        // folder, and the session is made current so DatabaseAccess and the helpers find it.
        dbtest::UseOwnFirebirdLockFolder();
        settings_ = std::make_shared<MemoryDatabaseSettings>();
        session_.SetSettings(settings_);
        session_.SetHandOverFolder(dir_ / "run" / "LedgerWeave");
        session_.SetName(L"private-test");
        DatabaseSession::SetCurrent(&session_);
        // Each notice line is collected, so tests can count notices and read the last one.
        DatabaseSession::SetNoticeSink([this](const std::wstring& line) { notices_.push_back(line); });
    }
    void TearDown() override {
        // The database is released before the session stops being current and before the sink is
        // removed.
        session_.ReleaseDatabase();
        DatabaseSession::SetCurrent(nullptr);
        DatabaseSession::SetNoticeSink(nullptr);
    }

    std::wstring Attach() {
        // Opens an access and drops it at once; returns the failure message, or empty when the
        // attach succeeded.
        return dbtest::ThrownMessage([&] { DatabaseAccess access(session_); });
    }
    std::filesystem::path Copy(const std::string& name) {
        const auto path = dir_ / name;
        // Copies the base database shipped with the test binaries.
        std::filesystem::copy_file(std::string(HG_TEST_BIN_DIR) + "/store_db_base-1.00.fdb", path);
        return path;
    }

    // Declaration order matters: dir_ exists before data_ points XDG_DATA_HOME into it, and at
    // teardown data_ restores the variable before dir_ is removed.
    testsupport::TempDir dir_{"hg-private"};
    ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    std::shared_ptr<MemoryDatabaseSettings> settings_;
    DatabaseSession session_;
    std::vector<std::wstring> notices_;
};

TEST_F(PrivateFilesTest, EveryFolderAndFileTheStoreMakesIsPrivate) {
    // With no database file set, the database is made at the default place under XDG_DATA_HOME.
    ASSERT_EQ(L"", Attach());  // no setting: the database is made at the default place
    const auto database = DatabaseSession::DefaultDatabasePath();
    const auto handOver = dir_ / "run" / "LedgerWeave";
    // Every folder from the data home down to the database, the hand-over folder and its parent,
    // and the two lock files named after the session.
    for (const auto& [path, mode] : std::vector<std::pair<std::filesystem::path, mode_t>>{
             {dir_ / "data", 0700},
             {database.parent_path(), 0700},
             {database, 0600},
             {handOver.parent_path(), 0700},
             {handOver, 0700},
             {handOver / "private-test_dbfree.lock", 0600},
             {handOver / "private-test_dbneeded.lock", 0600},
         }) {
        EXPECT_EQ(mode, ModeOf(path)) << path;
    }
    // The store made everything private itself, so nothing was narrowed and no notice came.
    EXPECT_TRUE(notices_.empty());
}

TEST_F(PrivateFilesTest, AWiderDatabaseIsNarrowedAtAttachWithANotice) {
    const auto database = Copy("shared.fdb");
    settings_->SetDatabaseFile(platform::Utf8ToWide(database.string()));
    // Group rights alone are as wide as rights for others.
    const mode_t wider[] = {0664, 0640, 0604, 0660};
    for (const mode_t mode : wider) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        // Released so that each Attach attaches again and checks the file's mode anew.
        session_.ReleaseDatabase();
        const std::size_t before = notices_.size();
        ASSERT_EQ(0, ::chmod(database.c_str(), mode));
        ASSERT_EQ(L"", Attach());
        EXPECT_EQ(0600, ModeOf(database));
        // Exactly one notice per narrowing, and it names the database file.
        ASSERT_EQ(before + 1, notices_.size());
        EXPECT_NE(std::wstring::npos, notices_.back().find(platform::Utf8ToWide(database.string())));
    }

    // A private file is taken as it is.
    session_.ReleaseDatabase();
    ASSERT_EQ(L"", Attach());
    // The private file adds no notice, so the total stays at the four from the loop.
    EXPECT_EQ(std::size(wider), notices_.size());
}

TEST_F(PrivateFilesTest, WiderHandOverLockFilesAreNarrowedWhenTheyAreOpened) {
    // The first attach makes the hand-over folder and the lock files; the release lets their modes
    // be widened.
    ASSERT_EQ(L"", Attach());
    session_.ReleaseDatabase();
    const auto handOver = dir_ / "run" / "LedgerWeave";
    const char* const locks[] = {"private-test_dbfree.lock", "private-test_dbneeded.lock"};
    for (const mode_t mode : {0644, 0640, 0604}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        for (const char* name : locks)
            ASSERT_EQ(0, ::chmod((handOver / name).c_str(), mode)) << name;
        // A session opens the lock files once: a new one (a new program start) opens them again.
        DatabaseSession next;
        // next repeats the settings, folder and name of session_, so it opens the same two lock
        // files.
        next.SetSettings(settings_);
        next.SetHandOverFolder(handOver);
        next.SetName(L"private-test");
        DatabaseSession::SetCurrent(&next);
        EXPECT_EQ(L"", dbtest::ThrownMessage([&] { DatabaseAccess access(next); }));
        next.ReleaseDatabase();
        // session_ is made current again for the next mode and for TearDown.
        DatabaseSession::SetCurrent(&session_);
        for (const char* name : locks)
            EXPECT_EQ(0600, ModeOf(handOver / name)) << name;
    }
}

TEST_F(PrivateFilesTest, PlacesOwnedByAnotherUserAreRefused) {
    struct Case {
        const char* what;
        std::function<std::filesystem::path(PrivateFilesTest&)> arrange;  // the foreign place
    };
    // Each case makes one place foreign and returns its path; the attach must then fail with a
    // message that names that path.
    const std::vector<Case> cases = {
        {"the default database folder",
         [](PrivateFilesTest& t) {
             const auto folder = DatabaseSession::DefaultDatabasePath().parent_path();
             // The parent is made first, so that only the last folder becomes foreign and the link
             // or chown has a place to go.
             std::filesystem::create_directories(folder.parent_path());
             MakeForeign(folder, true);
             return folder;
         }},
        {"the database file",
         [](PrivateFilesTest& t) {
             const auto file = t.Copy("planted.fdb");
             MakeForeign(file, false);
             t.settings_->SetDatabaseFile(platform::Utf8ToWide(file.string()));
             return file;
         }},
        {"the hand-over folder",
         [](PrivateFilesTest& t) {
             const auto folder = t.dir_ / "foreign-run";
             MakeForeign(folder, true);
             t.settings_->SetDatabaseFile(platform::Utf8ToWide(t.Copy("own.fdb").string()));
             t.session_.SetHandOverFolder(folder);
             return folder;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the setting keeps a database file from an earlier case out of the next one, and
        // lets the first case use the default path.
        settings_->ClearDatabaseFile();
        const std::filesystem::path foreign = c.arrange(*this);
        const std::wstring message = Attach();
        EXPECT_NE(std::wstring::npos, message.find(platform::Utf8ToWide(foreign.string()))) << platform::WideToUtf8(message);
        EXPECT_FALSE(session_.IsAttached());
        // Release, restore the hand-over folder and remove the foreign place (the link itself, not
        // its target), so the next case starts clean.
        session_.ReleaseDatabase();
        session_.SetHandOverFolder(dir_ / "run" / "LedgerWeave");
        std::filesystem::remove_all(foreign);
    }
}

TEST(UserHomeFolder, WithoutHomeThePasswdEntryGivesIt) {
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(nullptr, entry);
    // HOME unset, empty and relative: in each case it is not used, and the passwd entry's home is
    // used instead.
    for (const std::optional<std::string>& home : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("relative/home")}) {
        SCOPED_TRACE(home.value_or("(unset)"));
        ScopedEnv noHome("HOME", home);
        // With XDG_DATA_HOME cleared, the default database path is built from the home folder
        // under .local/share.
        ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(std::filesystem::path(entry->pw_dir), platform::UserHomeFolder());
        EXPECT_EQ(std::filesystem::path(entry->pw_dir) / ".local/share/LedgerWeave/LedgerWeave.fdb",
                  DatabaseSession::DefaultDatabasePath());
    }
}

}  // namespace
