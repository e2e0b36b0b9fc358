#pragma once
// Locks shared by the program and the local store.

#include <pthread.h>

namespace Threading {

// Something that can be locked and unlocked.
class SyncObject {
public:
    SyncObject() = default;
    SyncObject(const SyncObject&) = delete;
    SyncObject& operator=(const SyncObject&) = delete;
    virtual ~SyncObject() = default;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// A recursive mutex: the thread that holds it may lock it again, and each Lock needs its own Unlock.
// The constructor throws std::wstring "Failed to create critical section" when the system refuses.
class CriticalSection : public SyncObject {
public:
    CriticalSection();
    ~CriticalSection() override;

    void Lock() override;
    void Unlock() override;

private:
    pthread_mutex_t mutex_;
};

// Holds a lock for the life of a scope: locks on construction, unlocks on destruction.
class ScopedLock {
public:
    explicit ScopedLock(SyncObject* object) : object_(object) { object_->Lock(); }
    explicit ScopedLock(SyncObject& object) : ScopedLock(&object) {}
    ~ScopedLock() { object_->Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    SyncObject* object_;
};

}  // namespace Threading
