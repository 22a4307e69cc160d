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

// One bin's real or imaginary part from two generator states.
int64_t Part(uint32_t whiteSeed, uint32_t shapedSeed, const Gains& g, int64_t shapedMagnitude,
             int shapedShift) {
    return ((int64_t{NoiseValueOf(whiteSeed)} * g.white) >> kWhiteShift) +
           ((int64_t{NoiseValueOf(shapedSeed)} * shapedMagnitude) >> shapedShift);
}

// The generator moved by a number of steps at once: multiplier and increment of the combined step.
struct Jump {
    uint32_t multiplier;
    uint32_t increment;
};
constexpr Jump JumpOf(int steps) {
    Jump j{1, 0};
    for (int i = 0; i < steps; ++i)
        j = {j.multiplier * kNoiseMultiplier, j.increment * kNoiseMultiplier + kNoiseIncrement};
    return j;
}

// The generator's states four at a time, the four of one bin: each of four streams jumps over the
// other three, so that the four multiplications of a bin do not wait on each other.
class NoiseStreams {
public:
    static constexpr int kStreams = 4;

    explicit NoiseStreams(uint32_t seed) {
        for (uint32_t& s : _states) {
            NextNoiseValue(seed);
            s = seed;
        }
    }
    uint32_t operator[](int i) const { return _states[i]; }
    void Advance() {
        for (uint32_t& s : _states)
            s = s * kJump.multiplier + kJump.increment;
    }

private:
    static constexpr Jump kJump = JumpOf(kStreams);

    uint32_t _states[kStreams];
};

} // namespace

int ComfortNoiseScratchBytes(int bins) {
    return 2 * bins * static_cast<int>(sizeof(int64_t));
}

int MakeComfortNoise(const ComfortNoiseSettings& s, const int32_t* noise, int noiseFraction, int n,
                     uint32_t& seed, int32_t* shaped, void* scratch, int16_t* spectrum) {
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

    // The values first, with the block's peak; then the shift back to 16 bits.
    auto* parts = static_cast<int64_t*>(scratch);
    NoiseStreams streams(seed);
    int64_t peak = 0;
    for (int k = 0; k < bins; ++k) {
        const int64_t re = Part(streams[0], streams[1], g, shaped[k], shapedShift);
        const int64_t im = Part(streams[2], streams[3], g, shaped[k], shapedShift);
        parts[2 * k] = re;
        parts[2 * k + 1] = im;
        peak = std::max({peak, std::abs(re), std::abs(im)});
        seed = streams[NoiseStreams::kStreams - 1];
        streams.Advance();
    }
    const int shift = std::max(0, static_cast<int>(std::bit_width(static_cast<uint64_t>(peak))) - 15);
    for (int i = 0; i < n; ++i)
        spectrum[i] = Sat16(ShiftRound(parts[i], shift));
    spectrum[1] = 0;
    spectrum[n] = 0;
    spectrum[n + 1] = 0;
    return kValueBits - shift;
}

} // namespace aec
