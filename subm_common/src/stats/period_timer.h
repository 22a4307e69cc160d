#pragma once

#include <cstdint>
#include <functional>

namespace cmn {

// Seconds of the wall clock since 1970; tests inject their own.
using WallClock = std::function<int64_t()>;
int64_t WallClockSeconds();

} // namespace cmn

// Tells when a new period of whole minutes of the wall clock has begun. One thread at a time.
class PeriodTimer {
public:
    explicit PeriodTimer(uint32_t minutes, cmn::WallClock clock = cmn::WallClockSeconds);

    // True when the period changed since the last call; the first call only starts counting.
    bool IsNewPeriod();
    // Starts counting again at the current period.
    void Restart();
    const cmn::WallClock& Clock() const { return _clock; }

private:
    uint64_t _CurrentPeriod() const;

    uint64_t _lastPeriod = 0;
    uint32_t _minutes;
    cmn::WallClock _clock;
};
