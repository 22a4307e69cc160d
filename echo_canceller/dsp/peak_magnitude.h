#pragma once

#include <cstdint>

// PeakMagnitude over a block, with an AVX2 form beside the scalar one.
namespace aec {

// The largest magnitude of count floats; NaN and infinity give infinity. The plain call runs the AVX2
// form where the processor has it; both forms give the same value.
float BlockPeakMagnitude(const float* values, int count);
float BlockPeakMagnitude(bool avx2, const float* values, int count);

// The largest magnitude's bit pattern (sign cleared, NaN not yet folded into infinity) of whole vectors
// of values from value 0, and how many values it took (x86 only; run it only where the processor has
// AVX2).
int PeakBitsAvx2(const float* values, int count, uint32_t* peakBits);

} // namespace aec
