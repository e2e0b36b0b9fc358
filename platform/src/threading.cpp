/*
 * Wraps one recursive pthread mutex: the constructor builds it through a temporary attribute
 * object and throws a wide string if any step fails, and Lock and Unlock call straight through.
 */
#include "platform/threading.h"

#include <string>

namespace Threading {

CriticalSection::CriticalSection() {
    pthread_mutexattr_t attributes;
    bool made = pthread_mutexattr_init(&attributes) == 0;
    if (made) {
        // Recursive, so the owning thread may lock again; each Lock needs its own Unlock.
        made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
               pthread_mutex_init(&mutex_, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    if (!made)
        throw std::wstring(L"Failed to create critical section");
}

CriticalSection::~CriticalSection() {
    pthread_mutex_destroy(&mutex_);
}

void CriticalSection::Lock() {
    pthread_mutex_lock(&mutex_);
}

void CriticalSection::Unlock() {
    pthread_mutex_unlock(&mutex_);
}

}  // namespace Threading
