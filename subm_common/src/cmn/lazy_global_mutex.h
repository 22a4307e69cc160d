#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// A process-wide lock that comes into being with its first user, so that a zero-initialised static
// instance works before any constructor of the program has run. Users call AddRef, lock and unlock
// Mutex() as they need, and call Release when done. The first user is counted twice, so the count never
// falls back to zero and the mutex, once made, lives until the process ends.
class LazyGlobalMutex {
public:
    constexpr LazyGlobalMutex() = default;
    LazyGlobalMutex(const LazyGlobalMutex&) = delete;
    LazyGlobalMutex& operator=(const LazyGlobalMutex&) = delete;

    // Adds a user; on return the mutex exists.
    bool AddRef();
    // Removes a user; true when that was the last one and the mutex was destroyed.
    bool Release();

    // Valid between AddRef and the matching Release.
    std::mutex& Mutex() { return *_mutex.load(); }
    int32_t GetUsers() const { return _users.load(); }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kMaking = 1;
    static constexpr uint32_t kDestroying = 2;

    void _TakeSpin(uint32_t purpose);

    std::atomic<std::mutex*> _mutex{nullptr};
    std::atomic<int32_t> _users{0};
    std::atomic<uint32_t> _spin{kFree};
};
