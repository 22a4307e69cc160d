#include "stages/comfort_noise.h"

#include "dsp/fixed_point.h"
#include "dsp/frequency_smoothing.h"
#include "dsp/log_domain.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace aec {
namespace {

constexpr std::array<int16_t, 8> kShapedLevels = {-5500, -5000, -4500, -4000, -3500, -3200, -2700, -2400};
constexpr std::array<int16_t, 8> kWhiteLevels = {-8800, -8300, -7800, -7300, -6800, -6300, -5800, -5300};
constexpr int kShapingKernels[3] = {1, 9, 19};

// Spectrum values are made as DFT values in sample units times 2^kValueBits. The white gain is a
// magnitude (Q15) that lands 2^10 lower (rate constant 1 holds the size's share, 10 log10 N, and about
// 60 dB more), so that cngLevel 0 gives noise near -88 dB of full scale. The shaped gain multiplies the
// noise magnitude (a DFT value over N; rate constant 2 holds 20 log10 N), kept with its fraction bits.
constexpr int kValueBits = 15;
constexpr int kWhiteShift = 15 + 10 - kValueBits;

struct Gains {
    int64_t white;  // Q15 magnitude, 0 when unused
    int64_t shaped; // Q15 factor, 0 when unused
};

Gains GainsOf(const ComfortNoiseSettings& s) {
    const size_t level = static_cast<size_t>(std::clamp(s.level, 0, 7));
    Gains g{};
    if (s.type != 1)
        g.white = LogToMag(kWhiteLevels[level] + s.rateConst1);
    if (s.type != 0)
        g.shaped = LogToMag(kShapedLevels[level] + s.rateConst2);
    return g;
}

// One bin's real or imaginary part from two generator values.
int64_t Part(uint32_t& seed, const Gains& g, int64_t shapedMagnitude, int shapedShift) {
    const int64_t white = NextNoiseValue(seed);
    const int64_t shaped = NextNoiseValue(seed);
    return ((white * g.white) >> kWhiteShift) + ((shaped * shapedMagnitude) >> shapedShift);
}

} // namespace

int MakeComfortNoise(const ComfortNoiseSettings& s, const int32_t* noise, int noiseFraction, int n,
                     uint32_t& seed, int32_t* shaped, int16_t* spectrum) {
    const int bins = n / 2;
    const Gains g = GainsOf(s);
    const int kernel = kShapingKernels[std::clamp(s.shaping, 0, 2)];
    if (kernel > 1)
        SmoothAcross(noise, bins, kernel, shaped);
    else
        std::memcpy(shaped, noise, static_cast<size_t>(bins) * sizeof(int32_t));
    for (int k = 0; k < bins; ++k)
        shaped[k] = Sat32((shaped[k] * g.shaped) >> 15);
    const int shapedShift = noiseFraction + 15 - kValueBits;

    // Two passes over the same generator values: the first finds the block's peak, the second stores it.
    const uint32_t start = seed;
    int64_t peak = 0;
    for (int k = 0; k < bins; ++k) {
        const int64_t re = Part(seed, g, shaped[k], shapedShift);
        const int64_t im = Part(seed, g, shaped[k], shapedShift);
        peak = std::max({peak, std::abs(re), std::abs(im)});
    }
    const int shift = std::max(0, static_cast<int>(std::bit_width(static_cast<uint64_t>(peak))) - 15);
    seed = start;
    for (int k = 0; k < bins; ++k) {
        spectrum[2 * k] = Sat16(ShiftRound(Part(seed, g, shaped[k], shapedShift), shift));
        spectrum[2 * k + 1] = Sat16(ShiftRound(Part(seed, g, shaped[k], shapedShift), shift));
    }
    spectrum[1] = 0;
    spectrum[n] = 0;
    spectrum[n + 1] = 0;
    return kValueBits - shift;
}

} // namespace aec
