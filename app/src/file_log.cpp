#include "app/file_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/secrets.h"
#include "platform/file.h"
#include "platform/private_files.h"
#include "platform/text.h"

namespace {

std::string LocalDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

// One at a time for every log file of the process.
std::mutex& LogWriters() {
    static std::mutex writers;
    return writers;
}

// Makes the missing folders of `folder`, each owner-only; folders that exist keep their modes.
void MakePrivateFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error))
        return;
    MakePrivateFolders(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

// Makes the file owner-only when it is missing, and narrows an existing one that others may read.
void MakePrivateFile(const std::filesystem::path& path) { ::close(platform::OpenPrivateFile(path, O_WRONLY | O_CREAT)); }

}  // namespace

std::filesystem::path GetFailureLogPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path base;
    if (state && std::filesystem::path(state).is_absolute()) {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home ? home : "/tmp") / ".local" / "state";
    }
    return base / "Quillmere" / "LedgerWeave" / "hourGlint.log";
}

std::string ToNarrowString(std::wstring_view text) { return platform::WideToUtf8(text); }

bool AppendLogText(const std::filesystem::path& path, std::string_view text, bool byteOrderMark, int patienceMs) {
    std::lock_guard turn(LogWriters());
    try {
        MakePrivateFolders(path.parent_path());
        MakePrivateFile(path);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
        while (true) {
            try {
                IO::File file(path.string(), true);
                std::error_code error;
                if (byteOrderMark && std::filesystem::file_size(path, error) == 0 && !error)
                    file.Write("\xEF\xBB\xBF");
                file.SeekToEnd();
                file.Write(text);
                file.Close();
                return true;
            } catch (const std::wstring&) {
                // Another process holds the file: wait a little and try again.
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    } catch (...) {
        return false;
    }
}

file_log::file_log(const std::filesystem::path& path) : path_(path) {}

file_log::~file_log() = default;

void file_log::Write(const std::wstring& message) {
    try {
        AppendLogText(path_, LocalDateTimeText() + " " + ToNarrowString(MaskSecrets(message)) + "\r\n", true);
    } catch (...) {
        // The line is lost; a failure to log must not become a failure of its own.
    }
}

void file_log::Close() {}
