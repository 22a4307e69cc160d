#pragma once

#include <cstdint>

namespace aec {

// Windows the first n samples of a history in the given sample format (0 16-bit, 1 32-bit integer,
// 2 float) into n 16-bit values normalised to the block's largest sample. Returns the block exponent
// (see block_fft.h). Float samples must be finite and within +-2 (the history guarantees it).
int WindowFrame(const void* history, uint32_t format, const int16_t* window, int n, int16_t* out);

// Overlap-add: each value of the block times the synthesis gain (Q15) and the window is added to the
// accumulator of n samples in the output format, with saturation for the integer formats.
void SynthesiseInto(const int16_t* frame, int exp, const int16_t* window, int16_t gain, int n,
                    uint32_t format, void* accumulator);

} // namespace aec
