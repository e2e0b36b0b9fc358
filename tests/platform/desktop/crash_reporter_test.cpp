// The local crash report, written by a real process that dies of the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "desktop_session.h"
#include "platform/desktop/crash_reporter.h"
#include "testsupport/temp_dir.h"

namespace {

// The probe program is taken from the test binary folder named by HG_TEST_BIN_DIR.
const std::string kCrashProbe = std::string(HG_TEST_BIN_DIR) + "/hg_crash_probe";

// One way to die: `how` is the probe's second argument, `signal` the number the exit status must
// carry, and `signalLine` the text the report must hold.
struct CrashCase {
    const char* how;
    int signal;
    const char* signalLine;
};

class CrashReporterTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReporterTest, DeathLeavesAPrivateReportWithSignalVersionAndStack) {
    const CrashCase& c = GetParam();
    testsupport::TempDir data;
    const auto folder = platform::CrashReportFolder(data.path());
    // The sanitizer build would report the fault itself instead of letting our handler run.
    desktoptest::Child probe({kCrashProbe, folder.string(), c.how}, {{"ASAN_OPTIONS", "handle_segv=0:handle_abort=0"}});
    ASSERT_EQ(probe.ReadLine(), "INSTALLED");
    // Child::Wait reports death by a signal as 128 plus its number: SIGSEGV (11) gives 139,
    // SIGABRT (6) gives 134.
    EXPECT_EQ(probe.Wait(), 128 + c.signal) << "the signal still ends the program";

    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        reports.push_back(entry.path());
    // The folder must hold exactly one file, the report; none or two fail here before anything is
    // read.
    ASSERT_EQ(reports.size(), 1u);
    std::ifstream in(reports[0]);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    EXPECT_NE(report.find("hourGlint crash report\nVersion: 2.1.0.15\n"), std::string::npos) << report;
    EXPECT_NE(report.find(c.signalLine), std::string::npos) << report;
    EXPECT_NE(report.find("Backtrace:\n"), std::string::npos);
    EXPECT_NE(report.find("hg_crash_probe"), std::string::npos) << "the stack names the program's frames:\n" << report;

    struct stat status {};
    ASSERT_EQ(::stat(reports[0].c_str(), &status), 0);
    // The report must be open to its owner alone (0600), and so must the folder around it (0700).
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// The last argument names each instance after `how`, giving the test names segv and abort.
INSTANTIATE_TEST_SUITE_P(Signals, CrashReporterTest,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, "Signal: 11 SIGSEGV"},
                                           CrashCase{"abort", SIGABRT, "Signal: 6 SIGABRT"}),
                         [](const auto& info) { return std::string(info.param.how); });

}  // namespace
