/*
 * Tracks a noise estimate per bin and takes it out of the spectrum in two passes, one with a fixed
 * factor and one with smoothed weights above a moving floor. Each pass packs its pointers and
 * constants into a small struct and goes through one dispatcher, which runs the vector form on the
 * leading bins and the scalar form on the rest. The estimates, weights and floor level persist
 * between frames in one caller-supplied block, so the same capacity must be used whenever that
 * block is split into planes.
 */
#include "stages/noise_suppressor.h"

#include "dsp/fixed_point.h"
#include "dsp/log_domain.h"

#include <algorithm>
#include <array>

namespace aec {
namespace {

// Factors are Q12, so 4096 subtracts the estimate once and 16384 four times. Floors are stored as
// positive depths and negated on use; the active one is never the deeper.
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
// Of the remaining distance, 1638 covers about 5% per frame, 328 about 1% and 16 about 0.05%. The
// fast set is about four times as quick.
constexpr NoiseRates kSlowRates{1638, 328, 16};
constexpr NoiseRates kFastRates{6554, 1311, 66};

constexpr int32_t kFloorStep = 120; // hundredths of a dB per frame

// One shift drops the factor's 12 bits and the estimate's 10, so rounding happens once. An
// estimate of 102400 (magnitude 100) with factor 8192 gives 200.
int64_t Scaled(int64_t estimate, int32_t factorQ12) {
    return ShiftRound(estimate * factorQ12, kNoiseFactorShift + kNoiseFraction);
}

// The forms of one per-bin pass: the vector form of the family runs first, the scalar one on the rest.
template <typename Bins> struct NoiseForms {
    void (*scalar)(const Bins& b, int from, int to);
    int (*sse2)(const Bins& b, int bins);
    int (*avx)(const Bins& b, int bins);
};

template <typename Bins>
void RunNoiseForm(KernelFamily family, const NoiseForms<Bins>& forms, const Bins& b, int bins) {
    // The count returned by the vector form is where the scalar form starts: 10 bins in vectors of
    // 4 give 8, leaving bins 8 and 9. Without a vector form it stays 0 and the scalar form does
    // every bin.
    int done = 0;
    if (family == KernelFamily::Avx && forms.avx != nullptr)
        done = forms.avx(b, bins);
    else if (family == KernelFamily::Sse2 && forms.sse2 != nullptr)
        done = forms.sse2(b, bins);
    forms.scalar(b, done, bins);
}

#if defined(__x86_64__) || defined(__i386__)
constexpr NoiseForms<NoiseRemovalBins> kRemovalForms{RemoveNoiseScalar, RemoveNoiseSse2, RemoveNoiseAvx};
constexpr NoiseForms<NoiseUpdateBins> kUpdateForms{UpdateNoiseScalar, UpdateNoiseSse2, UpdateNoiseAvx};
constexpr NoiseForms<NoiseGainBins> kGainForms{NoiseGainsScalar, NoiseGainsSse2, NoiseGainsAvx};
#else
// The vector forms exist on x86 only, so null entries send every family to the scalar form here.
constexpr NoiseForms<NoiseRemovalBins> kRemovalForms{RemoveNoiseScalar, nullptr, nullptr};
constexpr NoiseForms<NoiseUpdateBins> kUpdateForms{UpdateNoiseScalar, nullptr, nullptr};
constexpr NoiseForms<NoiseGainBins> kGainForms{NoiseGainsScalar, nullptr, nullptr};
#endif

} // namespace

int NoiseBytes(int capBins) {
    // This must match the layout in GetNoisePlanes: 128 bins need 128 x 6 + 2 = 770 bytes.
    return capBins * static_cast<int>(sizeof(int32_t) + sizeof(int16_t)) + static_cast<int>(sizeof(int16_t));
}

// The 32-bit plane comes first, so the 16-bit ones after it are aligned whenever the block is
// aligned for int32_t.
NoisePlanes GetNoisePlanes(void* state, int capBins) {
    auto* estimate = static_cast<int32_t*>(state);
    auto* weight = reinterpret_cast<int16_t*>(estimate + capBins);
    return {estimate, weight, weight + capBins};
}

const NoiseRow& GetNoiseRow(int noiseSupp) {
    return kNoiseRows[static_cast<size_t>(std::clamp(noiseSupp, 0, 7))];
}

void RemoveNoiseScalar(const NoiseRemovalBins& b, int from, int to) {
    for (int k = from; k < to; ++k)
        b.work[k] = Sat32(std::max<int64_t>(0, b.mic[k] - Scaled(b.estimate[k], b.factorA)));
}

void RemoveNoise(const NoisePlanes& planes, const int32_t* mic, int bins, int16_t factorA, int32_t* work) {
    RemoveNoise(BestKernelFamily(), planes, mic, bins, factorA, work);
}

void RemoveNoise(KernelFamily family, const NoisePlanes& planes, const int32_t* mic, int bins,
                 int16_t factorA, int32_t* work) {
    RunNoiseForm(family, kRemovalForms, NoiseRemovalBins{planes.estimate, mic, factorA, work}, bins);
}

void UpdateNoiseScalar(const NoiseUpdateBins& b, int from, int to) {
    for (int k = from; k < to; ++k) {
        // The target gets the estimate's fractional bits first. With mic 200 and an estimate of
        // 102400, diff is 102400; rate 328 adds 1025, giving 103425. At rate 16 a rise of less
        // than 1024, one unit of magnitude, rounds to no step.
        const int64_t target = int64_t{b.mic[k]} << kNoiseFraction;
        const int64_t diff = target - b.estimate[k];
        const int32_t rate = diff < 0 ? b.down : b.up;
        b.estimate[k] = Sat32(b.estimate[k] + ShiftRound(diff * rate, 15));
    }
}

void UpdateNoiseEstimate(const NoisePlanes& planes, const int32_t* mic, int bins, NoiseCase c) {
    UpdateNoiseEstimate(BestKernelFamily(), planes, mic, bins, c);
}

void UpdateNoiseEstimate(KernelFamily family, const NoisePlanes& planes, const int32_t* mic, int bins,
                         NoiseCase c) {
    const NoiseRates& rates = c.fast ? kFastRates : kSlowRates;
    // This choice matters only where the microphone is at or above the estimate; below it, the
    // down rate applies even during speech.
    const int32_t up = c.quiet ? rates.quiet : rates.busy;
    RunNoiseForm(family, kUpdateForms, NoiseUpdateBins{planes.estimate, mic, rates.down, up}, bins);
}

void NoiseGainsScalar(const NoiseGainBins& b, int from, int to) {
    const int64_t floorGain = b.floorGain;
    for (int k = from; k < to; ++k) {
        const int32_t weight = b.weight[k];
        const int32_t toward = b.presence[k] != 0 ? b.factorB : b.factorA;
        // A step covers about a fifth of the distance: from 8192 towards 4096 it is -819, giving
        // 7373. The moved weight is already used for this frame's subtraction.
        const int32_t moved =
            weight + static_cast<int32_t>(ShiftRound(int64_t{toward - weight} * kNoiseWeightRate, 15));
        b.weight[k] = Sat16(moved);
        const int64_t reduced = b.work[k] - Scaled(b.estimate[k], b.weight[k]);
        const int64_t floored = (b.work[k] * floorGain) >> 15;
        // The floor keeps some of the bin when the noise takes nearly all: work 1000 less noise
        // 900 leaves 100, but a floor gain of 8192 keeps 250.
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
    // Limiting the move spreads a change of floor over frames: from 0 to -5000 takes 42 of them.
    const int32_t floorLevel =
        std::clamp(target, *planes.floorLevel - kFloorStep, *planes.floorLevel + kFloorStep);
    *planes.floorLevel = static_cast<int16_t>(floorLevel);
    // The cap at unity keeps the floored value from exceeding the bin's own magnitude.
    const int32_t floorGain = std::min(LogToMag(floorLevel), int32_t{32768}); // Q15
    const NoiseGainBins b{planes.estimate, planes.weight, presence, row.factorA,
                          row.factorB,     floorGain,     work};
    RunNoiseForm(family, kGainForms, b, bins);
}

} // namespace aec
