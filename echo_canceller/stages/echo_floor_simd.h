#pragma once

// The vector body of the echo floor, included only by the SSE2 and AVX translation units, each of which
// supplies its own operations type (Ops). Internal linkage throughout.
//
// A floor of 32 bits comes from a product (estimate x scale) of at most 46 bits, which doubles hold
// exactly, scaled by 2^-15 too; a larger product, rounded or not, stays beyond 32 bits, where the
// microphone limits the floor from above and the work from below. So saturating the floor to 32 bits
// before rounding it down changes nothing.

#include "dsp/double_ops.h"
#include "stages/echo_suppressor.h"

#include <cmath>

namespace aec {
namespace {

// Ops provides: V (doubles), kLanes, LoadInt32, Set, Mul, Min, Max, Floor and StoreInt32 (integral values
// in range).
template <typename Ops> int VectorEchoFloor(const EchoFloorBins& b, int bins) {
    using V = typename Ops::V;
    const V scale = Ops::Set(std::ldexp(static_cast<double>(b.scale), -15));
    int k = 0;
    for (; k + Ops::kLanes <= bins; k += Ops::kLanes) {
        const V scaled = Ops::Floor(Clamp32<Ops>(Ops::Mul(Ops::LoadInt32(b.echo + k), scale)));
        const V floor = Ops::Min(Ops::LoadInt32(b.mic + k), scaled);
        Ops::StoreInt32(b.work + k, Ops::Max(Ops::LoadInt32(b.work + k), floor));
    }
    return k;
}

} // namespace
} // namespace aec
