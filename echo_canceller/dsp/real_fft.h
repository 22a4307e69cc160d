#pragma once

#include "stages/kernel_family.h"

#include <cstdint>

namespace aec {

// Real FFT in 32-bit float for the sizes the rate modes use (512, 1024, 1536, 2048, 3072): a complex
// FFT of N/2 points (radix-4 passes, one radix-2 pass where needed, one radix-3 pass for 1536 and 3072)
// followed by the split into N/2 + 1 bins. Twiddle tables live in static storage, made on first use.
// Each transform has a scalar form and SSE2 and AVX forms that agree with it within float rounding; the
// plain calls run the form the processor allows.
bool IsFftSize(int n);

// Scratch floats the transforms need beside their data: N.
inline constexpr int FftWorkFloats(int n) {
    return n;
}

// data holds N samples and receives N + 2 values: re, im of bins 0 .. N/2. Unscaled (a plain DFT).
void RealFftForward(int n, float* data, float* work);

// data holds N + 2 values of bins 0 .. N/2 and receives N samples; scaled by 1/N, so that it undoes
// RealFftForward. The imaginary parts of bins 0 and N/2 are ignored.
void RealFftInverse(int n, float* data, float* work);

// The transforms in a chosen form; the scalar one where the family's form is not built.
void RealFftForward(KernelFamily family, int n, float* data, float* work);
void RealFftInverse(KernelFamily family, int n, float* data, float* work);

} // namespace aec
