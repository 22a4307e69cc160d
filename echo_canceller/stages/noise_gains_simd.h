#pragma once

// The vector body of the noise suppression gains, included only by the SSE2 and AVX translation units,
// each of which supplies its own operations type (Ops). Internal linkage throughout.
//
// Every product here (a weight step, an estimate times a Q12 weight, a magnitude times the Q15 floor gain)
// has at most 47 bits, so doubles hold it exactly, and scaling by a power of two and rounding to an
// integer stay exact: the forms agree with the scalar integer one.

#include "stages/noise_suppressor.h"

#include <cmath>
#include <cstdint>

namespace aec {
namespace {

// Ops provides: V (doubles), kLanes, LoadInt16, LoadInt32, FlagsSet (a mask where a byte flag is not 0),
// Select(mask, a, b), Set, Add, Sub, Mul, Min, Max, Floor, StoreInt16 and StoreInt32 (integral values in
// range).
template <typename Ops> int VectorNoiseGains(const NoiseGainBins& b, int bins) {
    using V = typename Ops::V;
    const V factorA = Ops::Set(b.factorA);
    const V factorB = Ops::Set(b.factorB);
    const V rate = Ops::Set(std::ldexp(static_cast<double>(kNoiseWeightRate), -15));
    const V estimateScale = Ops::Set(std::ldexp(1.0, -(kNoiseFactorShift + kNoiseFraction)));
    const V floorGain = Ops::Set(std::ldexp(static_cast<double>(b.floorGain), -15));
    // Rounding half up, as the integer form's rounding shift does.
    const V half = Ops::Set(0.5);
    const V lowest16 = Ops::Set(INT16_MIN);
    const V highest16 = Ops::Set(INT16_MAX);
    const V lowest32 = Ops::Set(INT32_MIN);
    const V highest32 = Ops::Set(INT32_MAX);
    int k = 0;
    for (; k + Ops::kLanes <= bins; k += Ops::kLanes) {
        const V weight = Ops::LoadInt16(b.weight + k);
        const V toward = Ops::Select(Ops::FlagsSet(b.presence + k), factorB, factorA);
        const V step = Ops::Floor(Ops::Add(Ops::Mul(Ops::Sub(toward, weight), rate), half));
        const V moved = Ops::Min(Ops::Max(Ops::Add(weight, step), lowest16), highest16);
        Ops::StoreInt16(b.weight + k, moved);
        const V work = Ops::LoadInt32(b.work + k);
        const V noise = Ops::Mul(Ops::LoadInt32(b.estimate + k), Ops::Mul(moved, estimateScale));
        const V reduced = Ops::Sub(work, Ops::Floor(Ops::Add(noise, half)));
        const V floored = Ops::Floor(Ops::Mul(work, floorGain));
        Ops::StoreInt32(b.work + k, Ops::Min(Ops::Max(Ops::Max(reduced, floored), lowest32), highest32));
    }
    return k;
}

} // namespace
} // namespace aec
