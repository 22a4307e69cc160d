/*
 * Turns successive time marks into step lengths and logs their count, maximum, average and
 * minimum.
 */
#include "stats/step_statistics.h"

#include "env/environment.h"
#include "log/debug_log.h"

StepStatistics::StepStatistics(std::wstring name)
    : StepStatistics(std::move(name), GetEnvironment()->GetLog()) {}

StepStatistics::StepStatistics(std::wstring name, std::shared_ptr<IDebugLog> log)
    : _log(std::move(log)), _name(std::move(name)) {}

void StepStatistics::Step(int64_t t) {
    // A last mark of 0 stands for no mark: marks 100, 130 and 150 give two steps, 30 and 20.
    if (_last != 0) {
        const int64_t d = t - _last;
        ++_count;
        _sum += d;
        if (d > _max)
            _max = d;
        // -1 means that no step has been counted since the last report.
        if (_min == -1 || d < _min)
            _min = d;
    }
    _last = t;
}

void StepStatistics::Report() {
    if (_count > 0 && _log) {
        int64_t average = _sum / _count;
        int64_t max = _max, min = _min;
        if (_divisor > 1) {
            max /= _divisor;
            average /= _divisor;
            min /= _divisor;
        }
        _log->Write(_name + L": steps=" + std::to_wstring(_count) + L" max=" + std::to_wstring(max) +
                    L" avg=" + std::to_wstring(average) + L" min=" + std::to_wstring(min));
    }
    // Cleared even when there is no log to write to.
    _count = 0;
    _sum = 0;
    _max = 0;
    _min = -1;
}
