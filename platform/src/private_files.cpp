/*
 * Finds the user's home and base folders, and creates or opens folders and files that only the
 * effective user can reach: folders get mode 0700 and files 0600. Every folder or file that is
 * checked must be owned by the effective user. A folder's mode is reset to 0700, and any group or
 * other bits on a file are removed. Failures are thrown as wide strings that name the path and
 * give the system's message.
 */
#include "platform/private_files.h"

#include "platform/paths.h"
#include "platform/text.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

std::wstring SystemText(int error) { return Utf8ToWide(std::generic_category().message(error)); }

[[noreturn]] void ThrowNotOwned(const std::filesystem::path& path, bool folder) {
    throw std::wstring(folder ? L"The folder \"" : L"The file \"") + PathText(path) +
        L"\" belongs to another user; it is not used.";
}

[[noreturn]] void ThrowSystem(const wchar_t* what, const std::filesystem::path& path, int error) {
    throw std::wstring(what) + L" \"" + PathText(path) + L"\": " + SystemText(error);
}

}  // namespace

std::filesystem::path UserHomeFolder() {
    const char* home = std::getenv("HOME");
    // A HOME that is not an absolute path is ignored, and the account database is asked instead.
    if (home && *home == '/')
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, and 16384 bytes is then the first size tried.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it doubles until it reaches 1 MiB. Past that,
    // found stays null and the result is empty.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::filesystem::path RequireUserHomeFolder() {
    std::filesystem::path home = UserHomeFolder();
    if (home.empty())
        throw std::wstring(L"The user has no home folder (HOME is not set and the user account names none), "
                           L"so there is no private place for the program's files.");
    return home;
}

std::filesystem::path UserBaseFolder(const char* variable, const char* below) {
    const char* value = std::getenv(variable);
    // Only an absolute value is taken. Otherwise `below` is joined to the home folder, which
    // throws when there is none.
    if (value && *value == '/')
        return value;
    return RequireUserHomeFolder() / below;
}

void MakePrivateFolder(const std::filesystem::path& folder) {
    // The missing parents, outermost first.
    std::vector<std::filesystem::path> missing;
    // Walks up until it reaches an ancestor that exists. For /a/b/c where only /a exists, missing
    // holds /a/b/c and then /a/b, and they are created in reverse order.
    for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
        struct stat info {};
        if (::stat(p.c_str(), &info) == 0)
            break;
        if (errno != ENOENT)
            ThrowSystem(L"Cannot use the folder", p, errno);
        missing.push_back(p);
        // The root is its own parent, so this stops the walk even when the root cannot be found.
        if (p == p.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted because the folder may appear between the stat and the mkdir.
        if (::mkdir(it->c_str(), kFolderMode) != 0 && errno != EEXIST)
            ThrowSystem(L"Cannot create the folder", *it, errno);
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        ThrowSystem(L"Cannot use the folder", folder, errno);
    if (!S_ISDIR(info.st_mode))
        throw L"\"" + PathText(folder) + L"\" is not a folder.";
    if (info.st_uid != ::geteuid())
        ThrowNotOwned(folder, true);
    // 07777 also takes in the setuid, setgid and sticky bits, so any mode other than exactly 0700
    // is reset. Only the folder named here is changed; its parents are not.
    if ((info.st_mode & 07777) != kFolderMode && ::chmod(folder.c_str(), kFolderMode) != 0)
        ThrowSystem(L"Cannot make the folder private", folder, errno);
}

bool KeepFilePrivate(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        ThrowSystem(L"Cannot use the file", file, errno);
    if (!S_ISREG(info.st_mode))
        throw L"\"" + PathText(file) + L"\" is not a regular file.";
    if (info.st_uid != ::geteuid())
        ThrowNotOwned(file, false);
    // Returns false when no group or other bit was set, and true when they had to be removed.
    if ((info.st_mode & 0077) == 0)
        return false;
    // Masking with 0600 keeps only the owner's read and write: 0644 becomes 0600, and 0755 also
    // becomes 0600.
    if (::chmod(file.c_str(), info.st_mode & kFileMode & 07777) != 0)
        ThrowSystem(L"Cannot make the file private", file, errno);
    return true;
}

int OpenPrivateFile(const std::filesystem::path& file, int flags) {
    // O_NOFOLLOW makes the open fail on a symbolic link. The owner and mode checks that follow use
    // the open descriptor, so they apply to the file that was actually opened.
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd < 0)
        ThrowSystem(L"Cannot open the file", file, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        ThrowSystem(L"Cannot open the file", file, error);
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        ThrowNotOwned(file, false);
    }
    if ((info.st_mode & 0077) != 0 && ::fchmod(fd, info.st_mode & kFileMode & 07777) != 0) {
        const int error = errno;
        ::close(fd);
        ThrowSystem(L"Cannot make the file private", file, error);
    }
    return fd;
}

}  // namespace platform
