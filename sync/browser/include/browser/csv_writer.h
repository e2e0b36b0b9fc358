#pragma once
// CSV text of time entries, as RFC 4180 has it: every field enclosed in double quotes, a double
// quote inside a field doubled, every record ended by CR LF (inside a field, line breaks stay as
// they are). The text is UTF-8; the file starts with the UTF-8 byte-order mark, by which
// spreadsheet programs tell UTF-8 from a legacy code page.
//
// The exported file is opened in a spreadsheet at once, where a field that starts with "=", "+",
// "-", "@", a tab or a carriage return would be taken for a formula: such a data field is written
// with an apostrophe in front, which the spreadsheet shows as text.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

class CsvWriter {
public:
    // A record of fixed headings: written as they stand, quoted.
    void WriteHeader(const std::vector<std::wstring>& headings);
    // A record of data fields, each made safe for a spreadsheet, quoted.
    void WriteRecord(const std::vector<std::wstring>& fields);
    void Clear() { text_.clear(); }
    // The records written since the last Clear, without the byte-order mark.
    const std::string& Text() const { return text_; }

private:
    void Write(const std::vector<std::wstring>& fields, bool neutralize);

    std::string text_;
};

// The field as it is written: enclosed in double quotes with its double quotes doubled.
std::string QuoteCsvField(std::wstring_view text);
// The data field with an apostrophe in front when a spreadsheet would read it as a formula.
std::wstring NeutralizeFormula(std::wstring_view text);

// Writes the byte-order mark and the text to the file as one whole: the file appears (or an
// existing one is replaced) only when everything was written. Throws a std::wstring message that
// names the path when it could not be written; the file is then left as it was.
void WriteCsvFile(const std::filesystem::path& path, const std::string& text);
