#pragma once

#include "aec.h"

#include <cstdint>

namespace aec {

inline constexpr int kRateModeCount = 6;
inline constexpr int kMaxFftSize = 3072;
inline constexpr int kHighPassWidth = 3;

struct RateMode {
    aec_RateRow row;
    int16_t synthesisGain; // Q15
    int16_t rateConst1;
    int16_t rateConst2;
};

// The row of a rate mode 0..5.
const RateMode& GetRateMode(int mode);

// The symmetric Hann window of N values in Q15 for each FFT size the modes use; null for other sizes.
// The tables live in static storage and are made once, on first use.
const int16_t* HannWindow(int fftSize);

} // namespace aec
