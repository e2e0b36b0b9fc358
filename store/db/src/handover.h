#pragma once
// The cross-process hand-over of the database file, on file locks that the kernel releases when
// a process ends, however it ends.
//
// Two lock files per session name in a per-user folder:
//   <name>_dbfree.lock    held exclusively by the process that has the database attached;
//   <name>_dbneeded.lock  held shared by every process waiting for the database (its request).
// A requester, once it holds its lock on the request file, touches the file; the holder's watcher
// sleeps until the kernel reports such a change (inotify), then probes the lock. While some
// process holds it, the holder gives the database up. A request lasts exactly as long as the
// requester waits, so none is lost.

#include "store/db/session.h"

#include <chrono>
#include <filesystem>
#include <string>

class DatabaseSession::HandOverLock {
public:
    // Opens (creates) both files; throws std::wstring when they cannot be made.
    HandOverLock(const std::filesystem::path& folder, const std::string& name);
    ~HandOverLock();
    HandOverLock(const HandOverLock&) = delete;
    HandOverLock& operator=(const HandOverLock&) = delete;

    // Signals the request and waits up to the time-out for the right to attach.
    bool Acquire(int timeoutMilliseconds);
    void Release();
    bool IsHeld() const { return held_; }
    // True while another process waits for the database.
    bool RequestPending();
    // Sleeps until a process may have asked for the database since the last call, Interrupt is
    // called, or `limit` (negative: none) runs out. The caller probes RequestPending afterwards;
    // a request made before this call is found by that probe, not by this wait.
    void WaitForRequest(std::chrono::milliseconds limit);
    // Ends a WaitForRequest of another thread, and the next one at once until ClearInterrupt.
    void Interrupt();
    void ClearInterrupt();
    // After a Release: waits until no process asks any more (the asker took the right), at most
    // `limit`.
    void WaitWhileRequested(std::chrono::milliseconds limit);

private:
    int freeFd_ = -1;
    int requestFd_ = -1;
    int probeFd_ = -1;
    int noticeFd_ = -1;     // inotify on the request file; -1 when the kernel gives none
    int interruptFd_ = -1;  // eventfd
    bool held_ = false;
};
