#pragma once

// The vector body of the 16-bit block conversion, included only by the SSE2 and AVX translation units,
// each of which supplies its own operations type (Ops). Internal linkage throughout.

#include "dsp/block_scaling.h"

namespace aec {
namespace {

// Ops provides: V, kLanes, Load (unaligned), Set, Mul, Add, Min, Max, Ordered (a == a), And, Or,
// StoreTruncated16(int16_t*, V): the values truncated to 32 bits and stored as 16.
template <typename Ops> struct VectorScaleTo16 {
    static void Run(const float* values, int count, float factor, float scale, int16_t* out) {
        using V = typename Ops::V;
        const V f = Ops::Set(factor);
        const V s = Ops::Set(scale);
        const V lowest = Ops::Set(-32768.0f);
        const V highest = Ops::Set(32767.0f);
        const V half = Ops::Set(0.5f);
        const V sign = Ops::Set(-0.0f);
        int i = 0;
        for (; i + Ops::kLanes <= count; i += Ops::kLanes) {
            const V v = Ops::Mul(Ops::Mul(Ops::Load(values + i), f), s);
            const V c = Ops::And(Ops::Ordered(v), Ops::Min(Ops::Max(v, lowest), highest));
            // Half away from zero: 0.5 with the sign of c (-0 gives -0.5, which truncates to 0 as well).
            Ops::StoreTruncated16(out + i, Ops::Add(c, Ops::Or(half, Ops::And(c, sign))));
        }
        ScaleTo16Scalar(values + i, count - i, factor, scale, out + i);
    }
};

} // namespace
} // namespace aec
