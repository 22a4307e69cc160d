#include "sync/event_waiter.h"

#include <chrono>

void EventWaiter::Signal() {
    {
        std::lock_guard lock(_mutex);
        _signalled = true;
    }
    _cv.notify_one();
}

bool EventWaiter::Wait(int64_t seconds) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(_mutex);
    if (!_signalled && seconds > 0) {
        const auto now = Clock::now();
        const int64_t maxSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
        const auto deadline =
            seconds >= maxSeconds ? Clock::time_point::max() : now + std::chrono::seconds(seconds);
        _cv.wait_until(lock, deadline, [this] { return _signalled; });
    }
    const bool signalled = _signalled;
    _signalled = false;
    return signalled;
}
