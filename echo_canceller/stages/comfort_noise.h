#pragma once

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

// Bytes of the scratch that MakeComfortNoise takes for n/2 bins.
int ComfortNoiseScratchBytes(int bins);

// Fills spectrum (n + 2 values, bins 0 .. n/2, the last bin and the imaginary part of bin 0 zero) with
// one frame of noise from the noise magnitudes (n/2 bins with noiseFraction fractional bits); returns its
// exponent. shaped is scratch of n/2 values, scratch of ComfortNoiseScratchBytes(n / 2) bytes, 8-byte
// aligned.
int MakeComfortNoise(const ComfortNoiseSettings& s, const int32_t* noise, int noiseFraction, int n,
                     uint32_t& seed, int32_t* shaped, void* scratch, int16_t* spectrum);

} // namespace aec
