#pragma once

// The vector body of the ARC scaling, included only by the SSE2 and AVX translation units, each of which
// supplies its own operations type (Ops). Internal linkage throughout.
//
// An estimate times a Q12 gain has at most 46 bits, so doubles hold it exactly, scaled by 2^-12 too.
// Saturating before the floor gives the same as after it, the bounds being integers.

#include "dsp/double_ops.h"
#include "stages/arc.h"

#include <cmath>

namespace aec {
namespace {

// Ops provides: V (doubles), kLanes, LoadInt16, LoadInt32, Set, Mul, Min, Max, Floor and StoreInt32
// (integral values in range).
template <typename Ops> int VectorArcScale(const int16_t* gain, int32_t* echo, int bins) {
    using V = typename Ops::V;
    const V scale = Ops::Set(std::ldexp(1.0, -kArcShift));
    int k = 0;
    for (; k + Ops::kLanes <= bins; k += Ops::kLanes) {
        const V scaled = Ops::Mul(Ops::LoadInt32(echo + k), Ops::Mul(Ops::LoadInt16(gain + k), scale));
        Ops::StoreInt32(echo + k, Ops::Floor(Clamp32<Ops>(scaled)));
    }
    return k;
}

} // namespace
} // namespace aec
