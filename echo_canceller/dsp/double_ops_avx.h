#pragma once

// The AVX operations on doubles of the exact per-bin vector bodies: loads and stores of 16-bit,
// 32-bit and byte-flag lanes, arithmetic, comparisons and selection. Included only by the x86 vector
// units compiled for AVX; internal linkage.

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace aec {
namespace {

struct AvxOps {
    using V = __m256d;
    static constexpr int kLanes = 4;
    static V LoadInt16(const int16_t* p) {
        return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static V LoadInt32(const int32_t* p) {
        return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static V FlagsSet(const uint8_t* p) {
        int32_t four = 0;
        std::memcpy(&four, p, sizeof four);
        const V flags = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
        return _mm256_cmp_pd(flags, _mm256_setzero_pd(), _CMP_NEQ_OQ);
    }
    static V Select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
    static V Less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static V Set(double x) { return _mm256_set1_pd(x); }
    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V Min(V a, V b) { return _mm256_min_pd(a, b); }
    static V Max(V a, V b) { return _mm256_max_pd(a, b); }
    static V Floor(V a) { return _mm256_floor_pd(a); }
    static void StoreInt16(int16_t* p, V a) {
        const __m128i whole = _mm256_cvttpd_epi32(a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(whole, whole));
    }
    static void StoreInt32(int32_t* p, V a) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvttpd_epi32(a));
    }
};

} // namespace
} // namespace aec
