#pragma once

#include <cstdint>

namespace os {

// a × b / c through a 128-bit product, truncated toward zero, sign of a kept. 0 when c is 0; a quotient
// beyond the 64-bit range is clamped to it.
int64_t MulDiv64(int64_t a, uint32_t b, uint32_t c);

// Unsigned a × b / c through a 128-bit product, truncated. 0 when c is 0; clamped to UINT64_MAX.
uint64_t MulDivU64(uint64_t a, uint64_t b, uint64_t c);

// a × b / c computed in double precision, truncated toward zero. 0 when c is 0 or the result is not a
// number; clamped to the 64-bit range.
int64_t MulDivDouble(int64_t a, int64_t b, int64_t c);

} // namespace os
