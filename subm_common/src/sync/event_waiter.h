#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// An auto-reset event: Signal from any thread, Wait from the one thread that owns it.
// One Signal wakes one Wait; signals do not accumulate.
class EventWaiter {
public:
    virtual ~EventWaiter() = default;

    void Signal();
    // True when signalled (the signal is consumed), false after the timeout; 0 or less does not wait.
    bool Wait(int64_t seconds);
    // As Wait, with the timeout in milliseconds.
    bool WaitMilliseconds(int64_t milliseconds);

private:
    bool _signalled = false;
    std::mutex _mutex;
    std::condition_variable _cv;
};
