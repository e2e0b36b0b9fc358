/*
 * Implements the cross-process hand-over on flock locks, a per-process eventfd and an inotify
 * watch. A waiting process calls Acquire: it takes a shared lock on the request file, touches the
 * file, then retries the exclusive lock on the free file every 10 ms until the deadline. The
 * holder's watcher thread loops over WaitForRequest, which sleeps in poll on the eventfd and the
 * inotify descriptor, and RequestPending, which probes the request file through a second
 * descriptor of its own. Interrupt and ClearInterrupt set and reset the eventfd counter that ends
 * those sleeps.
 */
#include "handover.h"

#include "platform/private_files.h"
#include "platform/text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

namespace {

// Keeps the reason thrown by OpenPrivateFile and puts the caller's message in front, e.g. "Failed
// to create wait semaphore. (reason)".
int OpenLockFile(const std::filesystem::path& path, const wchar_t* failure) {
    try {
        return platform::OpenPrivateFile(path, O_RDWR | O_CREAT);
    } catch (const std::wstring& reason) {
        throw std::wstring(failure) + L" (" + reason + L")";
    }
}

// Retries only after a signal interruption. On false, errno still holds the failed flock's code,
// which RequestPending reads to tell a conflicting lock (EWOULDBLOCK) from another failure.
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
        // A second, separate open of the request file. flock locks belong to each open file
        // description, so an exclusive try through this descriptor conflicts with shared requests
        // held through any other description, this process's own requestFd_ included.
        probeFd_ = OpenLockFile(request, L"Failed to create notification event.");
        // Non-blocking, so ClearInterrupt's read returns at once when the counter is already zero.
        interruptFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (interruptFd_ < 0)
            throw std::wstring(L"Failed to create notification event.");
    } catch (...) {
        ::close(freeFd_);
        if (requestFd_ >= 0)
            ::close(requestFd_);
        if (probeFd_ >= 0)
            ::close(probeFd_);
        throw;
    }
    // Without a notice from the kernel (no inotify instance left) the watcher probes now and then.
    noticeFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // When the watch cannot be added, the descriptor is dropped and noticeFd_ = -1 makes
    // WaitForRequest fall back to short timed waits.
    if (noticeFd_ >= 0 &&
        ::inotify_add_watch(noticeFd_, (folder / (name + "_dbneeded.lock")).c_str(), IN_MODIFY | IN_ATTRIB) < 0) {
        ::close(noticeFd_);
        noticeFd_ = -1;
    }
}

// Closing freeFd_ releases its flock.
DatabaseSession::HandOverLock::~HandOverLock() {
    if (noticeFd_ >= 0)
        ::close(noticeFd_);
    ::close(interruptFd_);
    ::close(probeFd_);
    ::close(requestFd_);
    ::close(freeFd_);  // also drops the right when still held
}

bool DatabaseSession::HandOverLock::Acquire(int timeoutMilliseconds) {
    using clock = std::chrono::steady_clock;
    // A zero or negative time-out gives a deadline of now, so the loop makes exactly one attempt
    // at each lock before it breaks.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0);
    // The request: shared, so that several waiting processes can ask at once. A holder's probe
    // takes the file for an instant only.
    bool requesting = false;
    for (;;) {
        // Retried on every pass, because a holder's exclusive probe can hold the request file for
        // a moment.
        if (!requesting && TryLock(requestFd_, LOCK_SH)) {
            requesting = true;
            // The holder's watcher sleeps until the file changes: a new time stamp wakes it.
            ::futimens(requestFd_, nullptr);
        }
        if (TryLock(freeFd_, LOCK_EX)) {
            held_ = true;
            break;
        }
        if (clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The request is dropped both on success and on time-out, so the old holder's
    // WaitWhileRequested sees it end.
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

// The exclusive probe succeeds only when no shared request exists. A failure other than
// EWOULDBLOCK counts as no request.
bool DatabaseSession::HandOverLock::RequestPending() {
    if (TryLock(probeFd_, LOCK_EX)) {
        ::flock(probeFd_, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

void DatabaseSession::HandOverLock::WaitForRequest(std::chrono::milliseconds limit) {
    // Without inotify, waits are capped at 25 ms, even unlimited (negative) ones, so the caller's
    // loop keeps probing.
    if (noticeFd_ < 0 && (limit.count() < 0 || limit > std::chrono::milliseconds(25)))
        limit = std::chrono::milliseconds(25);
    pollfd fds[2] = {{interruptFd_, POLLIN, 0}, {noticeFd_, POLLIN, 0}};
    const int timeout = limit.count() < 0 ? -1 : static_cast<int>(limit.count());
    // After EINTR the poll starts again with the full timeout.
    while (::poll(fds, noticeFd_ >= 0 ? 2 : 1, timeout) < 0 && errno == EINTR) {
    }
    // Whatever the kernel reported is read away: the probe that follows tells what it meant.
    if (noticeFd_ >= 0 && (fds[1].revents & POLLIN)) {
        // The non-blocking descriptor is drained until read fails, so old events do not end the
        // next poll at once.
        alignas(inotify_event) char events[4096];
        while (::read(noticeFd_, events, sizeof events) > 0) {
        }
    }
}

// Adds 1 to the eventfd counter. The descriptor stays readable, and so ends every later
// WaitForRequest at once, until ClearInterrupt reads the counter back to zero.
void DatabaseSession::HandOverLock::Interrupt() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptFd_, &one, sizeof one);
}

// Reading the 8-byte counter resets it to zero. When it is already zero, the non-blocking read
// fails and nothing changes.
void DatabaseSession::HandOverLock::ClearInterrupt() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(interruptFd_, &count, sizeof count);
}

// The probe is repeated every 2 ms.
void DatabaseSession::HandOverLock::WaitWhileRequested(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (RequestPending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
