/*
 * Supplies eight-lane AVX operations to the shared conversion template and exposes the two
 * resulting kernels. The template does the whole vectors and hands the remainder to the scalar
 * forms.
 */
#include "dsp/block_scaling.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/block_scaling_simd.h"

#include <immintrin.h>

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
namespace aec {
namespace {

struct AvxOps {
    using V = __m256;
    static constexpr int kLanes = 8;
    static V Load(const float* p) { return _mm256_loadu_ps(p); }
    // Sign-extends in two 128-bit halves, as AVX has no 256-bit integer shifts. Pairing a value
    // with itself puts it in the upper half of a 32-bit lane, and the shift brings it down: -3
    // becomes 0xFFFDFFFD, then -3.
    static V LoadWindow(const int16_t* p) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(w, w), 16);
        return _mm256_cvtepi32_ps(_mm256_set_m128i(high, low));
    }
    static V Set(float x) { return _mm256_set1_ps(x); }
    static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Min(V a, V b) { return _mm256_min_ps(a, b); }
    // Returns b when a is NaN, so the clamp turns NaN into -32768; the mask from Ordered then
    // makes it 0.
    static V Max(V a, V b) { return _mm256_max_ps(a, b); }
    static V Ordered(V a) { return _mm256_cmp_ps(a, a, _CMP_ORD_Q); }
    static V And(V a, V b) { return _mm256_and_ps(a, b); }
    static V Or(V a, V b) { return _mm256_or_ps(a, b); }
    // The low half is packed first, which keeps the values in order.
    static void StoreTruncated16(int16_t* p, V x) {
        const __m256i whole = _mm256_cvttps_epi32(x);
        const __m128i packed =
            _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extractf128_si256(whole, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
    }
};

} // namespace

void ScaleTo16Avx(const float* values, int count, float factor, float scale, int16_t* out) {
    VectorScaleTo16<AvxOps>::Scale(values, count, factor, scale, out);
}

void WindowTo16Avx(const float* values, const int16_t* window, int count, float scale, int16_t* out) {
    VectorScaleTo16<AvxOps>::Window(values, window, count, scale, out);
}

} // namespace aec

#endif
