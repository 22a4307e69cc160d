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
int64_t Part(uint32_t whiteSeed, uint32_t shapedSeed, const NoiseMix& mix, int64_t shapedMagnitude) {
    return ((int64_t{NoiseValueOf(whiteSeed)} * mix.whiteGain) >> mix.whiteShift) +
           ((int64_t{NoiseValueOf(shapedSeed)} * shapedMagnitude) >> mix.shapedShift);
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
    static constexpr NoiseJump kJump = NoiseJumpOf(kStreams);

    uint32_t _states[kStreams];
};

} // namespace

int ComfortNoiseScratchBytes(int bins) {
    return 2 * bins * static_cast<int>(sizeof(int64_t));
}

int64_t NoiseValuesScalar(const NoiseMix& mix, const int32_t* shaped, int bins, uint32_t& seed,
                          void* scratch) {
    auto* parts = static_cast<int64_t*>(scratch);
    NoiseStreams streams(seed);
    int64_t peak = 0;
    for (int k = 0; k < bins; ++k) {
        const int64_t re = Part(streams[0], streams[1], mix, shaped[k]);
        const int64_t im = Part(streams[2], streams[3], mix, shaped[k]);
        parts[2 * k] = re;
        parts[2 * k + 1] = im;
        peak = std::max({peak, std::abs(re), std::abs(im)});
        seed = streams[NoiseStreams::kStreams - 1];
        streams.Advance();
    }
    return peak;
}

void StoreNoiseScalar(const void* scratch, int bins, int shift, int16_t* spectrum) {
    const auto* parts = static_cast<const int64_t*>(scratch);
    for (int i = 0; i < 2 * bins; ++i)
        spectrum[i] = Sat16(ShiftRound(parts[i], shift));
}

NoiseKernels GetNoiseKernels(KernelFamily family) {
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        return {NoiseValuesAvx, StoreNoiseAvx};
    if (family == KernelFamily::Sse2)
        return {NoiseValuesSse2, StoreNoiseSse2};
#else
    (void)family;
#endif
    return {NoiseValuesScalar, StoreNoiseScalar};
}

int MakeComfortNoise(const ComfortNoiseSettings& s, const int32_t* noise, int noiseFraction, int n,
                     uint32_t& seed, int32_t* shaped, void* scratch, int16_t* spectrum) {
    return MakeComfortNoise(BestKernelFamily(), s, noise, noiseFraction, n, seed, shaped, scratch, spectrum);
}

int MakeComfortNoise(KernelFamily family, const ComfortNoiseSettings& s, const int32_t* noise,
                     int noiseFraction, int n, uint32_t& seed, int32_t* shaped, void* scratch,
                     int16_t* spectrum) {
    const int bins = n / 2;
    const Gains g = GainsOf(s);
    const int kernel = kShapingKernels[std::clamp(s.shaping, 0, 2)];
    if (kernel > 1)
        SmoothAcross(noise, bins, kernel, shaped);
    else
        std::memcpy(shaped, noise, static_cast<size_t>(bins) * sizeof(int32_t));
    for (int k = 0; k < bins; ++k)
        shaped[k] = Sat32((shaped[k] * g.shaped) >> 15);
    const NoiseMix mix{static_cast<int32_t>(g.white), kWhiteShift, noiseFraction + 15 - kValueBits};

    // The values first, with the block's peak; then the shift back to 16 bits.
    const NoiseKernels kernels = GetNoiseKernels(bins > 0 && bins % 2 == 0 ? family : KernelFamily::Scalar);
    const int64_t peak = kernels.values(mix, shaped, bins, seed, scratch);
    const int shift = std::max(0, static_cast<int>(std::bit_width(static_cast<uint64_t>(peak))) - 15);
    kernels.store(scratch, bins, shift, spectrum);
    spectrum[1] = 0;
    spectrum[n] = 0;
    spectrum[n + 1] = 0;
    return kValueBits - shift;
}

} // namespace aec
