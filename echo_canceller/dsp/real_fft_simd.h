#pragma once

// The vector body of the real FFT, included only by the SSE2 and AVX translation units, each of which
// supplies its own operations type (Ops). Everything here has internal linkage, so that code compiled
// for one instruction set never stands in for the other at link time.

#include "dsp/real_fft_plan.h"

#include <cstring>
#include <utility>

namespace aec {
namespace {

// Ops provides: V, kLanes, Load, Store (unaligned), Set, Add, Sub, Mul, Reverse (lane order),
// LoadDeinterleaved(p, re, im) and StoreInterleaved(p, re, im) (2 kLanes floats of re, im pairs), and
// Scatter4(y, s, b0, b1, b2, b3): element i (lane i = s p + q) of bk to y[q + s (4 p + k)], for every
// s below kLanes.
template <typename Ops> struct VectorFft {
    using V = typename Ops::V;
    static constexpr int kLanes = Ops::kLanes;

    struct C {
        V re;
        V im;
    };

    static C Add(C a, C b) { return {Ops::Add(a.re, b.re), Ops::Add(a.im, b.im)}; }
    static C Sub(C a, C b) { return {Ops::Sub(a.re, b.re), Ops::Sub(a.im, b.im)}; }
    static C Mul(C a, C b) {
        return {Ops::Sub(Ops::Mul(a.re, b.re), Ops::Mul(a.im, b.im)),
                Ops::Add(Ops::Mul(a.re, b.im), Ops::Mul(a.im, b.re))};
    }
    static C Reverse(C a) { return {Ops::Reverse(a.re), Ops::Reverse(a.im)}; }

    // Where a pass reads and writes: two planes, or re, im pairs.
    struct PlanarIn {
        const float* re;
        const float* im;
        C Load(int i) const { return {Ops::Load(re + i), Ops::Load(im + i)}; }
    };
    struct InterleavedIn {
        const float* p;
        C Load(int i) const {
            C c;
            Ops::LoadDeinterleaved(p + 2 * i, c.re, c.im);
            return c;
        }
    };
    struct PlanarOut {
        float* re;
        float* im;
        void Store(int i, C v) const {
            Ops::Store(re + i, v.re);
            Ops::Store(im + i, v.im);
        }
    };
    // Pairs of (re, im) times (reScale, imScale).
    struct ScaledInterleavedOut {
        float* p;
        V reScale;
        V imScale;
        void Store(int i, C v) const {
            Ops::StoreInterleaved(p + 2 * i, Ops::Mul(v.re, reScale), Ops::Mul(v.im, imScale));
        }
    };

    // Butterflies in place, before the twiddles.
    static void Butterfly(C* a, int radix) {
        if (radix == 4)
            Butterfly4(a);
        else if (radix == 3)
            Butterfly3(a);
        else
            Butterfly2(a);
    }

    static void Butterfly2(C* a) {
        const C a0 = a[0];
        a[0] = Add(a0, a[1]);
        a[1] = Sub(a0, a[1]);
    }

    static void Butterfly3(C* a) {
        const V half = Ops::Set(0.5f);
        const V sin60 = Ops::Set(0.86602540378443864676f);
        const C t = Add(a[1], a[2]);
        const C e = Sub(a[1], a[2]);
        const C c = {Ops::Sub(a[0].re, Ops::Mul(t.re, half)), Ops::Sub(a[0].im, Ops::Mul(t.im, half))};
        const V dRe = Ops::Mul(e.im, sin60); // sin60 (-i) e
        const V dIm = Ops::Mul(e.re, sin60);
        a[0] = Add(a[0], t);
        a[1] = {Ops::Add(c.re, dRe), Ops::Sub(c.im, dIm)};
        a[2] = {Ops::Sub(c.re, dRe), Ops::Add(c.im, dIm)};
    }

    static void Butterfly4(C* a) {
        const C s02 = Add(a[0], a[2]);
        const C d02 = Sub(a[0], a[2]);
        const C s13 = Add(a[1], a[3]);
        const C d13 = Sub(a[1], a[3]);
        a[0] = Add(s02, s13);
        a[2] = Sub(s02, s13);
        a[1] = {Ops::Add(d02.re, d13.im), Ops::Sub(d02.im, d13.re)}; // d02 - i d13
        a[3] = {Ops::Sub(d02.re, d13.im), Ops::Add(d02.im, d13.re)}; // d02 + i d13
    }

    // A pass whose stride is at least the lanes: a run of q at a time, the twiddles of p in every lane.
    template <typename Out> static void WidePass(const VectorFftPass& pass, int m, PlanarIn in, Out out) {
        const int r = pass.radix;
        const int count = pass.len / r;
        const int s = pass.stride;
        const int span = m / r; // between the inputs of one butterfly
        C a[4];
        C w[4];
        for (int p = 0; p < count; ++p) {
            for (int k = 1; k < r; ++k)
                w[k] = {Ops::Set(pass.twiddleRe[(k - 1) * count + p]),
                        Ops::Set(pass.twiddleIm[(k - 1) * count + p])};
            for (int q = 0; q < s; q += kLanes) {
                const int i = s * p + q;
                for (int j = 0; j < r; ++j)
                    a[j] = in.Load(i + j * span);
                Butterfly(a, r);
                const int o = s * r * p + q;
                out.Store(o, a[0]);
                for (int k = 1; k < r; ++k)
                    out.Store(o + k * s, p == 0 ? a[k] : Mul(a[k], w[k]));
            }
        }
    }

    // A radix-4 pass whose stride is below the lanes: lanes run along s p + q, the twiddles in a row.
    template <typename In> static void NarrowPass(const VectorFftPass& pass, int m, In in, PlanarOut out) {
        const int s = pass.stride;
        const int span = m / 4;
        C a[4];
        for (int i = 0; i < span; i += kLanes) {
            for (int j = 0; j < 4; ++j)
                a[j] = in.Load(i + j * span);
            Butterfly4(a);
            for (int k = 1; k < 4; ++k)
                a[k] = Mul(a[k], C{Ops::Load(pass.flatRe + (k - 1) * span + i),
                                   Ops::Load(pass.flatIm + (k - 1) * span + i)});
            // Element i = s p + q goes to q + s (4 p + k): this block starts at 4 i.
            Ops::Scatter4(out.re + 4 * i, s, a[0].re, a[1].re, a[2].re, a[3].re);
            Ops::Scatter4(out.im + 4 * i, s, a[0].im, a[1].im, a[2].im, a[3].im);
        }
    }

    static void PlanarPass(const VectorFftPass& pass, int m, PlanarIn in, PlanarOut out) {
        if (pass.stride < kLanes)
            NarrowPass(pass, m, in, out);
        else
            WidePass(pass, m, in, out);
    }

    // Calls block(k) for blocks of lanes that cover k = 1 .. m / 2; the last block may overlap the one
    // before it.
    template <typename Block> static void ForHalfSpectrum(int m, Block block) {
        const int half = m / 2;
        for (int k = 1;; k = (k + 2 * kLanes - 1 > half) ? half + 1 - kLanes : k + kLanes) {
            block(k);
            if (k + kLanes > half)
                break;
        }
    }

    // The split of the complex transform z (planes) into the bins of the real one (re, im pairs).
    static void SplitForward(const VectorFftPlan& plan, PlanarIn z, float* out) {
        const int m = plan.m;
        out[0] = z.re[0] + z.im[0];
        out[1] = 0.0f;
        out[2 * m] = z.re[0] - z.im[0];
        out[2 * m + 1] = 0.0f;
        const V half = Ops::Set(0.5f);
        ForHalfSpectrum(m, [&](int k) {
            const int mirror = m - k - kLanes + 1; // lane j of the mirror block is bin m - k - j
            const C a = z.Load(k);
            const C b = Reverse(z.Load(mirror));
            const C even = {Ops::Mul(Ops::Add(a.re, b.re), half), Ops::Mul(Ops::Sub(a.im, b.im), half)};
            // odd = -i (a - conj(b)) / 2
            const C odd = {Ops::Mul(Ops::Add(a.im, b.im), half), Ops::Mul(Ops::Sub(b.re, a.re), half)};
            const C t = Mul(C{Ops::Load(plan.splitRe + k), Ops::Load(plan.splitIm + k)}, odd);
            const C low = Add(even, t);
            const C high = {Ops::Sub(even.re, t.re), Ops::Sub(t.im, even.im)}; // conj(even - t)
            Ops::StoreInterleaved(out + 2 * k, low.re, low.im);
            Ops::StoreInterleaved(out + 2 * mirror, Ops::Reverse(high.re), Ops::Reverse(high.im));
        });
    }

    // The inverse split of the bins (re, im pairs) into a complex spectrum, conjugated (planes).
    static void SplitInverse(const VectorFftPlan& plan, const float* in, PlanarOut z) {
        const int m = plan.m;
        const float x0 = in[0];
        const float xm = in[2 * m];
        z.re[0] = 0.5f * (x0 + xm);
        z.im[0] = -(0.5f * (x0 - xm));
        const V half = Ops::Set(0.5f);
        const V zero = Ops::Set(0.0f);
        const InterleavedIn bins{in};
        ForHalfSpectrum(m, [&](int k) {
            const int mirror = m - k - kLanes + 1;
            const C a = bins.Load(k);
            const C b = Reverse(bins.Load(mirror));
            const C even = {Ops::Mul(Ops::Add(a.re, b.re), half), Ops::Mul(Ops::Sub(a.im, b.im), half)};
            const C diff = {Ops::Mul(Ops::Sub(a.re, b.re), half), Ops::Mul(Ops::Add(a.im, b.im), half)};
            const V wr = Ops::Load(plan.splitRe + k);
            const V wi = Ops::Load(plan.splitIm + k);
            // odd = diff conj(w)
            const C odd = {Ops::Add(Ops::Mul(diff.re, wr), Ops::Mul(diff.im, wi)),
                           Ops::Sub(Ops::Mul(diff.im, wr), Ops::Mul(diff.re, wi))};
            // conj(even + i odd) at k, even - i odd at m - k
            z.Store(k, C{Ops::Sub(even.re, odd.im), Ops::Sub(zero, Ops::Add(even.im, odd.re))});
            z.Store(mirror, Reverse(C{Ops::Add(even.re, odd.im), Ops::Sub(even.im, odd.re)}));
        });
    }

    // The passes after the first, between the planes x and y in turn; returns the planes of the result.
    static PlanarOut MiddlePasses(const VectorFftPlan& plan, int first, int end, PlanarOut x, PlanarOut y) {
        for (int i = first; i < end; ++i) {
            PlanarPass(plan.passes[i], plan.m, PlanarIn{x.re, x.im}, y);
            std::swap(x, y);
        }
        return x;
    }

    static void Forward(const VectorFftPlan& plan, float* data, float* work) {
        const int m = plan.m;
        const PlanarOut w{work, work + m};
        const PlanarOut d{data, data + m};
        NarrowPass(plan.passes[0], m, InterleavedIn{data}, w);
        const PlanarOut result = MiddlePasses(plan, 1, plan.passCount, w, d);
        if (result.re == data)
            std::memcpy(work, data, static_cast<size_t>(2 * m) * sizeof(float));
        SplitForward(plan, PlanarIn{work, work + m}, data);
    }

    // Inverse by conjugation: conj(FFT(conj(Z))) / m.
    static void Inverse(const VectorFftPlan& plan, float* data, float* work) {
        const int m = plan.m;
        const PlanarOut w{work, work + m};
        const PlanarOut d{data, data + m};
        SplitInverse(plan, data, w);
        const PlanarOut x = MiddlePasses(plan, 0, plan.passCount - 1, w, d);
        const float scale = 1.0f / static_cast<float>(m);
        const ScaledInterleavedOut out{data, Ops::Set(scale), Ops::Set(-scale)};
        const VectorFftPass& last = plan.passes[plan.passCount - 1];
        if (x.re != data) {
            WidePass(last, m, PlanarIn{x.re, x.im}, out);
            return;
        }
        WidePass(last, m, PlanarIn{x.re, x.im}, w);
        for (int i = 0; i < m; i += kLanes)
            out.Store(i, PlanarIn{w.re, w.im}.Load(i));
    }
};

} // namespace
} // namespace aec
