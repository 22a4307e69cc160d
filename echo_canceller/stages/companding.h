#pragma once

#include <cstdint>

namespace aec {

// The companding gain (Q13, 8192 = 1.0) for a frame's output level (hundredths of a dB): profile 0 none,
// 1 to 3 adaptive (quiet output raised, loud output left as it is), 4 to 7 fixed 3, 6, 9 and 12 dB.
int16_t CompandingGain(int profile, int32_t outLevel);

} // namespace aec
