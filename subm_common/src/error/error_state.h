#pragma once

#include "error/err_info.h"
#include "stats/period_timer.h"

#include <cstdint>
#include <string>

// Turns the results of one repeated operation into state-change reports: the first failure, one
// failure per minute while failures last, and the recovery. Other failures are marked handled.
// One thread at a time.
class ErrorState {
public:
    explicit ErrorState(std::wstring name, cmn::WallClock clock = cmn::WallClockSeconds);
    virtual ~ErrorState() = default;

    // Adds the state text to a failure that is to be reported, or marks it handled; returns result.
    ErrInfo& SetState(ErrInfo& result);
    uint32_t GetErrorCount() const { return _errorCount; }

private:
    std::wstring _name;
    uint32_t _errorCount = 0;
    PeriodTimer _period;
};
