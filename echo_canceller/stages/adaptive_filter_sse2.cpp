/*
 * Supplies four-lane SSE2 operations to the shared vector filter and exposes the result as one
 * kernel. The shared body holds the algorithm; the code here fixes only the lane count, alignment
 * needs and conversions.
 */
#include "stages/adaptive_filter_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "stages/adaptive_filter_simd.h"

#include <immintrin.h>

namespace aec {
namespace {

struct Sse2Ops {
    using V = __m128;
    static constexpr int kLanes = 4;
    // Faults unless p is 16-byte aligned; the same holds for Store and FromInt.
    static V Load(const float* p) { return _mm_load_ps(p); }
    static void Store(float* p, V x) { _mm_store_ps(p, x); }
    static V Set(float x) { return _mm_set1_ps(x); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Div(V a, V b) { return _mm_div_ps(a, b); }
    static V Min(V a, V b) { return _mm_min_ps(a, b); }
    static V Max(V a, V b) { return _mm_max_ps(a, b); }
    static V Less(V a, V b) { return _mm_cmplt_ps(a, b); }
    static V GreaterEqual(V a, V b) { return _mm_cmpge_ps(a, b); }
    // Works bitwise, so every mask lane must be all ones or all zeros, as the comparisons produce.
    static V Select(V mask, V a, V b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    static V FromInt(const int32_t* p) {
        return _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static bool Any(V mask) { return _mm_movemask_ps(mask) != 0; }
    // Lane i becomes bit i: lanes 0 and 2 set give bits 5 and bytes 1, 0, 1, 0.
    static void StoreFlags(uint8_t* p, V mask) {
        const int bits = _mm_movemask_ps(mask);
        for (int i = 0; i < kLanes; ++i)
            p[i] = static_cast<uint8_t>((bits >> i) & 1);
    }
    // Truncates like the scalar cast, then writes just the low four gains.
    static void StoreGains(int16_t* p, V x) {
        const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(x), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
    }
};

} // namespace

// Works in whole blocks: 65 bins take 17 blocks and touch 68, so the arrays need room up to the
// next multiple of four.
void FilterKernelSse2(const FilterView& view, const int32_t* refMag, const int32_t* micMag, int bins,
                      uint8_t* active, int16_t* gains) {
    VectorFilter<Sse2Ops>::Run(view, refMag, micMag, bins, active, gains);
}

} // namespace aec

#endif
