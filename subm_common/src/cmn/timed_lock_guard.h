#pragma once

#include "cmn/named_mutex.h"

#include <cstdint>
#include <string>

namespace cmn {

// Holds a named lock for a scope and writes "LOCK: ..." to the default log at level 0 when one use, from
// the request to the release, took thresholdMs or more. The lock is released before anything is
// measured or written. tag is a literal naming the place (may be empty).
class SCOPED_CAPABILITY TimedLockGuard {
public:
    static constexpr uint32_t kThresholdMs = 5;

    TimedLockGuard(NamedMutex& lock, uint32_t thresholdMs, const wchar_t* tag) ACQUIRE(lock);
    explicit TimedLockGuard(NamedMutex& lock, const wchar_t* tag = L"") ACQUIRE(lock)
        : TimedLockGuard(lock, kThresholdMs, tag) {}
    ~TimedLockGuard() RELEASE();
    TimedLockGuard(const TimedLockGuard&) = delete;
    TimedLockGuard& operator=(const TimedLockGuard&) = delete;

private:
    NamedMutex* _lock;
    uint64_t _requested;
    uint64_t _acquired;
    uint32_t _thresholdMs;
    const wchar_t* _tag;
};

// Counter readings of one use of a lock, in ticks of a counter of the given frequency.
struct LockUse {
    uint64_t requested = 0;
    uint64_t acquired = 0;
    uint64_t released = 0;
    uint64_t end = 0;
    uint64_t frequency = 0;
};

// The report line of a use, or the empty text when it took less than thresholdMs.
std::wstring LockUseReport(const std::wstring& name, const wchar_t* tag, const LockUse& use,
                           uint32_t thresholdMs);

} // namespace cmn
