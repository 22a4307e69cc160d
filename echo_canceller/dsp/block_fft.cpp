/*
 * Carries 16-bit blocks with a shared exponent through a float real FFT and back. Each transform
 * widens its input into the first part of the caller's scratch, transforms it there with the
 * second part as work space, then rescales the result by its own peak and adds that shift to the
 * incoming exponent.
 */
#include "dsp/block_fft.h"

#include "dsp/block_scaling.h"
#include "dsp/fixed_point.h"
#include "dsp/peak_magnitude.h"
#include "dsp/real_fft.h"

#include <cmath>

namespace aec {
namespace {

constexpr int Round32(int bytes) {
    return (bytes + 31) & ~31;
}

bool IsPowerOfTwo(int n) {
    return (n & (n - 1)) == 0;
}

// Extra output factor of the transforms whose size is not a power of two.
constexpr float kRadix3Factor = 2.0f / 3.0f;

} // namespace

int BlockFftScratchBytes(int n) {
    return Round32((n + 2) * 4) + Round32(FftWorkFloats(n) * 4);
}

namespace {

// values times factor, rescaled as NormaliseTo16 does; the factor is positive and finite.
int ScaleTo16(const float* values, int count, float factor, int16_t* out) {
    const float peak = BlockPeakMagnitude(values, count) * factor;
    int shift = 0;
    // A zero or non-finite peak has no usable exponent, so the shift stays 0.
    if (peak > 0.0f && std::isfinite(peak)) {
        int top = 0;
        std::frexp(peak, &top); // peak < 2^top
        // Puts the peak in 16384 .. 32768: a peak of 1000 has top 10, so shift is 5 and it becomes
        // 32000.
        shift = 15 - top;
    }
    static const ScaleTo16Kernel convert = GetScaleTo16Kernel(BestKernelFamily());
    convert(values, count, factor, std::ldexp(1.0f, shift), out);
    return shift;
}

} // namespace

int NormaliseTo16(const float* values, int count, int16_t* out) {
    return ScaleTo16(values, count, 1.0f, out);
}

int ForwardBlockFft(int n, const int16_t* frame, int exp, int16_t* spectrum, void* scratch) {
    float* data = static_cast<float*>(scratch);
    // Must match the split in BlockFftScratchBytes: for n = 480, 1928 bytes round up to 1952, so
    // work starts at float 488.
    float* work = data + Round32((n + 2) * 4) / 4;
    for (int i = 0; i < n; ++i)
        data[i] = frame[i];
    RealFftForward(n, data, work);
    return exp + ScaleTo16(data, n + 2, IsPowerOfTwo(n) ? 1.0f : kRadix3Factor, spectrum);
}

int InverseBlockFft(int n, const int16_t* spectrum, int exp, int16_t* frame, void* scratch) {
    float* data = static_cast<float*>(scratch);
    float* work = data + Round32((n + 2) * 4) / 4;
    const float factor = IsPowerOfTwo(n) ? 1.0f : 1.0f / kRadix3Factor;
    for (int i = 0; i < n + 2; ++i)
        data[i] = spectrum[i] * factor;
    RealFftInverse(n, data, work);
    return exp + NormaliseTo16(data, n, frame);
}

} // namespace aec
