/*
 * Checks that platform::OpenWebAddress and platform::OpenLocalFile pass a URL to the desktop only
 * for input they accept. RecordingOpener installs itself through ScopedDesktopOpener for as long
 * as it lives. It records each QUrl it is given and returns a preset answer, so a test sees what
 * would have been opened without anything opening. Rejected input shows up as a thrown
 * std::wstring.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/qt/desktop_open.h"
#include "testsupport/param_name.h"
#include "testsupport/temp_dir.h"

namespace {

class RecordingOpener : public platform::DesktopOpener {
public:
    // scope_ is built from *this, so this opener is the one in use for exactly as long as the
    // object exists.
    RecordingOpener() : scope_(*this) {}
    bool Open(const QUrl& url) override {
        opened.push_back(url);
        // The preset answer lets a test make the desktop refuse.
        return answer;
    }
    std::vector<QUrl> opened;
    bool answer = true;

private:
    platform::ScopedDesktopOpener scope_;
};

struct AddressCase {
    const wchar_t* address;
    bool opened;
};

class WebAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddressTest, OnlyHttpAndHttpsWithAHostReachTheDesktop) {
    RecordingOpener opener;
    const AddressCase& c = GetParam();
    if (c.opened) {
        EXPECT_NO_THROW(platform::OpenWebAddress(c.address));
        ASSERT_EQ(opener.opened.size(), 1u);
    } else {
        EXPECT_THROW(platform::OpenWebAddress(c.address), std::wstring);
        EXPECT_TRUE(opener.opened.empty());
    }
}

// The accepted cases show that an upper-case scheme and surrounding spaces are accepted. The
// rejected ones show that an address with no host, or with a scheme other than http or https, is
// refused. Test names are built from each case's index and address.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WebAddressTest,
    ::testing::Values(AddressCase{L"https://example.com/timesheet?id=1", true}, AddressCase{L"HTTP://example.com", true},
                      AddressCase{L"  http://example.com  ", true}, AddressCase{L"file:///etc/passwd", false},
                      AddressCase{L"javascript:alert(1)", false}, AddressCase{L"http://", false},
                      AddressCase{L"/usr/bin/xterm", false}, AddressCase{L"example.com", false},
                      AddressCase{L"", false}, AddressCase{L"smb://host/share", false}),
    [](const auto& info) { return testsupport::ParamName(info.index, info.param.address); });

TEST(LocalFileTest, OpensOnlyAnExistingRegularFileAsAFileUrl) {
    testsupport::TempDir dir;
    RecordingOpener opener;
    const std::filesystem::path file = dir.path() / "export one.csv";
    std::ofstream(file) << "a,b\r\n";

    EXPECT_THROW(platform::OpenLocalFile(platform::PathText(dir.path() / "missing.csv")), std::wstring);
    // A directory is refused as well as a missing path or an empty one.
    EXPECT_THROW(platform::OpenLocalFile(platform::PathText(dir.path())), std::wstring);
    EXPECT_THROW(platform::OpenLocalFile(L""), std::wstring);
    EXPECT_TRUE(opener.opened.empty());

    platform::OpenLocalFile(platform::PathText(file));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(opener.opened[0].isLocalFile());
    // The opened URL holds the file's canonical path, not the text that was passed in.
    EXPECT_EQ(opener.opened[0].toLocalFile().toStdWString(), platform::PathText(std::filesystem::canonical(file)));

    opener.answer = false;
    // When the desktop refuses to open the file, the refusal becomes a thrown message.
    EXPECT_THROW(platform::OpenLocalFile(platform::PathText(file)), std::wstring);
}

}  // namespace
