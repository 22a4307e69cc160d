#pragma once

#include "stages/kernel_family.h"

#include <cstdint>

// Comfort noise: a random spectrum of a white part (a fixed level) and a shaped part (a level below the
// tracked noise estimate), made by a linear-congruential generator whose state is one 32-bit value.
namespace aec {

struct ComfortNoiseSettings {
    int level;   // cngLevel 0 .. 7
    int type;    // 0 white, 1 shaped, 2 both
    int shaping; // 0 the estimate as it is, 1 and 2 smoothed across 9 and 19 bins
    int16_t rateConst1;
    int16_t rateConst2;
};

// The generator: seed = seed * 1103515245 + 12345; each value is the upper 16 bits as a signed Q15.
inline constexpr uint32_t kNoiseMultiplier = 1103515245u;
inline constexpr uint32_t kNoiseIncrement = 12345u;

inline int32_t NoiseValueOf(uint32_t seed) {
    return static_cast<int16_t>(seed >> 16);
}
inline int32_t NextNoiseValue(uint32_t& seed) {
    seed = seed * kNoiseMultiplier + kNoiseIncrement;
    return NoiseValueOf(seed);
}

// The generator moved by a number of steps at once: multiplier and increment of the combined step.
struct NoiseJump {
    uint32_t multiplier;
    uint32_t increment;
};
constexpr NoiseJump NoiseJumpOf(int steps) {
    NoiseJump j{1, 0};
    for (int i = 0; i < steps; ++i)
        j = {j.multiplier * kNoiseMultiplier, j.increment * kNoiseMultiplier + kNoiseIncrement};
    return j;
}

// Bytes of the scratch that MakeComfortNoise takes for n/2 bins.
int ComfortNoiseScratchBytes(int bins);

// The per-bin noise. Each bin takes four successive generator values: white and shaped for the real
// part, then for the imaginary part; a part is (white value x white gain) >> white shift + (shaped value x
// the bin's shaped magnitude) >> shaped shift. The values kernel writes them to scratch (in a layout its
// own store kernel reads), moves the seed by four steps a bin and returns the largest magnitude; the
// store kernel shifts the values back by shift with rounding and 16-bit saturation into 2 bins values of
// the spectrum. A scalar pair and SSE2 and AVX pairs (the vector ones for an even, non-zero count of bins)
// give the same values.
struct NoiseMix {
    int32_t whiteGain; // Q15 magnitude
    int whiteShift;
    int shapedShift; // 1 or more
};
struct NoiseKernels {
    int64_t (*values)(const NoiseMix& mix, const int32_t* shaped, int bins, uint32_t& seed, void* scratch);
    void (*store)(const void* scratch, int bins, int shift, int16_t* spectrum);
};
NoiseKernels GetNoiseKernels(KernelFamily family);

int64_t NoiseValuesScalar(const NoiseMix& mix, const int32_t* shaped, int bins, uint32_t& seed,
                          void* scratch);
void StoreNoiseScalar(const void* scratch, int bins, int shift, int16_t* spectrum);
// Present on x86 only; run them only where the processor has the instruction set.
int64_t NoiseValuesSse2(const NoiseMix& mix, const int32_t* shaped, int bins, uint32_t& seed, void* scratch);
void StoreNoiseSse2(const void* scratch, int bins, int shift, int16_t* spectrum);
int64_t NoiseValuesAvx(const NoiseMix& mix, const int32_t* shaped, int bins, uint32_t& seed, void* scratch);
void StoreNoiseAvx(const void* scratch, int bins, int shift, int16_t* spectrum);

// Fills spectrum (n + 2 values, bins 0 .. n/2, the last bin and the imaginary part of bin 0 zero) with
// one frame of noise from the noise magnitudes (n/2 bins with noiseFraction fractional bits); returns its
// exponent. shaped is scratch of n/2 values, scratch of ComfortNoiseScratchBytes(n / 2) bytes, 8-byte
// aligned.
int MakeComfortNoise(const ComfortNoiseSettings& s, const int32_t* noise, int noiseFraction, int n,
                     uint32_t& seed, int32_t* shaped, void* scratch, int16_t* spectrum);
int MakeComfortNoise(KernelFamily family, const ComfortNoiseSettings& s, const int32_t* noise,
                     int noiseFraction, int n, uint32_t& seed, int32_t* shaped, void* scratch,
                     int16_t* spectrum);

} // namespace aec
