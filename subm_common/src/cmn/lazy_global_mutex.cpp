/*
 * Lets many threads share one mutex that is allocated on first use. An atomic user count picks the
 * thread that makes it, while an atomic word marks the making or destroying; other threads sleep
 * and poll.
 */
#include "cmn/lazy_global_mutex.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kSpinSleep{10};

} // namespace

void LazyGlobalMutex::_TakeSpin(uint32_t purpose) {
    for (;;) {
        // A failed exchange overwrites expected with the current value, so each pass must set it
        // back to kFree.
        uint32_t expected = kFree;
        if (_spin.compare_exchange_strong(expected, purpose))
            return;
        std::this_thread::sleep_for(kSpinSleep);
    }
}

bool LazyGlobalMutex::AddRef() {
    const int32_t previous = _users.fetch_add(1);
    if (_mutex.load() != nullptr)
        return true;
    if (previous != 0) {
        // Another user is making the mutex.
        while (_spin.load() != kFree || _mutex.load() == nullptr)
            std::this_thread::sleep_for(kSpinSleep);
        return true;
    }
    _TakeSpin(kMaking);
    // Stored before the spin word is freed, because waiters need both a free word and a non-null
    // pointer.
    _mutex.store(new std::mutex);
    _users.fetch_add(1);
    _spin.store(kFree);
    return true;
}

bool LazyGlobalMutex::Release() {
    if (_users.fetch_sub(1) != 1)
        return false;
    _TakeSpin(kDestroying);
    delete _mutex.exchange(nullptr);
    _spin.store(kFree);
    return true;
}
