/*
 * Tests the session log. Logger writes a start line with its session id at levels 0 and -1, and
 * writes trace, warning and error lines only at level 0. TraceFrame writes Enter> lines with the
 * full signature and Exit> lines with the short name, on scope exit too. It also keeps a chain of
 * current frames for each thread, and the lines from concurrent threads stay whole. Texts strips
 * each line's level, thread and time prefix so the tests can compare the bare text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "app/secrets.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "platform/text.h"
#include "app_test_support.h"

namespace {

// Each test gets its own temporary folder; the log file inside it does not exist until a Logger
// writes it.
class SessionLogTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"hg-session"};
    std::filesystem::path Path() const { return dir / "session.log"; }
};

// Line texts without the "LEVEL\t(ThredID: n; stamp): " prefix.
std::vector<std::string> Texts(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    // The level is padded to seven characters ("TRACE " and "ERROR " end in a space), then a tab,
    // the thread id and a millisecond time stamp.
    const std::regex prefix(R"(^(TRACE |WARNING|ERROR )\t\(ThredID: \d+; \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\): )");
    for (const auto& line : lines)
        texts.push_back(std::regex_replace(line, prefix, ""));
    return texts;
}

TEST_F(SessionLogTest, OnlyTheTraceLevelWritesAndANegativeLevelOnlyStarts) {
    const struct {
        int level;
        bool startLine;
        bool traceLines;
    } cases[] = {{0, true, true}, {1, false, false}, {2, false, false}, {100, false, false}, {-1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Removing the file makes the existence check report what this case's logger alone wrote.
        std::filesystem::remove(Path());
        Logger logger(Path().string(), c.level);
        {
            // The frame closes at the brace, which is when its Exit line is written.
            TraceFrame frame("void Probe::Run(int)", logger);
            frame.Enter();
        }
        const std::string text = apptest::ReadFile(Path());
        EXPECT_EQ(std::filesystem::exists(Path()), c.startLine);
        EXPECT_EQ(text.find("Starting new session " + logger.GetSessionId()) != std::string::npos, c.startLine);
        EXPECT_EQ(text.find("Enter>") != std::string::npos, c.traceLines);
        EXPECT_EQ(text.find("Exit>") != std::string::npos, c.traceLines);
    }
}

// The log path the session log starts with, in a data folder whose name is not ASCII.
TEST_F(SessionLogTest, TheStoredDefaultPathInADataFolderNamedInAnyScriptIsWritten) {
    apptest::UserFolders folders;
    const std::filesystem::path data = folders.Root() / "Jürgen Müller" / "数据";
    // The log path is built from XDG_DATA_HOME, here a folder with non-ASCII names:
    // data/Quillmere/LedgerWeave/hourGlint.log.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    Logger logger(platform::WideToUtf8(GetLogFilePath()), 0);
    const std::filesystem::path file = data / "Quillmere" / "LedgerWeave" / "hourGlint.log";
    EXPECT_NE(apptest::ReadFile(file).find("Starting new session " + logger.GetSessionId()), std::string::npos);
}

TEST_F(SessionLogTest, LinesOfEachLevelAndTheSessionId) {
    Logger logger(Path().string(), 0);
    EXPECT_EQ(logger.GetSessionId().size(), 46u);  // 23 stamp characters, two digits each
    logger.Write("careful", kLogWarning);
    logger.Write("broken", kLogError);
    // kLogOff writes nothing. That leaves five lines: the start line, the warning, a star line,
    // the error and another star line.
    logger.Write("never", kLogOff);
    const auto lines = apptest::ReadLines(Path());
    // Warnings and errors are each followed by a line of 51 stars.
    const std::string stars(51, '*');
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].starts_with("TRACE \t(ThredID: "));
    EXPECT_TRUE(lines[1].starts_with("WARNING\t(ThredID: "));
    EXPECT_EQ(lines[2], stars);
    EXPECT_TRUE(lines[3].starts_with("ERROR \t(ThredID: "));
    EXPECT_EQ(lines[4], stars);
    EXPECT_EQ(Texts(lines)[1], "careful");
    EXPECT_EQ(Texts(lines)[3], "broken");
}

TEST_F(SessionLogTest, TimeStampsAndHexCodes) {
    // The date and each time part are zero-padded, milliseconds to three digits; the separator
    // applies only between hours, minutes and seconds.
    EXPECT_EQ(FormatLogTime({2024, 3, 5, 9, 4, 2, 7}, ':'), "2024-03-05 09:04:02.007");
    EXPECT_EQ(FormatLogTime({2024, 12, 31, 23, 59, 59, 45}, '-'), "2024-12-31 23-59-59.045");
    EXPECT_EQ(FormatLogTime({2024, 1, 1, 0, 0, 0, 123}, ':'), "2024-01-01 00:00:00.123");
    // Each character becomes its code in lowercase hex without padding: '2' gives 32, and '\n'
    // gives a single "a".
    EXPECT_EQ(ToHexCodes("2024-03 0:."), "323032342d303320303a2e");
    EXPECT_EQ(ToHexCodes("\n"), "a");
}

// Throws after Enter, so the test can check that unwinding still writes Exit and restores the
// current frame.
void Inner(Logger& logger) {
    TraceFrame frame("int Timer::Inner(Logger &)", logger);
    frame.Enter();
    throw std::runtime_error("inner failed");
}

TEST_F(SessionLogTest, EnterAndExitLinesNestAndAThrowStillExits) {
    Logger logger(Path().string(), 0);
    {
        TraceFrame outer("bool CSkinedTimerDlg::LogHours(bool)", logger);
        outer.Enter();
        EXPECT_EQ(TraceFrame::Current(), &outer);
        EXPECT_THROW(Inner(logger), std::runtime_error);
        EXPECT_EQ(TraceFrame::Current(), &outer);
    }
    EXPECT_EQ(TraceFrame::Current(), nullptr);
    const auto texts = Texts(apptest::ReadLines(Path()));
    // Every Enter or Exit writes three lines, which are the prefix, the text and an empty line.
    // Once the prefix is stripped, the prefix line becomes "".
    const std::vector<std::string> expected = {
        "Starting new session " + logger.GetSessionId(),
        "", "Enter>\tbool CSkinedTimerDlg::LogHours(bool)", "",
        "", "Enter>\tint Timer::Inner(Logger &)", "",
        "", "Exit>\tTimer::Inner()", "",
        "", "Exit>\tCSkinedTimerDlg::LogHours()", "",
    };
    EXPECT_EQ(texts, expected);
}

// The return type, the parameters and any trailing qualifier are dropped, but the parentheses of
// operator() stay.
TEST_F(SessionLogTest, ShortNamesOfCompilerSignatures) {
    const struct {
        const char* signature;
        const char* name;
    } cases[] = {
        {"bool CSkinedTimerDlg::LogHours(bool)", "CSkinedTimerDlg::LogHours"},
        {"void Run()", "Run"},
        {"std::map<int, std::pair<int, int> > ns::Cache::Get(const std::string&) const", "ns::Cache::Get"},
        {"void Functor::operator()(int)", "Functor::operator()"},
        {"static Logger& Logger::Instance()", "Logger::Instance"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TraceFrame::ShortName(c.signature), c.name);
}

TEST_F(SessionLogTest, TwoThreadsKeepTheirOwnChainsAndWholeLines) {
    Logger logger(Path().string(), 0);
    constexpr int kCalls = 200;
    auto work = [&](const char* outerSignature, const char* innerSignature) {
        TraceFrame outer(outerSignature, logger);
        outer.Enter();
        for (int i = 0; i < kCalls; ++i) {
            TraceFrame inner(innerSignature, logger);
            inner.Enter();
            // Each thread sees its own outer frame as the parent, not the other thread's frame.
            ASSERT_EQ(inner.GetParent(), &outer);
            ASSERT_EQ(TraceFrame::Current(), &inner);
        }
        ASSERT_EQ(TraceFrame::Current(), &outer);
    };
    std::thread a(work, "void A::Outer()", "void A::Inner()");
    std::thread b(work, "void B::Outer()", "void B::Inner()");
    a.join();
    b.join();

    const auto lines = apptest::ReadLines(Path());
    std::map<std::string, int> counts;
    // Matches a whole prefix line with its 23-character stamp and captures the thread id.
    const std::regex whole(R"(^TRACE \t\(ThredID: (\d+); [-0-9 :.]{23}\): $)");
    std::map<std::string, std::string> threadOf;
    // After the first line every call writes three: the prefix, the text and an empty one.
    ASSERT_EQ(lines.size(), 1 + 3 * (2 * (2 * kCalls + 2)));
    for (std::size_t i = 1; i + 2 < lines.size(); i += 3) {
        EXPECT_EQ(lines[i + 2], "");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, whole)) << lines[i];
        const std::string& text = lines[i + 1];
        ++counts[text];
        // The character before "::" names the class, A or B.
        const std::string owner = text.substr(text.find("::") - 1, 1);
        // Every line of one class comes from one thread.
        auto [it, fresh] = threadOf.emplace(owner, match[1].str());
        EXPECT_EQ(it->second, match[1].str()) << text;
    }
    EXPECT_EQ(counts["Enter>\tvoid A::Inner()"], kCalls);
    EXPECT_EQ(counts["Exit>\tA::Inner()"], kCalls);
    EXPECT_EQ(counts["Enter>\tvoid B::Inner()"], kCalls);
    EXPECT_EQ(counts["Exit>\tB::Outer()"], 1);
    EXPECT_NE(threadOf["A"], threadOf["B"]);
}

TEST_F(SessionLogTest, TokensNeverReachATraceLine) {
    // The secret is registered before the logger writes, and in trace lines it is replaced by
    // eight stars.
    RegisterSecret(L"secret-token-77");
    Logger logger(Path().string(), 0);
    logger.Trace("connecting with secret-token-77");
    const std::string text = apptest::ReadFile(Path());
    EXPECT_EQ(text.find("secret-token-77"), std::string::npos);
    EXPECT_NE(text.find("connecting with ********"), std::string::npos);
}

}  // namespace
