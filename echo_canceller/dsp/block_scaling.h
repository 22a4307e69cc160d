#pragma once

#include "stages/kernel_family.h"

#include <cstdint>

// The conversion of a transform's float output into a 16-bit block: out[i] = the 16-bit saturation of
// values[i] * factor * scale, rounded half away from zero (NaN gives 0). A scalar form and SSE2 and AVX
// forms give the same values.
namespace aec {

using ScaleTo16Kernel = void (*)(const float* values, int count, float factor, float scale, int16_t* out);

void ScaleTo16Scalar(const float* values, int count, float factor, float scale, int16_t* out);
// Present on x86 only; run them only where the processor has the instruction set.
void ScaleTo16Sse2(const float* values, int count, float factor, float scale, int16_t* out);
void ScaleTo16Avx(const float* values, int count, float factor, float scale, int16_t* out);

// The same with a factor per value: out[i] from values[i] * window[i] * scale.
using WindowTo16Kernel = void (*)(const float* values, const int16_t* window, int count, float scale,
                                  int16_t* out);

void WindowTo16Scalar(const float* values, const int16_t* window, int count, float scale, int16_t* out);
void WindowTo16Sse2(const float* values, const int16_t* window, int count, float scale, int16_t* out);
void WindowTo16Avx(const float* values, const int16_t* window, int count, float scale, int16_t* out);

// The kernels of a family; the scalar ones where the family's form is not built.
ScaleTo16Kernel GetScaleTo16Kernel(KernelFamily family);
WindowTo16Kernel GetWindowTo16Kernel(KernelFamily family);

} // namespace aec
