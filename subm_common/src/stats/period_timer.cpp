/*
 * Splits wall-clock time into blocks of whole minutes and reports when the current block differs
 * from the last one seen.
 */
#include "stats/period_timer.h"

#include <chrono>

namespace cmn {

int64_t WallClockSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace cmn

PeriodTimer::PeriodTimer(uint32_t minutes, cmn::WallClock clock)
    : _minutes(minutes < 1 ? 1 : minutes), _clock(std::move(clock)) {}

uint64_t PeriodTimer::_CurrentPeriod() const {
    const int64_t seconds = _clock();
    const uint64_t minutes = seconds > 0 ? static_cast<uint64_t>(seconds) / 60 : 0;
    // Rounds down to the start of the block: with 15 minutes, minute 1007 gives 67 * 15 = 1005.
    return minutes / _minutes * _minutes;
}

bool PeriodTimer::IsNewPeriod() {
    const uint64_t p = _CurrentPeriod();
    if (p == _lastPeriod)
        return false;
    const uint64_t old = _lastPeriod;
    _lastPeriod = p;
    // An old value of 0 means that counting had not begun.
    return old != 0;
}

void PeriodTimer::Restart() {
    _lastPeriod = _CurrentPeriod();
}
