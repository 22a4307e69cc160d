#pragma once

#include "cmn/date_time.h"
#include "stats/period_timer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDebugLog;

// Distribution of measured durations in whole units over a fixed range, with mean, mean absolute
// deviation and standard deviation, reported and reset once per period. One thread at a time.
class HistogramStatistics {
public:
    explicit HistogramStatistics(std::wstring name, cmn::WallClock clock = cmn::WallClockSeconds);
    HistogramStatistics(std::wstring name, std::shared_ptr<IDebugLog> log, cmn::WallClock clock);

    // unit: input ticks per unit; samples are in 1/scale of the unit; buckets from lowest - 1 ("least")
    // to highest + 1 ("greatest"). unit < 1, scale 0 or lowest >= highest ends the program.
    void Setup(int mode, uint32_t periodMinutes, int64_t unit, uint32_t scale, int lowest, int highest);
    // Records the interval since the previous Mark.
    void Mark(int64_t t);
    // Records the time since the last Mark and clears the mark.
    void Measure(int64_t t);
    void Report();
    void Flush();
    void Reset();

    double Mean() const { return _mean; }
    double MeanAbsDeviation() const { return _meanAbsDev; }
    double StdDeviation() const { return _stdDev; }
    uint64_t SampleCount() const { return _count; }

private:
    void _AddSample(int64_t t);

    std::wstring _name;
    std::vector<uint64_t> _buckets;
    int64_t _unit = 1;
    int64_t _halfUnit = 0;
    uint32_t _scale = 1;
    int32_t _lowestBucket = 0;
    int32_t _highestBucket = 0;
    int64_t _mark = 0;
    double _mean = 0, _meanAbsDev = 0, _stdDev = 0;
    double _min = 2147483647.0, _max = -2147483648.0;
    cmn::DateTime _maxTime{};
    uint64_t _count = 0;
    std::shared_ptr<IDebugLog> _log;
    int _mode = 0;
    PeriodTimer _period;
};
