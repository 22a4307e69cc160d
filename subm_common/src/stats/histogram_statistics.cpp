/*
 * Collects time differences in a histogram and logs a summary line once per period. Mark and
 * Measure pass timestamps to _AddSample, which scales the difference, counts it in a bucket and
 * calls Flush when the period timer says so. Flush reports, then clears everything. Setup must
 * come first: while there are no buckets, samples are dropped.
 */
#include "stats/histogram_statistics.h"

#include "env/environment.h"
#include "log/debug_log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

HistogramStatistics::HistogramStatistics(std::wstring name, cmn::WallClock clock)
    : HistogramStatistics(std::move(name), GetEnvironment()->GetLog(), std::move(clock)) {}

HistogramStatistics::HistogramStatistics(std::wstring name, std::shared_ptr<IDebugLog> log,
                                         cmn::WallClock clock)
    : _name(std::move(name)), _log(std::move(log)), _period(1, std::move(clock)) {}

void HistogramStatistics::Setup(int mode, uint32_t periodMinutes, int64_t unit, uint32_t scale, int lowest,
                                int highest) {
    if (unit < 1 || scale == 0 || lowest >= highest)
        std::abort(); // every caller passes constants
    _mode = mode;
    _unit = unit;
    _halfUnit = unit / 2;
    _scale = scale;
    _lowestBucket = lowest - 1;
    _highestBucket = highest + 1;
    // One bucket per value plus one at each end for outliers: 0 to 10 gives 13 buckets, for -1 to
    // 11.
    _buckets.assign(static_cast<size_t>(highest - lowest + 3), 0);
    _period = PeriodTimer(periodMinutes, _period.Clock());
    Reset();
}

void HistogramStatistics::Mark(int64_t t) {
    if (_mark != 0)
        _AddSample(t);
    // Set after _AddSample, whose Flush may clear the mark; this way the chain of intervals goes
    // on into the new period.
    _mark = t;
}

void HistogramStatistics::Measure(int64_t t) {
    // With no mark set, _mark is 0 and t itself becomes the sample.
    _AddSample(t);
    _mark = 0;
}

void HistogramStatistics::_AddSample(int64_t t) {
    if (_buckets.empty())
        return;
    const int64_t delta = t - _mark;
    // Adding half a unit rounds to the nearest: delta 1260 with unit 1000 and scale 10 gives
    // (12600 + 500) / 1000 = 13.
    const int64_t scaled = _unit == static_cast<int64_t>(_scale)
                               ? delta
                               : (delta * static_cast<int64_t>(_scale) + _halfUnit) / _unit;
    const auto v = static_cast<int32_t>(scaled);
    if (v > _max) {
        _max = v;
        _maxTime.SetLocalNow();
    }
    if (v < _min)
        _min = v;
    // An outlier enters the mean as its edge bucket's value, while Min and Max keep it unclamped.
    const int32_t clamped = std::clamp(v, _lowestBucket, _highestBucket);
    ++_buckets[static_cast<size_t>(clamped - _lowestBucket)];
    ++_count;
    // Checked after counting, so the sample that ends a period is still part of its report.
    if (_period.IsNewPeriod())
        Flush();
}

void HistogramStatistics::Report() {
    if (!_log || _log->GetLoggingLevel() < 3 || _count == 0)
        return;
    const double n = static_cast<double>(_count);
    double sum = 0;
    for (size_t i = 0; i < _buckets.size(); ++i)
        sum +=
            static_cast<double>(_lowestBucket + static_cast<int32_t>(i)) * static_cast<double>(_buckets[i]);
    _mean = sum / n;
    // The deviations need the finished mean, hence a second pass. Samples 3, 3 and 6 give mean 4,
    // S = sqrt(6 / 3) = 1.41 and J = 4 / 3 = 1.33.
    double squares = 0, absolutes = 0;
    for (size_t i = 0; i < _buckets.size(); ++i) {
        const double d = _lowestBucket + static_cast<int32_t>(i) - _mean;
        squares += d * d * static_cast<double>(_buckets[i]);
        absolutes += std::abs(d) * static_cast<double>(_buckets[i]);
    }
    _stdDev = std::sqrt(squares / n);
    _meanAbsDev = absolutes / n;

    std::wostringstream line;
    // The classic locale keeps digit grouping and decimal commas out of the line.
    line.imbue(std::locale::classic());
    line << L"STATISTICS: " << _name << L":" << L" N=" << _count << L", E=" << _mean;
    if (_mode == 0)
        line << L", J=" << _meanAbsDev << L", S=" << _stdDev;
    wchar_t when[cmn::DateTime::kTextSize];
    _maxTime.FormatTime(when, L':');
    line << L", Min=" << _min << L", Max=" << _max << L"(" << when << L")" << L", Unit=1/" << _scale;
    _log->Write(line.str());
}

void HistogramStatistics::Flush() {
    Report();
    Reset();
}

void HistogramStatistics::Reset() {
    std::fill(_buckets.begin(), _buckets.end(), 0);
    _mark = 0;
    _count = 0;
    _mean = _meanAbsDev = _stdDev = 0;
    // Starting at the opposite 32-bit limits lets the first sample set both extremes.
    _min = 2147483647.0;
    _max = -2147483648.0;
    _maxTime.SetLocalNow();
}
