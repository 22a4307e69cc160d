#pragma once

// The vector bodies of the noise suppression passes, included only by the SSE2 and AVX translation
// units, each of which supplies its own operations type (Ops). Internal linkage throughout.
//
// Every product here (a weight step, an estimate times a Q12 factor or weight, a magnitude times the Q15
// floor gain, a part of an estimate's step) has at most 47 bits, so doubles hold it exactly, and scaling
// by a power of two and rounding to an integer stay exact: the forms agree with the scalar integer ones.

#include "dsp/double_ops.h"
#include "stages/noise_suppressor.h"

#include <cmath>
#include <cstdint>

namespace aec {
namespace {

// Ops provides: V (doubles), kLanes, LoadInt16, LoadInt32, FlagsSet (a mask where a byte flag is not 0),
// Select(mask, a, b), Less (a mask where a < b), Set, Add, Sub, Mul, Min, Max, Floor, StoreInt16 and
// StoreInt32 (integral values in range).

template <typename Ops> int VectorRemoveNoise(const NoiseRemovalBins& b, int bins) {
    using V = typename Ops::V;
    const V factor =
        Ops::Set(std::ldexp(static_cast<double>(b.factorA), -(kNoiseFactorShift + kNoiseFraction)));
    const V zero = Ops::Set(0.0);
    int k = 0;
    for (; k + Ops::kLanes <= bins; k += Ops::kLanes) {
        const V noise = RoundHalfUp<Ops>(Ops::Mul(Ops::LoadInt32(b.estimate + k), factor));
        const V left = Ops::Max(Ops::Sub(Ops::LoadInt32(b.mic + k), noise), zero);
        Ops::StoreInt32(b.work + k, Ops::Min(left, Ops::Set(INT32_MAX)));
    }
    return k;
}

// The step (diff x rate) >> 15, rounded, is split at bit 15 of diff so that each product stays exact:
// diff = high 2^15 + low with 0 <= low < 2^15 gives high x rate plus the rounded (low x rate) >> 15.
template <typename Ops> int VectorUpdateNoise(const NoiseUpdateBins& b, int bins) {
    using V = typename Ops::V;
    constexpr int kRateShift = 15;
    const V down = Ops::Set(b.down);
    const V up = Ops::Set(b.up);
    const V toTarget = Ops::Set(std::ldexp(1.0, kNoiseFraction));
    const V splitDown = Ops::Set(std::ldexp(1.0, -kRateShift));
    const V splitUp = Ops::Set(std::ldexp(1.0, kRateShift));
    const V zero = Ops::Set(0.0);
    int k = 0;
    for (; k + Ops::kLanes <= bins; k += Ops::kLanes) {
        const V estimate = Ops::LoadInt32(b.estimate + k);
        const V diff = Ops::Sub(Ops::Mul(Ops::LoadInt32(b.mic + k), toTarget), estimate);
        const V rate = Ops::Select(Ops::Less(diff, zero), down, up);
        const V high = Ops::Floor(Ops::Mul(diff, splitDown));
        const V low = Ops::Sub(diff, Ops::Mul(high, splitUp));
        const V step =
            Ops::Add(Ops::Mul(high, rate), RoundHalfUp<Ops>(Ops::Mul(Ops::Mul(low, rate), splitDown)));
        Ops::StoreInt32(b.estimate + k, Clamp32<Ops>(Ops::Add(estimate, step)));
    }
    return k;
}

template <typename Ops> int VectorNoiseGains(const NoiseGainBins& b, int bins) {
    using V = typename Ops::V;
    const V factorA = Ops::Set(b.factorA);
    const V factorB = Ops::Set(b.factorB);
    const V rate = Ops::Set(std::ldexp(static_cast<double>(kNoiseWeightRate), -15));
    const V estimateScale = Ops::Set(std::ldexp(1.0, -(kNoiseFactorShift + kNoiseFraction)));
    const V floorGain = Ops::Set(std::ldexp(static_cast<double>(b.floorGain), -15));
    const V lowest16 = Ops::Set(INT16_MIN);
    const V highest16 = Ops::Set(INT16_MAX);
    int k = 0;
    for (; k + Ops::kLanes <= bins; k += Ops::kLanes) {
        const V weight = Ops::LoadInt16(b.weight + k);
        const V toward = Ops::Select(Ops::FlagsSet(b.presence + k), factorB, factorA);
        const V step = RoundHalfUp<Ops>(Ops::Mul(Ops::Sub(toward, weight), rate));
        const V moved = Ops::Min(Ops::Max(Ops::Add(weight, step), lowest16), highest16);
        Ops::StoreInt16(b.weight + k, moved);
        const V work = Ops::LoadInt32(b.work + k);
        const V noise = Ops::Mul(Ops::LoadInt32(b.estimate + k), Ops::Mul(moved, estimateScale));
        const V reduced = Ops::Sub(work, RoundHalfUp<Ops>(noise));
        const V floored = Ops::Floor(Ops::Mul(work, floorGain));
        Ops::StoreInt32(b.work + k, Clamp32<Ops>(Ops::Max(reduced, floored)));
    }
    return k;
}

} // namespace
} // namespace aec
