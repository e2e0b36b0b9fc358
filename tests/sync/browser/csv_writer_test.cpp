// The CSV text of the export and the file it is written to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_test_support.h"
#include "browser/csv_writer.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "testsupport/temp_dir.h"

namespace {

// Each case writes one record of one field into a new writer, so the expected text is the quoted
// field followed by a CRLF line end. A leading "=", "-", "+", "@", tab or carriage return gets a
// "'" inside the quotes, and any quotes in the field are doubled after that, as the "=\"x\"" case
// shows.
TEST(CsvWriterTest, FieldsAreQuotedWithTheirQuotesDoubledAndFormulasNeutralized) {
    const struct {
        std::wstring field;
        std::string written;
    } cases[] = {
        {L"plain", "\"plain\""},
        {L"", "\"\""},
        {L"say \"hi\"", "\"say \"\"hi\"\"\""},
        {L"\"", "\"\"\"\""},
        {L"a,b", "\"a,b\""},
        {L"one\r\ntwo\nthree", "\"one\r\ntwo\nthree\""},
        {L"Z\u00FCrich \u20AC \U0001F600", "\"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // A spreadsheet would take these for formulas.
        {L"=1+1", "\"'=1+1\""},
        {L"-2", "\"'-2\""},
        {L"+1", "\"'+1\""},
        {L"@SUM(A1)", "\"'@SUM(A1)\""},
        {L"\tx", "\"'\tx\""},
        {L"\rx", "\"'\rx\""},
        {L"=\"x\"", "\"'=\"\"x\"\"\""},
        // Only the first character counts.
        {L"1+1=2", "\"1+1=2\""},
        {L" =1", "\" =1\""},
        {L"2.50", "\"2.50\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.field));
        CsvWriter csv;
        csv.WriteRecord({c.field});
        EXPECT_EQ(csv.Text(), c.written + "\r\n");
    }
}

TEST(CsvWriterTest, RecordsAreCommaSeparatedLinesEndedByCrLfAfterAnUntouchedHeader) {
    CsvWriter csv;
    // A header field that starts with "-" stays as given, while the same first character in a
    // record would get the "'" prefix.
    csv.WriteHeader({L"-Minus", L"Notes"});
    csv.WriteRecord({L"a", L"b,c"});
    csv.WriteRecord({L"", L""});
    EXPECT_EQ(csv.Text(), "\"-Minus\",\"Notes\"\r\n\"a\",\"b,c\"\r\n\"\",\"\"\r\n");
    // Clear drops the header as well as the records, so the text that follows is empty.
    csv.Clear();
    EXPECT_EQ(csv.Text(), "");
}

TEST(CsvWriterTest, TheFileGetsTheByteOrderMarkAndTheWholeTextOrStaysAsItWas) {
    testsupport::TempDir dir("browser-csv");
    const std::filesystem::path file = dir / "entries.csv";
    // The second write must replace this content entirely, so that the file holds only the byte
    // order mark and the newer text.
    WriteCsvFile(file, "\"old\"\r\n");
    WriteCsvFile(file, "\"a\"\r\n\"b\"\r\n");  // replaces the file
    EXPECT_EQ(apptest::ReadFile(file), "\xEF\xBB\xBF\"a\"\r\n\"b\"\r\n");

    // The first target's parent folder does not exist, and the second target is the folder itself,
    // so neither can be written as a file.
    for (const std::filesystem::path& bad : {dir / "missing" / "entries.csv", dir.path()}) {
        SCOPED_TRACE(bad.string());
        try {
            WriteCsvFile(bad, "\"x\"\r\n");
            // Reaching this line means that no exception was thrown. The writer reports a failure
            // by throwing a std::wstring that names the path.
            ADD_FAILURE() << "written";
        } catch (const std::wstring& message) {
            EXPECT_NE(message.find(platform::PathText(bad)), std::wstring::npos) << platform::WideToUtf8(message);
        }
    }
    // A failed write leaves behind neither the missing folder nor any file in the directory, and
    // the earlier file keeps its content.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_EQ(apptest::ReadFile(file), "\xEF\xBB\xBF\"a\"\r\n\"b\"\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary file left
}

}  // namespace
