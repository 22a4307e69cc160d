/*
 * Supplies four-lane SSE2 operations to the shared conversion template and exposes the two
 * resulting kernels, with leftover values done by the scalar forms.
 */
#include "dsp/block_scaling.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/block_scaling_simd.h"

#include <immintrin.h>

namespace aec {
namespace {

struct Sse2Ops {
    using V = __m128;
    static constexpr int kLanes = 4;
    static V Load(const float* p) { return _mm_loadu_ps(p); }
    // Reads exactly four window values (8 bytes), so it stays inside the array on the last whole
    // vector. Each is doubled into a 32-bit lane and shifted down arithmetically to keep its sign.
    static V LoadWindow(const int16_t* p) {
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16));
    }
    static V Set(float x) { return _mm_set1_ps(x); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Min(V a, V b) { return _mm_min_ps(a, b); }
    static V Max(V a, V b) { return _mm_max_ps(a, b); }
    static V Ordered(V a) { return _mm_cmpord_ps(a, a); }
    static V And(V a, V b) { return _mm_and_ps(a, b); }
    static V Or(V a, V b) { return _mm_or_ps(a, b); }
    // Expects x already clamped and moved by half away from zero: 32767.5 truncates to 32767. Only
    // the low four results are stored; the zeros packed above them are dropped.
    static void StoreTruncated16(int16_t* p, V x) {
        const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(x), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
    }
};

} // namespace

void ScaleTo16Sse2(const float* values, int count, float factor, float scale, int16_t* out) {
    VectorScaleTo16<Sse2Ops>::Scale(values, count, factor, scale, out);
}

void WindowTo16Sse2(const float* values, const int16_t* window, int count, float scale, int16_t* out) {
    VectorScaleTo16<Sse2Ops>::Window(values, window, count, scale, out);
}

} // namespace aec

#endif
