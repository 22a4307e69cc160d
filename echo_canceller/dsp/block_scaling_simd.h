#pragma once

// The vector body of the 16-bit block conversion, included only by the SSE2 and AVX translation units,
// each of which supplies its own operations type (Ops). Internal linkage throughout.

#include "dsp/block_scaling.h"

namespace aec {
namespace {

// Ops provides: V, kLanes, Load (unaligned), LoadWindow (kLanes int16 as floats), Set, Mul, Add, Min, Max,
// Ordered (a == a), And, Or, StoreTruncated16(int16_t*, V): the values truncated to 32 bits and stored as
// 16.
template <typename Ops> struct VectorScaleTo16 {
    using V = typename Ops::V;

    static void Scale(const float* values, int count, float factor, float scale, int16_t* out) {
        const V f = Ops::Set(factor);
        const int done = Run(
            values, count, [f](int) { return f; }, scale, out);
        ScaleTo16Scalar(values + done, count - done, factor, scale, out + done);
    }

    static void Window(const float* values, const int16_t* window, int count, float scale, int16_t* out) {
        const int done = Run(
            values, count, [window](int i) { return Ops::LoadWindow(window + i); }, scale, out);
        WindowTo16Scalar(values + done, window + done, count - done, scale, out + done);
    }

    // The whole vectors of values times factor(i) times scale; returns how many values it did.
    template <typename Factor>
    static int Run(const float* values, int count, Factor factor, float scale, int16_t* out) {
        const V s = Ops::Set(scale);
        const V lowest = Ops::Set(-32768.0f);
        const V highest = Ops::Set(32767.0f);
        const V half = Ops::Set(0.5f);
        const V sign = Ops::Set(-0.0f);
        int i = 0;
        for (; i + Ops::kLanes <= count; i += Ops::kLanes) {
            const V v = Ops::Mul(Ops::Mul(factor(i), Ops::Load(values + i)), s);
            const V c = Ops::And(Ops::Ordered(v), Ops::Min(Ops::Max(v, lowest), highest));
            // Half away from zero: 0.5 with the sign of c (-0 gives -0.5, which truncates to 0 as well).
            Ops::StoreTruncated16(out + i, Ops::Add(c, Ops::Or(half, Ops::And(c, sign))));
        }
        return i;
    }
};

} // namespace
} // namespace aec
