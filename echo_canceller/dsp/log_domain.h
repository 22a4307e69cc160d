#pragma once

#include <cstdint>

// The stages' log domain: a 32-bit magnitude (Q15, 32768 is a full-scale bin) as hundredths of a dB,
// 20 log10(x / 32768), about 602 units per doubling.
namespace aec {

inline constexpr int32_t kLogFloor = -10000; // the value of a zero magnitude
inline constexpr int32_t kLogMax = 9633;     // from here up the magnitude is the largest 32-bit value
inline constexpr int32_t kLogMin = -9029;    // below this the magnitude is 0

// Hundredths of a dB of x; kLogFloor for x <= 0.
int32_t MagToLog(int32_t x);

// The magnitude of a level: INT32_MAX from kLogMax up, 0 below kLogMin.
int32_t LogToMag(int32_t level);

// The level difference of two 64-bit energies or magnitudes, 20 log10(num / den) in hundredths of a dB
// (num and den > 0).
int32_t LogRatio(uint64_t num, uint64_t den);

} // namespace aec
