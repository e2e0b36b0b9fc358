/*
 * Builds CSV text record by record in memory and writes it, after the byte-order mark, through
 * QSaveFile, which writes to a temporary file and replaces the target only on commit.
 */
#include "browser/csv_writer.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include "platform/paths.h"
#include "platform/text.h"

namespace {

const char kLineEnd[] = "\r\n";

bool StartsFormula(wchar_t c) {
    return c == L'=' || c == L'+' || c == L'-' || c == L'@' || c == L'\t' || c == L'\r';
}

}  // namespace

// Doubling works on the UTF-8 bytes, since the quote byte never occurs inside a multibyte
// sequence. Example: a"b becomes "a""b".
std::string QuoteCsvField(std::wstring_view text) {
    const std::string utf8 = platform::WideToUtf8(text);
    std::string field = "\"";
    for (char c : utf8) {
        if (c == '"')
            field += '"';
        field += c;
    }
    field += '"';
    return field;
}

// Only the first character counts: -1.5 becomes '-1.5, while 1-5 stays as it is.
std::wstring NeutralizeFormula(std::wstring_view text) {
    if (!text.empty() && StartsFormula(text.front()))
        return L"'" + std::wstring(text);
    return std::wstring(text);
}

void CsvWriter::WriteHeader(const std::vector<std::wstring>& headings) { Write(headings, false); }

void CsvWriter::WriteRecord(const std::vector<std::wstring>& fields) { Write(fields, true); }

void CsvWriter::Write(const std::vector<std::wstring>& fields, bool neutralize) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text_ += ',';
        text_ += QuoteCsvField(neutralize ? NeutralizeFormula(fields[i]) : fields[i]);
    }
    text_ += kLineEnd;
}

void WriteCsvFile(const std::filesystem::path& path, const std::string& text) {
    QSaveFile file(QFile::decodeName(path.c_str()));
    const auto write = [&](std::string_view bytes) {
        return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    };
    // Each step runs only when the ones before it succeeded; the error text is taken before
    // cancelWriting, which discards the temporary file.
    const bool written = file.open(QIODevice::WriteOnly) && write(kUtf8ByteOrderMark) && write(text) && file.commit();
    if (!written) {
        const std::wstring reason = file.errorString().toStdWString();
        file.cancelWriting();
        throw std::wstring(L"The time entries could not be written to \"" + platform::PathText(path) + L"\": " + reason);
    }
}
