#pragma once

#include "rtp/sync_manager.h"
#include "support/wait_until.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace test {

inline constexpr uint64_t kTicksPerSecond = 1'000'000; // one tick per microsecond
inline constexpr uint64_t kStartTicks = 5'000'000;

// A counter that moves only when the clock thread sleeps, up to a horizon that the test sets: the
// thread parks in its sleep once the next one would pass the horizon.
class SteppedClock {
public:
    Network::SyncClockSource Source() {
        return {[this] { return Now(); }, kTicksPerSecond, [this](uint64_t us) { _Sleep(us); }};
    }
    uint64_t Now() {
        std::lock_guard lock(_mutex);
        return _now;
    }
    uint64_t Sleeps() {
        std::lock_guard lock(_mutex);
        return _sleeps;
    }
    // Lets the thread run until the counter reaches horizon, and waits until it parks there.
    bool RunUntil(uint64_t horizon) {
        std::unique_lock lock(_mutex);
        _horizon = horizon;
        _cv.notify_all();
        return _cv.wait_for(lock, test::kWaitDeadline,
                            [&] { return _parked && _now + _nextSleep > _horizon; });
    }
    // The counter jumps while the thread is parked: the thread did not run for us microseconds.
    void Stall(uint64_t us) {
        std::lock_guard lock(_mutex);
        _now += us;
        _horizon = std::max(_horizon, _now);
    }
    // Never parks again (for Stop).
    void Release() {
        std::lock_guard lock(_mutex);
        _released = true;
        _cv.notify_all();
    }

private:
    void _Sleep(uint64_t us) {
        std::unique_lock lock(_mutex);
        _parked = true;
        _nextSleep = us;
        _cv.notify_all();
        _cv.wait(lock, [&] { return _released || _now + us <= _horizon; });
        _parked = false;
        _now += us;
        ++_sleeps;
    }

    std::mutex _mutex;
    std::condition_variable _cv;
    uint64_t _now = kStartTicks;
    uint64_t _horizon = kStartTicks;
    uint64_t _nextSleep = 0;
    uint64_t _sleeps = 0;
    bool _parked = false;
    bool _released = false;
};

} // namespace test
