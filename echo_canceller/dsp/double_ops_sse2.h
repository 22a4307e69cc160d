#pragma once

// The SSE2 operations on doubles of the exact per-bin vector bodies: loads and stores of 16-bit,
// 32-bit and byte-flag lanes, arithmetic, comparisons and selection. Included only by the x86 vector
// units; internal linkage.

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace aec {
namespace {

struct Sse2Ops {
    using V = __m128d;
    static constexpr int kLanes = 2;
    static V LoadInt16(const int16_t* p) {
        int32_t pair = 0;
        std::memcpy(&pair, p, sizeof pair);
        const __m128i x = _mm_cvtsi32_si128(pair);
        return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
    }
    static V LoadInt32(const int32_t* p) {
        return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    static V FlagsSet(const uint8_t* p) {
        uint16_t pair = 0;
        std::memcpy(&pair, p, sizeof pair);
        const __m128i zero = _mm_setzero_si128();
        const __m128i x = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(pair), zero), zero);
        return _mm_cmpneq_pd(_mm_cvtepi32_pd(x), _mm_setzero_pd());
    }
    static V Select(V mask, V a, V b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static V Less(V a, V b) { return _mm_cmplt_pd(a, b); }
    static V Set(double x) { return _mm_set1_pd(x); }
    static V Add(V a, V b) { return _mm_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V Min(V a, V b) { return _mm_min_pd(a, b); }
    static V Max(V a, V b) { return _mm_max_pd(a, b); }
    // Values within 32 bits: truncated, then one less where the truncation went up.
    static V Floor(V a) {
        const V t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(a));
        return _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, a), _mm_set1_pd(1.0)));
    }
    static void StoreInt16(int16_t* p, V a) {
        const __m128i whole = _mm_cvttpd_epi32(a);
        const int32_t pair = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
        std::memcpy(p, &pair, sizeof pair);
    }
    static void StoreInt32(int32_t* p, V a) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_cvttpd_epi32(a));
    }
};

} // namespace
} // namespace aec
