#pragma once
// The failure log "hourGlint.log": UTF-8, a byte-order mark at the start of the file, one line
// per message made of the local date and time, a blank and the message. Each message opens the
// file, appends its line and closes it again; lines are only ever appended.
//
// The failure log and the session log (session_log.h) are separate files by default; a user may
// point both at one file. Either way no line is lost to the other writer: the writers of this
// process take turns, and a file held by another process is waited for briefly.

#include <filesystem>
#include <string>
#include <string_view>

// Where the failure log lives: "hourGlint.log" in the user's state folder
// ($XDG_STATE_HOME, else ~/.local/state, then Quillmere/LedgerWeave).
std::filesystem::path GetFailureLogPath();

// The wide text as UTF-8.
std::string ToNarrowString(std::wstring_view text);

// Appends `text` to the log file at `path`, making the file (owner-only, 0600) and its missing
// folders (0700) when needed; an existing file that others may read is narrowed to 0600, and one
// that another user owns, or a symbolic link, is not written. A new or empty file first gets the
// byte-order mark when `byteOrderMark` is set. Takes turns with every other log writer of the
// process and waits up to `patienceMs` for another process's lock. False when the text could not
// be written.
bool AppendLogText(const std::filesystem::path& path, std::string_view text, bool byteOrderMark,
                   int patienceMs = 2000);

class file_log {
public:
    explicit file_log(const std::filesystem::path& path);
    virtual ~file_log();
    file_log(const file_log&) = delete;
    file_log& operator=(const file_log&) = delete;

    // Appends one line. Never throws: a line that cannot be written is lost.
    void Write(const std::wstring& message);
    void Close();

private:
    std::filesystem::path path_;
};
