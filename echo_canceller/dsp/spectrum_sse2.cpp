#include "dsp/spectrum.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/spectrum_simd.h"

#include <cstring>
#include <immintrin.h>

namespace aec {
namespace {

struct Sse2Ops {
    using V = __m128d;
    static constexpr int kBins = 1;
    static V LoadValues(const int16_t* p) {
        int32_t pair = 0;
        std::memcpy(&pair, p, sizeof pair);
        const __m128i x = _mm_cvtsi32_si128(pair);
        return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
    }
    static V LoadGains(const int16_t* g) { return _mm_set1_pd(static_cast<double>(*g)); }
    static V Set(double x) { return _mm_set1_pd(x); }
    static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V Add(V a, V b) { return _mm_add_pd(a, b); }
    static V Max(V a, V b) { return _mm_max_pd(a, b); }
    static V Abs(V a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
    // Values within 32 bits: truncated, then one less where the truncation went up.
    static V Floor(V a) {
        const V t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(a));
        return _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, a), _mm_set1_pd(1.0)));
    }
    static double LargestLane(V a) { return _mm_cvtsd_f64(_mm_max_pd(a, _mm_unpackhi_pd(a, a))); }
    static void Store16(int16_t* p, V a) {
        const __m128i whole = _mm_cvttpd_epi32(a);
        const int32_t pair = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
        std::memcpy(p, &pair, sizeof pair);
    }
};

} // namespace

GainedPeak GainedPeakSse2(const int16_t* spectrum, const int16_t* gains, int16_t compGain, int bins) {
    return VectorGains<Sse2Ops>::Peak(spectrum, gains, compGain, bins);
}

int StoreGainedSse2(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift, int bins) {
    return VectorGains<Sse2Ops>::Store(spectrum, gains, compGain, shift, bins);
}

} // namespace aec

#endif
