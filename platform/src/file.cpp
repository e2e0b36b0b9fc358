/*
 * Opens a file by path and holds a non-blocking flock on it, shared when reading and exclusive
 * when writing, until Close or destruction. Writing requires an open descriptor and sends every
 * byte of the text or throws.
 */
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace IO {

File::File(const std::string& path, bool write)
    : path_(path), readOnly_(!write), createIfMissing_(write) {
    Open();
}

File::~File() {
    Close();
}

void File::Open() {
    int flags = (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (createIfMissing_)
        flags |= O_CREAT;
    const int fd = ::open(path_.c_str(), flags, 0666);
    if (fd < 0)
        throw std::wstring(L"File open failed");
    // Others may read the file but not write it while it is open here.
    int locked;
    do {
        // LOCK_NB makes a lock that is already held elsewhere fail at once instead of waiting;
        // only an interrupted call is retried.
        locked = ::flock(fd, (readOnly_ ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        throw std::wstring(L"File open failed");
    }
    handle_ = fd;
}

void File::SeekToEnd() {
    if (handle_ >= 0)
        ::lseek(handle_, 0, SEEK_END);
}

void File::Write(std::string_view text) {
    if (handle_ < 0)
        throw std::wstring(L"Error writing file");
    while (!text.empty()) {
        // write may take only part of the text, so the loop drops the written prefix and repeats
        // until nothing is left.
        const ssize_t written = ::write(handle_, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::wstring(L"Error writing file");
        text.remove_prefix(static_cast<size_t>(written));
    }
}

void File::Close() {
    if (handle_ >= 0) {
        ::close(handle_);  // also drops the lock
        handle_ = -1;
    }
}

}  // namespace IO
