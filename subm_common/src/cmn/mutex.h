#pragma once

#include "cmn/thread_annotations.h"

#include <condition_variable>
#include <mutex>

namespace cmn {

// std::mutex as a capability that the thread-safety analysis knows (libstdc++'s is not annotated).
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { _mutex.lock(); }
    void unlock() RELEASE() { _mutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return _mutex.try_lock(); }

private:
    friend class UniqueLock;
    std::mutex _mutex;
};

// std::recursive_mutex as a capability.
class CAPABILITY("mutex") RecursiveMutex {
public:
    void lock() ACQUIRE() { _mutex.lock(); }
    void unlock() RELEASE() { _mutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return _mutex.try_lock(); }

private:
    std::recursive_mutex _mutex;
};

// Holds a lock for a scope.
template <typename M> class SCOPED_CAPABILITY LockGuard {
public:
    explicit LockGuard(M& mutex) ACQUIRE(mutex) : _mutex(mutex) { _mutex.lock(); }
    ~LockGuard() RELEASE() { _mutex.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    M& _mutex;
};

// Holds a Mutex for a scope and lets a condition variable wait on it; may be released early with Unlock.
class SCOPED_CAPABILITY UniqueLock {
public:
    explicit UniqueLock(Mutex& mutex) ACQUIRE(mutex) : _lock(mutex._mutex) {}
    ~UniqueLock() RELEASE() {}
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;

    void Unlock() RELEASE() { _lock.unlock(); }
    void Lock() ACQUIRE() { _lock.lock(); }

    // For condition_variable waits: the lock is held again when a wait returns.
    std::unique_lock<std::mutex>& Std() { return _lock; }

private:
    std::unique_lock<std::mutex> _lock;
};

} // namespace cmn
