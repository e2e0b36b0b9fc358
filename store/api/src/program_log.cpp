/*
 * Appends timestamped lines to a UTF-8 log file, and installs that appender as the database
 * session's notice sink. The file sits in the folder named by the user's DataPath setting, or in
 * the user data folder. Each append opens the file, takes an exclusive lock with bounded waiting,
 * writes the line and closes the file.
 */
#include "store/api/program_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/private_files.h"
#include "platform/qt/user_folders.h"
#include "platform/text.h"
#include "store/api/user_settings.h"
#include "store/db/session.h"

namespace stowkeeper {
namespace {

// An empty or missing DataPath falls back to the platform folder. If that is empty too, the
// returned empty path tells AppendToProgramLog to write nothing.
std::filesystem::path ProgramLogPath() {
    const std::optional<std::wstring> dataPath = ReadUserSetting("DataPath");
    const std::filesystem::path folder =
        dataPath && !dataPath->empty() ? std::filesystem::path(platform::WideToUtf8(*dataPath)) : platform::UserDataFolder();
    return folder.empty() ? folder : folder / "hourGlint.log";
}

// Formats the current local time as "YYYY-MM-DD HH:MM:SS". The byte count from strftime bounds the
// string.
std::string LocalDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

// Repeats short writes until every byte is out. On an error or a zero-byte write it gives up,
// dropping the rest of the line.
void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void AppendToProgramLog(const std::wstring& line) {
    const std::filesystem::path path = ProgramLogPath();
    if (path.empty())
        return;
    platform::MakePrivateFolder(path.parent_path());
    const int fd = platform::OpenPrivateFile(path, O_WRONLY | O_APPEND | O_CREAT);
    // The program holds the log locked while it writes a line; a line of ours waits briefly.
    for (int attempt = 0; attempt < 50 && ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt)
        ::usleep(2000);
    struct stat info {};
    std::string text;
    // Writes the UTF-8 byte order mark only into an empty file, so it appears once at the start.
    if (::fstat(fd, &info) == 0 && info.st_size == 0)
        text = "\xEF\xBB\xBF";
    // Lines end in CR LF.
    text += LocalDateTimeText() + " " + platform::WideToUtf8(line) + "\r\n";
    WriteAll(fd, text);
    ::close(fd);
}

void InstallProgramLog() { DatabaseSession::SetNoticeSink(&AppendToProgramLog); }

}  // namespace stowkeeper
