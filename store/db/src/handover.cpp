#include "handover.h"

#include "platform/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

int OpenLockFile(const std::filesystem::path& path, const wchar_t* failure) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::wstring(failure) + L" (" + platform::Utf8ToWide(path.string()) + L": " +
            platform::Utf8ToWide(std::generic_category().message(errno)) + L")";
    return fd;
}

bool TryLock(int fd, int operation) {
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

DatabaseSession::HandOverLock::HandOverLock(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    freeFd_ = OpenLockFile(folder / (name + "_dbfree.lock"), L"Failed to create wait semaphore.");
    try {
        const std::filesystem::path request = folder / (name + "_dbneeded.lock");
        requestFd_ = OpenLockFile(request, L"Failed to create notification event.");
        probeFd_ = OpenLockFile(request, L"Failed to create notification event.");
    } catch (...) {
        ::close(freeFd_);
        if (requestFd_ >= 0)
            ::close(requestFd_);
        throw;
    }
}

DatabaseSession::HandOverLock::~HandOverLock() {
    ::close(probeFd_);
    ::close(requestFd_);
    ::close(freeFd_);  // also drops the right when still held
}

bool DatabaseSession::HandOverLock::Acquire(int timeoutMilliseconds) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0);
    // The request: shared, so that several waiting processes can ask at once. A holder's probe
    // takes the file for an instant only.
    bool requesting = false;
    for (;;) {
        if (!requesting)
            requesting = TryLock(requestFd_, LOCK_SH);
        if (TryLock(freeFd_, LOCK_EX)) {
            held_ = true;
            break;
        }
        if (clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (requesting)
        ::flock(requestFd_, LOCK_UN);
    return held_;
}

void DatabaseSession::HandOverLock::Release() {
    if (held_) {
        ::flock(freeFd_, LOCK_UN);
        held_ = false;
    }
}

bool DatabaseSession::HandOverLock::RequestPending() {
    if (TryLock(probeFd_, LOCK_EX)) {
        ::flock(probeFd_, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}
