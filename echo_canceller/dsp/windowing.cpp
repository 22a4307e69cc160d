/*
 * Windows blocks of samples into normalised 16-bit values, and overlap-adds gained blocks into an
 * output accumulator. Windowing derives a shift from the block's peak, applies it together with
 * the Q15 window and returns it as the exponent; synthesis takes such an exponent and scales it
 * out again. Both pick their arithmetic by sample format, and a format that is neither 32-bit nor
 * float is handled as 16-bit.
 */
#include "dsp/windowing.h"

#include "dsp/block_scaling.h"
#include "dsp/fixed_point.h"
#include "dsp/peak_magnitude.h"
#include "options/option_word.h"

#include <algorithm>
#include <cmath>

namespace aec {
namespace {

// The sample of the larger magnitude among the smallest and the largest (the largest on a tie).
template <typename T> T LargerMagnitude(const T* x, int n) {
    // Read without a test, so n must be at least 1.
    T lo = x[0];
    T hi = x[0];
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, x[i]);
        hi = std::max(hi, x[i]);
    }
    // Compared in 64 bits, since the smallest int32_t cannot be negated in 32; -32768 against
    // 32767 yields -32768.
    return static_cast<int64_t>(hi) >= -static_cast<int64_t>(lo) ? hi : lo;
}

int Window16(const int16_t* x, const int16_t* window, int n, int16_t* out) {
    const int shift = Norm16(LargerMagnitude(x, n));
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>((window[i] * static_cast<int32_t>(x[i] * (1 << shift))) >> 15);
    return shift;
}

int Window32(const int32_t* x, const int16_t* window, int n, int16_t* out) {
    const int shift = Norm32(LargerMagnitude(x, n));
    for (int i = 0; i < n; ++i) {
        const int64_t scaled = static_cast<int64_t>(x[i]) * (int64_t{1} << shift);
        // Drops 15 window bits and the lower 16 sample bits.
        out[i] = static_cast<int16_t>((window[i] * scaled) >> 31);
    }
    return shift;
}

constexpr float kMinPeak = 1.0f / 16777216.0f; // 2^-24

int WindowFloat(const float* x, const int16_t* window, int n, int16_t* out) {
    // The lower bound turns a silent block into the integer 1 instead of 0; the upper one limits
    // it to 2^25.
    const float peak = std::clamp(BlockPeakMagnitude(x, n), kMinPeak, 2.0f);
    const int e = Norm32(static_cast<int32_t>(std::ceil(peak * 16777216.0f)));
    static const WindowTo16Kernel convert = GetWindowTo16Kernel(BestKernelFamily());
    convert(x, window, n, std::ldexp(1.0f, e - 7), out);
    // The peak was counted in units of 2^-24, 7 bits coarser than 2^-31, hence the 7.
    return e - 7;
}

} // namespace

int WindowFrame(const void* history, uint32_t format, const int16_t* window, int n, int16_t* out) {
    switch (format) {
    case kFormat32Bit:
        return Window32(static_cast<const int32_t*>(history), window, n, out);
    case kFormatFloat:
        return WindowFloat(static_cast<const float*>(history), window, n, out);
    default:
        return Window16(static_cast<const int16_t*>(history), window, n, out);
    }
}

void SynthesiseInto(const int16_t* frame, int exp, const int16_t* window, int16_t gain, int n,
                    uint32_t format, void* accumulator) {
    // frame * gain * window is the value times 2^(30 + exp) in 16-bit sample units.
    switch (format) {
    // These units are 2^16 finer, so 16 fewer bits go. With exp 0, frame 1000 and gain and window
    // 16384 add 250 in 16-bit units and 250 * 65536 here.
    case kFormat32Bit: {
        int32_t* acc = static_cast<int32_t*>(accumulator);
        for (int i = 0; i < n; ++i) {
            const int64_t p = static_cast<int64_t>(frame[i] * gain) * window[i];
            acc[i] = Sat32(static_cast<int64_t>(acc[i]) + ShiftRound(p, 14 + exp));
        }
        break;
    }
    case kFormatFloat: {
        float* acc = static_cast<float*>(accumulator);
        // The product has at most 46 bits, so in double it is exact and rounds to float once.
        const float scale = std::ldexp(1.0f, -45 - exp);
        for (int i = 0; i < n; ++i)
            acc[i] += static_cast<float>(static_cast<double>(frame[i] * gain) * window[i]) * scale;
        break;
    }
    default: {
        int16_t* acc = static_cast<int16_t*>(accumulator);
        for (int i = 0; i < n; ++i) {
            const int64_t p = static_cast<int64_t>(frame[i] * gain) * window[i];
            // The sum is formed in a wider type and only then clipped.
            acc[i] = Sat16(acc[i] + ShiftRound(p, 30 + exp));
        }
        break;
    }
    }
}

} // namespace aec
