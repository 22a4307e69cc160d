#include "dsp/log_domain.h"

#include "dsp/fixed_point.h"

namespace aec {
namespace {

constexpr int64_t kUnitsPerOctave = 60206; // 20 log10(2) in ten-thousandths of a dB
constexpr int kFullScaleLog2 = 15;

// 2^f - 1 for f in [0, 1) as Q30, a fourth-order polynomial exact at both ends (error below 6e-6).
int64_t Exp2Fraction(int64_t fQ30) {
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
int32_t Log2ToLevel(int64_t log2Q16) {
    const int64_t scaled = log2Q16 * kUnitsPerOctave;
    const int64_t d = int64_t{100} << 16;
    return static_cast<int32_t>(scaled >= 0 ? (scaled + d / 2) / d : -((-scaled + d / 2) / d));
}

} // namespace

int32_t MagToLog(int32_t x) {
    if (x <= 0)
        return kLogFloor;
    return Log2ToLevel(Log2Q16(static_cast<uint64_t>(x)) - (int64_t{kFullScaleLog2} << 16));
}

int32_t LogToMag(int32_t level) {
    if (level >= kLogMax)
        return INT32_MAX;
    if (level < kLogMin)
        return 0;
    // log2(x / 32768) in Q30, split into its integer part and a fraction in [0, 1).
    const int64_t t = (int64_t{level} * (int64_t{100} << 30)) / kUnitsPerOctave;
    const int64_t whole = t >> 30;
    const int64_t fraction = t - (whole << 30);
    const int64_t mantissa = (int64_t{1} << 30) + Exp2Fraction(fraction); // Q30 in [1, 2)
    const int shift = 30 - kFullScaleLog2 - static_cast<int>(whole);
    return Sat32(ShiftRound(mantissa, shift));
}

int32_t LogRatio(uint64_t num, uint64_t den) {
    return Log2ToLevel(static_cast<int64_t>(Log2Q16(num)) - Log2Q16(den));
}

} // namespace aec
