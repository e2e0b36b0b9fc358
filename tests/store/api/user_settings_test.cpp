// The per-user settings file the store shares with the program, and the program's log the store
// writes its notices to: private to the user, refused when another user owns them.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/qt/registry.h"
#include "store/api/program_log.h"
#include "store/api/user_settings.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Masking with 07777 keeps only the permission, setuid, setgid and sticky bits, so a result
// compares directly with values like 0600. If stat fails, the zeroed struct yields 0 after the
// failure is recorded.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    return info.st_mode & 07777;
}

using testsupport::ScopedEnv;

// Points XDG_CONFIG_HOME and XDG_DATA_HOME into a fresh temporary folder for each test. dir_ is
// declared first, so it is constructed before the ScopedEnv members and file_ that use its path.
class UserFilesTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_{"hg-user-files"};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
    ScopedEnv data_{"XDG_DATA_HOME", (dir_.path() / "data").string()};
    // The settings file is expected under the config root at Quillmere/LedgerWeave.conf.
    std::filesystem::path file_ = dir_.path() / "config" / "Quillmere" / "LedgerWeave.conf";
};

// The first write must create the config root, the application folder and the file. It must also
// leave all three with owner-only permissions, 0700 for the folders and 0600 for the file.
TEST_F(UserFilesTest, TheSettingsFileIsMadePrivateAndStaysSoAcrossRewrites) {
    stowkeeper::WriteUserSetting("DatabaseFile", L"/data/first.fdb");
    EXPECT_EQ(0700, ModeOf(dir_.path() / "config"));
    EXPECT_EQ(0700, ModeOf(file_.parent_path()));
    EXPECT_EQ(0600, ModeOf(file_));
    EXPECT_EQ(L"/data/first.fdb", stowkeeper::ReadUserSetting("DatabaseFile").value_or(L"(none)"));

    // A file and folder opened up by hand are narrowed by the next write.
    ASSERT_EQ(0, ::chmod(file_.c_str(), 0644));
    // The folder is widened as well as the file, so the rewrite must narrow both and not only the
    // file it writes.
    ASSERT_EQ(0, ::chmod(file_.parent_path().c_str(), 0755));
    stowkeeper::WriteUserSetting("DatabaseFile", L"/data/second.fdb");
    EXPECT_EQ(0600, ModeOf(file_));
    EXPECT_EQ(0700, ModeOf(file_.parent_path()));
    EXPECT_EQ(L"/data/second.fdb", stowkeeper::ReadUserSetting("DatabaseFile").value_or(L"(none)"));
}

// Handing the file to a different owner needs chown, which only root can do, so the test skips
// itself for any other user.
TEST_F(UserFilesTest, ASettingsFileOfAnotherUserIsNeitherReadNorWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give the file to another user";
    stowkeeper::WriteUserSetting("DatabaseFile", L"/planted/theirs.fdb");
    ASSERT_EQ(0, ::chown(file_.c_str(), 65534, 65534));
    EXPECT_FALSE(stowkeeper::ReadUserSetting("DatabaseFile").has_value());
    // Writing to a file owned by someone else throws a std::wstring instead of overwriting it.
    EXPECT_THROW(stowkeeper::WriteUserSetting("DatabaseFile", L"/mine.fdb"), std::wstring);
}

// With both HOME and XDG_CONFIG_HOME unset, the registry key must still map to .config under the
// home folder from the passwd entry of the effective user.
TEST_F(UserFilesTest, WithoutHomeTheSettingsLiveUnderThePasswdHome) {
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(nullptr, entry);
    ScopedEnv noHome("HOME", std::nullopt);
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(std::filesystem::path(entry->pw_dir) / ".config" / "Quillmere" / "LedgerWeave.conf",
              platform::RegistryFileOf(L"Software\\Quillmere\\LedgerWeave\\Settings"));
}

// The log lives under XDG_DATA_HOME in Quillmere/LedgerWeave, with 0600 on the file and 0700 on
// its folder.
TEST_F(UserFilesTest, TheProgramLogGetsPrivateDatedLines) {
    stowkeeper::AppendToProgramLog(L"first notice");
    stowkeeper::AppendToProgramLog(L"second notice");
    const auto log = dir_.path() / "data" / "Quillmere" / "LedgerWeave" / "hourGlint.log";
    EXPECT_EQ(0600, ModeOf(log));
    EXPECT_EQ(0700, ModeOf(log.parent_path()));
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    // rfind with position 0 only matches at offset 0, so this checks that the file starts with the
    // UTF-8 byte-order mark. The next check, searching from offset 3, ensures a second append did
    // not add another one.
    EXPECT_EQ(0u, content.rfind("\xEF\xBB\xBF", 0)) << "one byte-order mark at the start";
    EXPECT_EQ(std::string::npos, content.find("\xEF\xBB\xBF", 3));
    // Each notice is preceded by a space after its date prefix and ends with CRLF.
    EXPECT_NE(std::string::npos, content.find(" first notice\r\n"));
    EXPECT_NE(std::string::npos, content.find(" second notice\r\n"));

    // A log opened up by hand, to the group alone too, is narrowed by the next line.
    for (const mode_t mode : {0644, 0640, 0604}) {
        ASSERT_EQ(0, ::chmod(log.c_str(), mode));
        stowkeeper::AppendToProgramLog(L"another notice");
        EXPECT_EQ(0600, ModeOf(log)) << std::oct << mode;
    }
}

}  // namespace
