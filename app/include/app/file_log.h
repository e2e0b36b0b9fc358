#pragma once
// The failure log "hourGlint.log": UTF-8, a byte-order mark at the start of the file, one line
// per message made of the local date and time, a blank and the message. The file is opened for
// one message and closed again; lines are only ever appended.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace IO {
class File;
}

// Where the failure log lives: "hourGlint.log" in the data folder (GetDataPath()).
std::filesystem::path GetFailureLogPath();

// The wide text as UTF-8.
std::string ToNarrowString(std::wstring_view text);

class file_log {
public:
    // Opens the file for appending, making it (and its folder) when missing, and keeps other
    // writers out while it is open. A failed open is not reported: every write is then ignored.
    explicit file_log(const std::filesystem::path& path);
    virtual ~file_log();
    file_log(const file_log&) = delete;
    file_log& operator=(const file_log&) = delete;

    // Appends one line. Never throws: a line that cannot be written is lost.
    void Write(const std::wstring& message);
    void Close();

private:
    std::filesystem::path path_;
    std::unique_ptr<IO::File> file_;
};
