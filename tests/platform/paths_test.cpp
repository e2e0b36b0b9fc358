// Paths from the program's text and back, in the "C" locale the program runs in: the bytes of a
// path are the text's UTF-8, whatever characters it holds, and a real file is made and found
// under each name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "testsupport/temp_dir.h"

namespace {

TEST(PathsTest, TextBecomesUtf8PathBytesAndBack) {
    const struct {
        const wchar_t* text;
        const char* bytes;
    } cases[] = {
        {L"plain.csv", "plain.csv"},
        {L"Zeiten März.csv", "Zeiten M\xC3\xA4rz.csv"},
        {L"Документы/時間.log", "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B/\xE6\x99\x82\xE9\x96\x93.log"},
        {L"\U0001F600 two  spaces .csv", "\xF0\x9F\x98\x80 two  spaces .csv"},
    };
    testsupport::TempDir dir("paths");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::filesystem::path path = platform::PathFromText(c.text);
        EXPECT_EQ(path.native(), c.bytes);
        EXPECT_EQ(platform::PathText(path), c.text);

        const std::filesystem::path file = dir.path() / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / c.bytes));
        EXPECT_EQ(platform::PathText(file), platform::PathText(dir.path()) + L"/" + c.text);
    }
}

TEST(PathsTest, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
    EXPECT_EQ(platform::PathText(std::filesystem::path("a\xFF" "b")), L"a\uFFFDb");
}

}  // namespace
