#pragma once

#include "stages/kernel_family.h"

#include <cstdint>

// Spectral noise removal: a per-bin noise estimate tracked from the microphone magnitude, subtracted
// once before echo suppression (factor A) and once more with a smoothed per-bin weight and a frame-wide
// floor. The state lies in block 0: the estimates (32-bit, magnitudes with kNoiseFraction fractional
// bits), the weights (16-bit, Q12) strided by the capacity's bins, then the floor level (16-bit,
// hundredths of a dB, 0 or below).
namespace aec {

inline constexpr int kNoiseFraction = 10;
inline constexpr int32_t kNoiseWeightRate = 6554; // of 32768: the weights' step towards their target
inline constexpr int kNoiseFactorShift = 12;      // the Q12 factors and weights

struct NoisePlanes {
    int32_t* estimate;
    int16_t* weight;
    int16_t* floorLevel;
};

int NoiseBytes(int capBins);
NoisePlanes GetNoisePlanes(void* state, int capBins);

// One row of the noiseSupp table (0 .. 7).
struct NoiseRow {
    int16_t factorA; // Q12
    int16_t factorB; // Q12
    int16_t floorInactive;
    int16_t floorActive;
};
const NoiseRow& GetNoiseRow(int noiseSupp);

// Step 1: work = max(0, mic - noise x A).
// The plain calls here run the form the processor allows; every form gives the same values.
void RemoveNoise(const NoisePlanes& planes, const int32_t* mic, int bins, int16_t factorA, int32_t* work);
void RemoveNoise(KernelFamily family, const NoisePlanes& planes, const int32_t* mic, int bins,
                 int16_t factorA, int32_t* work);

// Why the estimate moves as it does this frame.
struct NoiseCase {
    bool fast;  // ncSpeed 1
    bool quiet; // no near-end speech and no far-end signal
};
// Step 5: each estimate moves towards the microphone magnitude.
void UpdateNoiseEstimate(const NoisePlanes& planes, const int32_t* mic, int bins, NoiseCase c);
void UpdateNoiseEstimate(KernelFamily family, const NoisePlanes& planes, const int32_t* mic, int bins,
                         NoiseCase c);

// Step 8: the floor moves towards the row's floor for the frame, each weight towards factor B where the
// bin's presence flag is set (else factor A), and work becomes the larger of work - weight x noise and
// work under the floor gain.
// The plain call runs the form the processor allows; every form gives the same values.
void ApplyNoiseGains(const NoisePlanes& planes, const NoiseRow& row, bool active, const uint8_t* presence,
                     int bins, int32_t* work);
void ApplyNoiseGains(KernelFamily family, const NoisePlanes& planes, const NoiseRow& row, bool active,
                     const uint8_t* presence, int bins, int32_t* work);

// The per-bin parts of steps 1, 5 and 8 over bins from .. to - 1. Each has a scalar form and SSE2 and
// AVX forms; the vector forms do whole vectors of bins from bin 0 and return how many bins they did.
// Present on x86 only; run them only where the processor has the instruction set.
struct NoiseRemovalBins {
    const int32_t* estimate;
    const int32_t* mic;
    int16_t factorA;
    int32_t* work;
};
void RemoveNoiseScalar(const NoiseRemovalBins& b, int from, int to);
int RemoveNoiseSse2(const NoiseRemovalBins& b, int bins);
int RemoveNoiseAvx(const NoiseRemovalBins& b, int bins);

// The estimate's rates (Q15) where the microphone is below it (down) and elsewhere (up).
struct NoiseUpdateBins {
    int32_t* estimate;
    const int32_t* mic;
    int32_t down;
    int32_t up;
};
void UpdateNoiseScalar(const NoiseUpdateBins& b, int from, int to);
int UpdateNoiseSse2(const NoiseUpdateBins& b, int bins);
int UpdateNoiseAvx(const NoiseUpdateBins& b, int bins);

// Step 8 with the frame's floor gain (Q15, at most 32768).
struct NoiseGainBins {
    const int32_t* estimate;
    int16_t* weight;
    const uint8_t* presence;
    int16_t factorA;
    int16_t factorB;
    int32_t floorGain;
    int32_t* work;
};
void NoiseGainsScalar(const NoiseGainBins& b, int from, int to);
int NoiseGainsSse2(const NoiseGainBins& b, int bins);
int NoiseGainsAvx(const NoiseGainBins& b, int bins);

// The estimate of bin k as a magnitude.
inline int32_t NoiseMagnitude(const NoisePlanes& planes, int k) {
    return planes.estimate[k] >> kNoiseFraction;
}

} // namespace aec
