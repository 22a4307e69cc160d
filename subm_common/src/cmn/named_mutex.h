#pragma once

#include "cmn/thread_annotations.h"

#include <mutex>
#include <string>

namespace cmn {

// A mutex with a name for the slow-use reports of TimedLockGuard; ordinary or recursive, fixed at
// construction. Lockable from any thread.
class CAPABILITY("mutex") NamedMutex {
public:
    explicit NamedMutex(std::wstring name, bool recursive = false);
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    void lock() ACQUIRE();
    void unlock() RELEASE();
    bool try_lock() TRY_ACQUIRE(true);

    const std::wstring& GetName() const { return _name; }
    bool IsRecursive() const { return _recursive; }

private:
    std::mutex _plain;
    std::recursive_mutex _recursiveMutex;
    const std::wstring _name;
    const bool _recursive;
};

} // namespace cmn
