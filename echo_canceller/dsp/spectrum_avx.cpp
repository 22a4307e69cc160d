#include "dsp/spectrum.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/spectrum_simd.h"

#include <cstring>
#include <immintrin.h>

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
namespace aec {
namespace {

struct AvxOps {
    using V = __m256d;
    static constexpr int kBins = 2;
    static V LoadValues(const int16_t* p) {
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(x));
    }
    static V LoadGains(const int16_t* g) {
        int32_t pair = 0;
        std::memcpy(&pair, g, sizeof pair);
        const __m128i x = _mm_cvtsi32_si128(pair);
        return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_unpacklo_epi16(x, x)));
    }
    static V Set(double x) { return _mm256_set1_pd(x); }
    static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Max(V a, V b) { return _mm256_max_pd(a, b); }
    static V Abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static V Floor(V a) { return _mm256_floor_pd(a); }
    static double LargestLane(V a) {
        const __m128d m = _mm_max_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
        return _mm_cvtsd_f64(_mm_max_pd(m, _mm_unpackhi_pd(m, m)));
    }
    static void Store16(int16_t* p, V a) {
        const __m128i whole = _mm256_cvttpd_epi32(a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(whole, whole));
    }
};

} // namespace

GainedPeak GainedPeakAvx(const int16_t* spectrum, const int16_t* gains, int16_t compGain, int bins) {
    return VectorGains<AvxOps>::Peak(spectrum, gains, compGain, bins);
}

int StoreGainedAvx(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift, int bins) {
    return VectorGains<AvxOps>::Store(spectrum, gains, compGain, shift, bins);
}

} // namespace aec

#endif
