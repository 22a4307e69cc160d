#pragma once

// The vector body of the adaptive filter, included only by the SSE2 and AVX translation units, each of
// which supplies its own operations type (Ops). Everything here has internal linkage, so that code
// compiled for one instruction set never stands in for the other at link time.

#include "stages/adaptive_filter_kernels.h"

namespace aec {
namespace {

// Ops provides: V, kLanes, Load, Store, Set, Add, Sub, Mul, Div, Min, Max, Less, GreaterEqual,
// Select(mask, a, b), Any(mask), FromInt(const int32_t*), StoreFlags(uint8_t*, mask),
// StoreGains(int16_t*, V).
//
// A block of bins none of which is active adapts at rate 0: every coefficient c becomes c + (+0 or -0),
// which is c itself, as c is finite and never -0 (it starts at +0, and a sum is -0 only when both terms
// are). Such a block skips the correlations and the update and only takes the largest coefficient.
template <typename Ops> struct VectorFilter {
    using V = typename Ops::V;

    static void Run(const FilterView& v, const int32_t* refMag, const int32_t* micMag, int bins,
                    uint8_t* active, int16_t* gains) {
        for (int k = 0; k < bins; k += Ops::kLanes)
            Block(v, k, refMag, micMag, active, gains);
    }

    static void Block(const FilterView& v, int k, const int32_t* refMag, const int32_t* micMag,
                      uint8_t* active, int16_t* gains) {
        const V zero = Ops::Set(0.0f);
        const V one = Ops::Set(1.0f);
        const V r = Ops::FromInt(refMag + k);
        const V m = Ops::FromInt(micMag + k);
        const V smoothing = Ops::Set(kFilterSmoothing);
        const V two = Ops::Set(2.0f);
        const V share = Ops::Set(kTransientShare);
        V sr = Ops::Load(v.smoothedRef + k);
        V sm = Ops::Load(v.smoothedMic + k);
        sr = Ops::Add(sr, Ops::Mul(smoothing, Ops::Sub(r, sr)));
        sm = Ops::Add(sm, Ops::Mul(smoothing, Ops::Sub(m, sm)));
        Ops::Store(v.smoothedRef + k, sr);
        Ops::Store(v.smoothedMic + k, sm);
        Ops::Store(v.ref[0] + k, Ops::Max(Ops::Mul(share, r), Ops::Sub(r, Ops::Mul(two, sr))));
        Ops::Store(v.mic[0] + k, Ops::Max(Ops::Mul(share, m), Ops::Sub(m, Ops::Mul(two, sm))));

        V peak = zero;
        V energy = zero;
        for (int j = 0; j < v.partitions + kFilterMicFrames; ++j) {
            const V x = Ops::Load(v.ref[j] + k);
            peak = Ops::Max(peak, x);
            energy = Ops::Add(energy, Ops::Mul(x, x));
        }
        const V on = Ops::Less(Ops::Mul(Ops::Set(kActivityFactor), sr), peak);
        Ops::StoreFlags(active + k, on);
        if (!Ops::Any(on)) {
            WriteGains(gains + k, LargestCoefficient(v, k));
            return;
        }
        const V hasEnergy = Ops::Less(zero, energy);
        const V g = Ops::Select(hasEnergy, Ops::Div(Ops::Set(v.partitionScale), energy), zero);

        V micFrames[kFilterMicFrames];
        for (int l = 0; l < kFilterMicFrames; ++l)
            micFrames[l] = Ops::Load(v.mic[l] + k);
        V w[kMaxFilterPartitions];
        V best = zero;
        for (int i = 0; i < v.partitions; ++i) {
            V sum = zero;
            for (int l = 0; l < kFilterMicFrames; ++l)
                sum = Ops::Add(sum, Ops::Mul(micFrames[l], Ops::Load(v.ref[i + l] + k)));
            w[i] = Ops::Select(hasEnergy, Ops::Min(Ops::Mul(g, sum), one), one);
            best = Ops::Max(best, w[i]);
        }
        const V margin = Ops::Set(kBestMargin);
        const V reached = Ops::GreaterEqual(Ops::Add(best, margin), one);
        const V rate = Ops::Select(on, Ops::Select(reached, Ops::Set(kSlowRate), Ops::Set(kFastRate)), zero);
        const V norm = Ops::Add(best, margin);
        V h = zero;
        for (int i = 0; i < v.partitions; ++i) {
            const V t = Ops::Div(w[i], norm);
            V c = Ops::Load(v.coeff[i] + k);
            c = Ops::Add(c, Ops::Mul(Ops::Mul(Ops::Mul(t, t), rate), Ops::Sub(w[i], c)));
            Ops::Store(v.coeff[i] + k, c);
            h = Ops::Max(h, c);
        }
        WriteGains(gains + k, h);
    }

    static V LargestCoefficient(const FilterView& v, int k) {
        V h = Ops::Set(0.0f);
        for (int i = 0; i < v.partitions; ++i)
            h = Ops::Max(h, Ops::Load(v.coeff[i] + k));
        return h;
    }

    static void WriteGains(int16_t* gains, V h) {
        Ops::StoreGains(gains, Ops::Min(Ops::Mul(h, Ops::Set(kGainScale)), Ops::Set(kGainMax)));
    }
};

} // namespace
} // namespace aec
