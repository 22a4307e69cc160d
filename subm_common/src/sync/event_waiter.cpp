/*
 * Lets a thread sleep until it is signalled or a timeout passes; the flag under the mutex
 * preserves a signal sent before the wait began.
 */
#include "sync/event_waiter.h"

#include <chrono>
#include <cstdint>

void EventWaiter::Signal() {
    {
        std::lock_guard lock(_mutex);
        _signalled = true;
    }
    _cv.notify_one();
}

bool EventWaiter::Wait(int64_t seconds) {
    constexpr int64_t kMsPerSecond = 1000;
    if (seconds <= 0)
        return WaitMilliseconds(0);
    // Saturates where the multiplication would overflow.
    return WaitMilliseconds(seconds > INT64_MAX / kMsPerSecond ? INT64_MAX : seconds * kMsPerSecond);
}

bool EventWaiter::WaitMilliseconds(int64_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(_mutex);
    if (!_signalled && milliseconds > 0) {
        const auto now = Clock::now();
        // Adding a huge timeout, such as the INT64_MAX from Wait, to now would overflow the clock,
        // so it becomes the latest time point instead.
        const int64_t maxMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now).count();
        const auto deadline =
            milliseconds >= maxMs ? Clock::time_point::max() : now + std::chrono::milliseconds(milliseconds);
        _cv.wait_until(lock, deadline, [this] { return _signalled; });
    }
    const bool signalled = _signalled;
    _signalled = false;
    return signalled;
}
