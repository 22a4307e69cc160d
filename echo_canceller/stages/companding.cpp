#include "stages/companding.h"

#include "dsp/log_domain.h"

#include <algorithm>

namespace aec {
namespace {

constexpr int16_t kUnity = 8192;
constexpr int16_t kFixedGains[4] = {11572, 16384, 23088, 32767};
// The adaptive profiles' largest raise (hundredths of a dB), reached between -35 and -25 dB. The choice
// for the curves: from -25 dB up the raise falls in a straight line (in dB) to 0 at 0 dB, tabulated in
// 1 dB steps; from -45 to -35 dB it grows in a straight line from 0.
constexpr int32_t kLargestRaise[3] = {300, 600, 900};
constexpr int32_t kCurveFrom = -2500;
constexpr int32_t kFlatFrom = -3500;
constexpr int32_t kLowest = -4500;
constexpr int32_t kPoint = 100;

int32_t GainQ13(int32_t db) {
    return std::min(LogToMag(db) >> 2, int32_t{32767});
}

// The curve's value at a whole dB from -25 to 0.
int32_t CurvePoint(int32_t raise, int32_t pointLevel) {
    return GainQ13(raise * pointLevel / kCurveFrom);
}

} // namespace

int16_t CompandingGain(int profile, int32_t outLevel) {
    if (profile <= 0 || profile > 7)
        return kUnity;
    if (profile >= 4)
        return kFixedGains[profile - 4];
    const int32_t raise = kLargestRaise[profile - 1];
    int32_t level = outLevel >= 0 ? -1 : std::max(outLevel, kLowest);
    if (level >= kFlatFrom && level < kCurveFrom)
        level = kFlatFrom;
    if (level < kCurveFrom)
        return static_cast<int16_t>(GainQ13(raise * (level - kLowest) / (kFlatFrom - kLowest)));
    // Linear interpolation between the two whole-dB points around the level.
    const int32_t below = -((-level + kPoint - 1) / kPoint) * kPoint;
    const int32_t above = below + kPoint;
    const int32_t a = CurvePoint(raise, below);
    const int32_t b = CurvePoint(raise, above);
    return static_cast<int16_t>(a + (b - a) * (level - below) / kPoint);
}

} // namespace aec
