/*
 * Converts floats to saturated 16-bit values one at a time and picks the kernel for a processor
 * family. The scalar loops are also what the vector forms call for the values left after their
 * last whole vector.
 */
#include "dsp/block_scaling.h"

#include "dsp/fixed_point.h"

namespace aec {

void ScaleTo16Scalar(const float* values, int count, float factor, float scale, int16_t* out) {
    // Multiplies by factor before scale, the order of the vector forms, so that float rounding
    // agrees between them.
    for (int i = 0; i < count; ++i)
        out[i] = FloatToSat16(values[i] * factor * scale);
}

void WindowTo16Scalar(const float* values, const int16_t* window, int count, float scale, int16_t* out) {
    for (int i = 0; i < count; ++i)
        out[i] = FloatToSat16(static_cast<float>(window[i]) * values[i] * scale);
}

WindowTo16Kernel GetWindowTo16Kernel(KernelFamily family) {
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        return WindowTo16Avx;
    if (family == KernelFamily::Sse2)
        return WindowTo16Sse2;
#else
    (void)family;
#endif
    return WindowTo16Scalar;
}

ScaleTo16Kernel GetScaleTo16Kernel(KernelFamily family) {
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        return ScaleTo16Avx;
    if (family == KernelFamily::Sse2)
        return ScaleTo16Sse2;
#else
    (void)family;
#endif
    return ScaleTo16Scalar;
}

} // namespace aec
