#pragma once

#include "stages/kernel_family.h"

#include <cstdint>

namespace aec {

// Centred moving average across bins: out[k] is the mean of in[k - width/2 .. k + width/2] (width odd),
// over the bins that exist near the edges, rounded half away from zero. in and out may not overlap. The
// plain call runs the form the processor allows; every form gives the same values.
void SmoothAcross(const int32_t* in, int bins, int width, int32_t* out);
void SmoothAcross(KernelFamily family, const int32_t* in, int bins, int width, int32_t* out);

// The division of the means: out[i] = num[i] / den[i] truncated, where num holds integers below 2^53 in
// magnitude, den positive integers and every quotient fits 32 bits. A scalar form and SSE2 and AVX forms.
using TruncatedQuotientsKernel = void (*)(const double* num, const double* den, int count, int32_t* out);

void TruncatedQuotientsScalar(const double* num, const double* den, int count, int32_t* out);
// Present on x86 only; run them only where the processor has the instruction set.
void TruncatedQuotientsSse2(const double* num, const double* den, int count, int32_t* out);
void TruncatedQuotientsAvx(const double* num, const double* den, int count, int32_t* out);

TruncatedQuotientsKernel GetTruncatedQuotientsKernel(KernelFamily family);

} // namespace aec
