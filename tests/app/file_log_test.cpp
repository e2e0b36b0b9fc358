#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>

#include "app/catch_and_log.h"
#include "app/file_log.h"
#include "app/secrets.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "platform/file.h"

namespace {

class FailureLogTest : public ::testing::Test {
protected:
    apptest::UserFolders folders;
    apptest::BoxRecorder boxes;
    std::filesystem::path LogPath() const { return folders.Data() / "Quillmere" / "LedgerWeave" / "hourGlint.log"; }
};

TEST_F(FailureLogTest, MarkOnceThenOneDatedLinePerMessage) {
    EXPECT_EQ(GetFailureLogPath(), LogPath());
    {
        file_log log(GetFailureLogPath());
        log.Write(L"first \u00e4\u20ac\U0001F600");
    }
    file_log(GetFailureLogPath()).Write(L"second");

    const std::string bytes = apptest::ReadFile(LogPath());
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 3), std::string::npos);
    const auto lines = apptest::ReadLines(LogPath());
    ASSERT_EQ(lines.size(), 2u);
    const std::regex dated(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
    std::smatch match;
    const std::string first = lines[0].substr(3);
    ASSERT_TRUE(std::regex_match(first, match, dated)) << lines[0];
    EXPECT_EQ(match[1].str(), "first \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    ASSERT_TRUE(std::regex_match(lines[1], match, dated)) << lines[1];
    EXPECT_EQ(match[1].str(), "second");
}

TEST_F(FailureLogTest, ALogHeldByAnotherWriterLosesTheLineQuietly) {
    std::filesystem::create_directories(LogPath().parent_path());
    IO::File holder(LogPath().string(), true);
    file_log log(LogPath());
    log.Write(L"lost");
    holder.Close();
    EXPECT_EQ(apptest::ReadFile(LogPath()), "");
}

// Something thrown that is neither a standard exception nor a wide text.
struct Unknown {};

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
        const std::regex stamp(R"(^(\xEF\xBB\xBF)?\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
        EXPECT_EQ(std::regex_replace(lines.back(), stamp, ""), c.line);
        ASSERT_FALSE(boxes.Boxes().empty());
        const apptest::RecordedBox box = boxes.Boxes().back();
        EXPECT_EQ(box.caption, L"hourGlint");
        EXPECT_EQ(box.icon, platform::BoxIcon::Error);
        EXPECT_EQ(box.text, c.box);
    }
    EXPECT_EQ(boxes.Boxes().size(), 4u);
}

TEST_F(FailureLogTest, ABodyThatSucceedsLogsNothingAndInnerBlocksCatchFirst) {
    bool outerWentOn = false;
    EXPECT_TRUE(CatchAndLog(L"Outer", [&] {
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
    RegisterSecret(L"tok-3f9a1c77e2");
    EXPECT_FALSE(CatchAndLog(L"Connect", [] { throw std::wstring(L"token tok-3f9a1c77e2 refused"); }));
    const std::string log = apptest::ReadFile(LogPath());
    EXPECT_EQ(log.find("tok-3f9a1c77e2"), std::string::npos) << log;
    EXPECT_NE(log.find("token ******** refused"), std::string::npos) << log;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"token ******** refused");
}

}  // namespace
