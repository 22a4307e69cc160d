#pragma once

#include "dsp/fixed_point.h"

#include <cstdint>

// The stages' log domain: a 32-bit magnitude (Q15, 32768 is a full-scale bin) as hundredths of a dB,
// 20 log10(x / 32768), about 602 units per doubling.
namespace aec {

inline constexpr int32_t kLogFloor = -10000; // the value of a zero magnitude
inline constexpr int32_t kLogMax = 9633;     // from here up the magnitude is the largest 32-bit value
inline constexpr int32_t kLogMin = -9029;    // below this the magnitude is 0

namespace log_detail {

inline constexpr int64_t kUnitsPerOctave = 60206; // 20 log10(2) in ten-thousandths of a dB
inline constexpr int kFullScaleLog2 = 15;

// 2^f - 1 for f in [0, 1) as Q30, a fourth-order polynomial exact at both ends (error below 6e-6).
inline int64_t Exp2Fraction(int64_t fQ30) {
    constexpr int64_t c1 = 744098419;
    constexpr int64_t c2 = 259379085;
    constexpr int64_t c3 = 55568583;
    constexpr int64_t c4 = 14695737;
    int64_t acc = c4;
    acc = c3 + ((acc * fQ30) >> 30);
    acc = c2 + ((acc * fQ30) >> 30);
    acc = c1 + ((acc * fQ30) >> 30);
    return (acc * fQ30) >> 30;
}

// Log2 in Q16 to hundredths of a dB, rounded to nearest.
inline int32_t Log2ToLevel(int64_t log2Q16) {
    const int64_t scaled = log2Q16 * kUnitsPerOctave;
    const int64_t d = int64_t{100} << 16;
    return static_cast<int32_t>(scaled >= 0 ? (scaled + d / 2) / d : -((-scaled + d / 2) / d));
}

} // namespace log_detail

namespace log_detail {

// Hundredths of a dB of x > 0, computed.
inline int32_t ComputeMagToLog(int32_t x) {
    return Log2ToLevel(Log2Q16(static_cast<uint64_t>(x)) - (int64_t{kFullScaleLog2} << 16));
}

// The magnitude of a level in [kLogMin, kLogMax), computed.
inline int32_t ComputeLogToMag(int32_t level) {
    // log2(x / 32768) in Q30, split into its integer part and a fraction in [0, 1).
    const int64_t t = (int64_t{level} * (int64_t{100} << 30)) / kUnitsPerOctave;
    const int64_t whole = t >> 30;
    const int64_t fraction = t - (whole << 30);
    const int64_t mantissa = (int64_t{1} << 30) + Exp2Fraction(fraction); // Q30 in [1, 2)
    const int shift = 30 - kFullScaleLog2 - static_cast<int>(whole);
    return Sat32(ShiftRound(mantissa, shift));
}

// The stages convert per bin, mostly 16-bit magnitudes and levels in range: both conversions look
// those up in tables of the computed values, made on first use.
inline constexpr int32_t kMagTableSize = 33 << 10; // the 16-bit magnitudes and a little beyond
const int32_t* MagToLogTable();                    // [x] for 0 < x < kMagTableSize
const int32_t* LogToMagTable();                    // [level - kLogMin] for kLogMin <= level < kLogMax

// ComputeMagToLog, out of line: for the units compiled for other instruction sets, so that no inline
// copy of theirs can stand in for the common one at link time.
int32_t ComputeMagToLogOutOfLine(int32_t x);

} // namespace log_detail

// Both conversions with their tables at hand: per-bin loops take one of these before the loop, so that
// the loop itself makes no calls.
struct LogTables {
    const int32_t* magToLog;
    const int32_t* logToMag;

    // Hundredths of a dB of x; kLogFloor for x <= 0.
    int32_t MagToLog(int32_t x) const {
        if (x <= 0)
            return kLogFloor;
        if (x < log_detail::kMagTableSize)
            return magToLog[x];
        return log_detail::ComputeMagToLog(x);
    }

    // The magnitude of a level: INT32_MAX from kLogMax up, 0 below kLogMin.
    int32_t LogToMag(int32_t level) const {
        if (level >= kLogMax)
            return INT32_MAX;
        if (level < kLogMin)
            return 0;
        return logToMag[level - kLogMin];
    }
};

inline LogTables GetLogTables() {
    return {log_detail::MagToLogTable(), log_detail::LogToMagTable()};
}

// The single conversions, for frame-wide values.
inline int32_t MagToLog(int32_t x) {
    return LogTables{log_detail::MagToLogTable(), nullptr}.MagToLog(x);
}
inline int32_t LogToMag(int32_t level) {
    return LogTables{nullptr, log_detail::LogToMagTable()}.LogToMag(level);
}

// The level difference of two 64-bit energies or magnitudes, 20 log10(num / den) in hundredths of a dB
// (num and den > 0).
int32_t LogRatio(uint64_t num, uint64_t den);

} // namespace aec
