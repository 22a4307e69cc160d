#pragma once

// The vector body of the per-bin output gains, included only by the SSE2 and AVX translation units, each
// of which supplies its own operations type (Ops). Internal linkage throughout.
//
// The products of a 16-bit value, a Q15 gain and a Q13 gain have at most 46 bits, so doubles hold them
// exactly, and so do the products scaled by a power of two and rounded to an integer: the forms agree
// with the scalar integer one.

#include "dsp/spectrum.h"

#include <cmath>

namespace aec {
namespace {

// Ops provides: V (doubles), kBins (bins of one V: two values each), LoadInt16 (the 2 kBins 16-bit
// values of kBins bins), LoadGains (kBins 16-bit gains, each for both values of its bin), Set, Mul, Add,
// Max, Abs, Floor, LargestLane, StoreInt16(int16_t*, V): integral values, saturated to 16 bits.
template <typename Ops> struct VectorGains {
    using V = typename Ops::V;

    static GainedPeak Peak(const int16_t* spectrum, const int16_t* gains, int16_t compGain, int bins) {
        const V comp = Ops::Set(compGain);
        V peak = Ops::Set(0.0);
        int k = 0;
        for (; k + Ops::kBins <= bins; k += Ops::kBins)
            peak = Ops::Max(peak, Ops::Abs(Product(spectrum, gains, comp, k)));
        return {static_cast<int64_t>(Ops::LargestLane(peak)), k};
    }

    static int Store(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift, int bins) {
        const V comp = Ops::Set(compGain);
        const V scale = Ops::Set(std::ldexp(1.0, -shift));
        // Rounding half up is the floor of the value plus one half; for shift 0 the values are integers
        // and stay as they are.
        const V half = Ops::Set(0.5);
        int k = 0;
        for (; k + Ops::kBins <= bins; k += Ops::kBins) {
            const V v = Product(spectrum, gains, comp, k);
            Ops::StoreInt16(spectrum + 2 * k, Ops::Floor(Ops::Add(Ops::Mul(v, scale), half)));
        }
        return k;
    }

    static V Product(const int16_t* spectrum, const int16_t* gains, V comp, int k) {
        return Ops::Mul(Ops::LoadInt16(spectrum + 2 * k), Ops::Mul(Ops::LoadGains(gains + k), comp));
    }
};

} // namespace
} // namespace aec
