/*
 * Tests the failure log that GetFailureLogPath names and the CatchAndLog wrapper that writes to
 * it. The first writer puts a UTF-8 byte order mark at the file's start. Each message then becomes
 * one dated line. The tests also cover: a file held open elsewhere, the permissions of files and
 * folders the log creates, sharing one file with a session Logger from several threads, and how
 * each kind of thrown value is logged, shown in an error box and cleared of registered secrets.
 * The fixture's BoxRecorder collects the boxes so they can be counted and read back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <regex>
#include <thread>
#include <vector>
#include <stdexcept>
#include <string>

#include "app/catch_and_log.h"
#include "app/file_log.h"
#include "app/secrets.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

// LogPath is the expected location under the fixture's state folder; the first test checks that
// GetFailureLogPath agrees with it before the others read it back.
class FailureLogTest : public ::testing::Test {
protected:
    apptest::UserFolders folders;
    apptest::BoxRecorder boxes;
    std::filesystem::path LogPath() const { return folders.State() / "Quillmere" / "LedgerWeave" / "hourGlint.log"; }
};

TEST_F(FailureLogTest, MarkOnceThenOneDatedLinePerMessage) {
    EXPECT_EQ(GetFailureLogPath(), LogPath());
    {
        // The first log sits in its own scope, so it is destroyed before the second one opens the
        // same file; the mark must still appear only once.
        file_log log(GetFailureLogPath());
        log.Write(L"first \u00e4\u20ac\U0001F600");
    }
    file_log(GetFailureLogPath()).Write(L"second");

    const std::string bytes = apptest::ReadFile(LogPath());
    ASSERT_GE(bytes.size(), 3u);
    // EF BB BF is the UTF-8 byte order mark; searching again from offset 3 proves the second
    // writer added none.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 3), std::string::npos);
    const auto lines = apptest::ReadLines(LogPath());
    ASSERT_EQ(lines.size(), 2u);
    // A date, a time and one space come before the message, which group 1 captures.
    const std::regex dated(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
    std::smatch match;
    // Only the first line carries the 3-byte mark, so it is cut off before matching; the second
    // line is matched as it is.
    const std::string first = lines[0].substr(3);
    ASSERT_TRUE(std::regex_match(first, match, dated)) << lines[0];
    EXPECT_EQ(match[1].str(), "first \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    ASSERT_TRUE(std::regex_match(lines[1], match, dated)) << lines[1];
    EXPECT_EQ(match[1].str(), "second");
}

TEST_F(FailureLogTest, ALogHeldElsewhereIsWaitedForBrieflyThenTheLineIsLostQuietly) {
    std::filesystem::create_directories(LogPath().parent_path());
    {
        auto holder = std::make_unique<IO::File>(LogPath().string(), true);
        // The holder is closed after 200 ms, so Write succeeds only if it keeps retrying at least
        // that long.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            holder->Close();
        });
        file_log(LogPath()).Write(L"waited");
        release.join();
        EXPECT_NE(apptest::ReadFile(LogPath()).find(" waited\r\n"), std::string::npos);
    }
    const std::string before = apptest::ReadFile(LogPath());
    IO::File holder(LogPath().string(), true);
    EXPECT_FALSE(AppendLogText(LogPath(), "lost\r\n", true, 100));
    holder.Close();
    EXPECT_EQ(apptest::ReadFile(LogPath()), before);
}

TEST_F(FailureLogTest, NewLogFilesAndFoldersAreTheOwnersOnly) {
    const std::filesystem::path existing = folders.Root() / "shared";
    std::filesystem::create_directories(existing);
    ::chmod(existing.c_str(), 0755);
    const std::filesystem::path log = existing / "a" / "b" / "hourGlint.log";
    file_log(log).Write(L"line");
    const auto mode = [](const std::filesystem::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        // Masking with 0777 keeps the permission bits and drops the file-type bits.
        return status.st_mode & 0777;
    };
    EXPECT_EQ(mode(log), 0600u);
    EXPECT_EQ(mode(existing / "a"), 0700u);
    EXPECT_EQ(mode(existing / "a" / "b"), 0700u);
    EXPECT_EQ(mode(existing), 0755u) << "a folder that was there keeps its mode";
}

TEST_F(FailureLogTest, SessionAndFailureLogsAreApartByDefaultAndShareOneFileWithoutLosingLines) {
    EXPECT_NE(std::filesystem::weakly_canonical(platform::WideToUtf8(GetLogFilePath())),
              std::filesystem::weakly_canonical(GetFailureLogPath()));

    // A user points the session log at the failure log: both write at once from several threads.
    Logger session(GetFailureLogPath().string(), kLogTrace);
    // Even-numbered threads write through the session Logger and odd ones through file_log, so 2
    // threads × 100 lines gives 200 lines of each kind.
    constexpr int kThreads = 4, kLines = 100;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                if (t % 2 == 0)
                    session.Trace("session " + std::to_string(t) + "-" + std::to_string(i));
                else
                    file_log(GetFailureLogPath()).Write(L"failure " + std::to_wstring(t) + L"-" + std::to_wstring(i));
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    const std::string bytes = apptest::ReadFile(LogPath());
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "the mark stays at the start whoever writes first";
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 3), std::string::npos);
    int sessionLines = 0, failureLines = 0;
    for (const std::string& line : apptest::ReadLines(LogPath())) {
        // The session logger's lines have a closing parenthesis before the message, and failure
        // lines a space before "failure"; each bool adds 0 or 1.
        sessionLines += line.find("): session ") != std::string::npos;
        failureLines += line.find(" failure ") != std::string::npos;
    }
    EXPECT_EQ(sessionLines, kThreads / 2 * kLines);
    EXPECT_EQ(failureLines, kThreads / 2 * kLines);
}

// Something thrown that is neither a standard exception nor a wide text.
struct Unknown {};

// Each expected line is "[tag(step)]message". The body sets the step through its long& before
// throwing, so an empty tag gives "[(0)]". A value of any other kind is logged and shown with a
// fixed generic text.
TEST_F(FailureLogTest, EveryKindOfFailureIsLoggedWithTagAndStepAndShown) {
    const struct {
        const char* what;
        std::function<void(long&)> body;
        const wchar_t* tag;
        std::string line;
        std::wstring box;
    } cases[] = {
        {"wide text", [](long&) { throw std::wstring(L"No \u00fcber connection"); }, L"LogHours",
         "[LogHours(0)]No \xC3\xBC" "ber connection", L"No \u00fcber connection"},
        {"standard exception", [](long& step) { step = 3; throw std::runtime_error("disk \xC3\xA4 full"); },
         L"Save", "[Save(3)]disk \xC3\xA4 full", L"disk \u00e4 full"},
        {"pointer to wide text", [](long&) { throw new std::wstring(L"by pointer"); }, L"", "[(0)]by pointer",
         L"by pointer"},
        {"anything else", [](long& step) { step = -2; throw Unknown{}; }, L"X", "[X(-2)]Unexpected error occurred.",
         L"Unexpected error occurred."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(CatchAndLog(c.tag, c.body));
        const auto lines = apptest::ReadLines(LogPath());
        ASSERT_FALSE(lines.empty());
        // The optional mark is stripped as well, because the first case's line is the file's first
        // line.
        const std::regex stamp(R"(^(\xEF\xBB\xBF)?\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
        EXPECT_EQ(std::regex_replace(lines.back(), stamp, ""), c.line);
        ASSERT_FALSE(boxes.Boxes().empty());
        const apptest::RecordedBox box = boxes.Boxes().back();
        EXPECT_EQ(box.caption, L"hourGlint");
        EXPECT_EQ(box.icon, platform::BoxIcon::Error);
        EXPECT_EQ(box.text, c.box);
    }
    // Four boxes in all means each failure showed exactly one.
    EXPECT_EQ(boxes.Boxes().size(), 4u);
}

TEST_F(FailureLogTest, ABodyThatSucceedsLogsNothingAndInnerBlocksCatchFirst) {
    bool outerWentOn = false;
    EXPECT_TRUE(CatchAndLog(L"Outer", [&] {
        // The inner CatchAndLog returns false and swallows the throw, so the outer body goes on
        // and returns true, with one line and one box in total.
        EXPECT_FALSE(CatchAndLog(L"Inner", [] { throw std::wstring(L"inner failure"); }));
        outerWentOn = true;
    }));
    EXPECT_TRUE(outerWentOn);
    const auto lines = apptest::ReadLines(LogPath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[Inner(0)]inner failure"), std::string::npos);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(FailureLogTest, TokensNeverReachTheLogOrTheBox) {
    // After registration, the token is replaced by eight asterisks both in the log file and in the
    // box text.
    RegisterSecret(L"tok-3f9a1c77e2");
    EXPECT_FALSE(CatchAndLog(L"Connect", [] { throw std::wstring(L"token tok-3f9a1c77e2 refused"); }));
    const std::string log = apptest::ReadFile(LogPath());
    EXPECT_EQ(log.find("tok-3f9a1c77e2"), std::string::npos) << log;
    EXPECT_NE(log.find("token ******** refused"), std::string::npos) << log;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"token ******** refused");
}

}  // namespace
