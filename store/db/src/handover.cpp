#include "handover.h"

#include "platform/private_files.h"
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
    try {
        return platform::OpenPrivateFile(path, O_RDWR | O_CREAT);
    } catch (const std::wstring& reason) {
        throw std::wstring(failure) + L" (" + reason + L")";
    }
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
    platform::MakePrivateFolder(folder);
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

void DatabaseSession::HandOverLock::WaitWhileRequested(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (RequestPending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
