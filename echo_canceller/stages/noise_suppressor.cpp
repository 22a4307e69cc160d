#include "stages/noise_suppressor.h"

#include "dsp/fixed_point.h"
#include "dsp/log_domain.h"

#include <algorithm>
#include <array>

namespace aec {
namespace {

constexpr std::array<NoiseRow, 8> kNoiseRows = {{
    {0, 0, 0, 0},
    {2048, 2048, 2000, 600},
    {4096, 2048, 3000, 1000},
    {6144, 4096, 4000, 2000},
    {8192, 4096, 5000, 3000},
    {12288, 4096, 6000, 4000},
    {14336, 6144, 7000, 5000},
    {16384, 8192, 7000, 6000},
}};

// Rates of the estimate, Q15 per frame, by ncSpeed: where the microphone is below the estimate, in
// quiet frames, and while speech or far-end signal is present. Falling fast and rising slowly keeps the
// estimate near the noise's lower range.
struct NoiseRates {
    int32_t down;
    int32_t quiet;
    int32_t busy;
};
constexpr NoiseRates kSlowRates{1638, 328, 16};
constexpr NoiseRates kFastRates{6554, 1311, 66};

constexpr int32_t kFloorStep = 120; // hundredths of a dB per frame

int64_t Scaled(int64_t estimate, int32_t factorQ12) {
    return ShiftRound(estimate * factorQ12, kNoiseFactorShift + kNoiseFraction);
}

} // namespace

int NoiseBytes(int capBins) {
    return capBins * static_cast<int>(sizeof(int32_t) + sizeof(int16_t)) + static_cast<int>(sizeof(int16_t));
}

NoisePlanes GetNoisePlanes(void* state, int capBins) {
    auto* estimate = static_cast<int32_t*>(state);
    auto* weight = reinterpret_cast<int16_t*>(estimate + capBins);
    return {estimate, weight, weight + capBins};
}

const NoiseRow& GetNoiseRow(int noiseSupp) {
    return kNoiseRows[static_cast<size_t>(std::clamp(noiseSupp, 0, 7))];
}

void RemoveNoise(const NoisePlanes& planes, const int32_t* mic, int bins, int16_t factorA, int32_t* work) {
    for (int k = 0; k < bins; ++k)
        work[k] = Sat32(std::max<int64_t>(0, mic[k] - Scaled(planes.estimate[k], factorA)));
}

void UpdateNoiseEstimate(const NoisePlanes& planes, const int32_t* mic, int bins, NoiseCase c) {
    const NoiseRates& rates = c.fast ? kFastRates : kSlowRates;
    const int32_t up = c.quiet ? rates.quiet : rates.busy;
    for (int k = 0; k < bins; ++k) {
        const int64_t target = int64_t{mic[k]} << kNoiseFraction;
        const int64_t diff = target - planes.estimate[k];
        const int32_t rate = diff < 0 ? rates.down : up;
        planes.estimate[k] = Sat32(planes.estimate[k] + ShiftRound(diff * rate, 15));
    }
}

void NoiseGainsScalar(const NoiseGainBins& b, int from, int to) {
    const int64_t floorGain = b.floorGain;
    for (int k = from; k < to; ++k) {
        const int32_t weight = b.weight[k];
        const int32_t toward = b.presence[k] != 0 ? b.factorB : b.factorA;
        const int32_t moved =
            weight + static_cast<int32_t>(ShiftRound(int64_t{toward - weight} * kNoiseWeightRate, 15));
        b.weight[k] = Sat16(moved);
        const int64_t reduced = b.work[k] - Scaled(b.estimate[k], b.weight[k]);
        const int64_t floored = (b.work[k] * floorGain) >> 15;
        b.work[k] = Sat32(std::max(reduced, floored));
    }
}

void ApplyNoiseGains(const NoisePlanes& planes, const NoiseRow& row, bool active, const uint8_t* presence,
                     int bins, int32_t* work) {
    ApplyNoiseGains(BestKernelFamily(), planes, row, active, presence, bins, work);
}

void ApplyNoiseGains(KernelFamily family, const NoisePlanes& planes, const NoiseRow& row, bool active,
                     const uint8_t* presence, int bins, int32_t* work) {
    const int32_t target = -(active ? row.floorActive : row.floorInactive);
    const int32_t floorLevel =
        std::clamp(target, *planes.floorLevel - kFloorStep, *planes.floorLevel + kFloorStep);
    *planes.floorLevel = static_cast<int16_t>(floorLevel);
    const int32_t floorGain = std::min(LogToMag(floorLevel), int32_t{32768}); // Q15
    const NoiseGainBins b{planes.estimate, planes.weight, presence, row.factorA,
                          row.factorB,     floorGain,     work};
    NoiseGainsKernel vector = nullptr;
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        vector = NoiseGainsAvx;
    else if (family == KernelFamily::Sse2)
        vector = NoiseGainsSse2;
#else
    (void)family;
#endif
    NoiseGainsScalar(b, vector != nullptr ? vector(b, bins) : 0, bins);
}

} // namespace aec
