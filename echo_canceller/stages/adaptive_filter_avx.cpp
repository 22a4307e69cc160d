/*
 * Runs the shared vector filter on eight bins at a time by supplying it with AVX operations.
 */
#include "stages/adaptive_filter_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "stages/adaptive_filter_simd.h"

#include <immintrin.h>

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
namespace aec {
namespace {

struct AvxOps {
    using V = __m256;
    static constexpr int kLanes = 8;
    // An aligned load, which faults unless p is on a 32-byte boundary; Store has the same
    // requirement.
    static V Load(const float* p) { return _mm256_load_ps(p); }
    static void Store(float* p, V x) { _mm256_store_ps(p, x); }
    static V Set(float x) { return _mm256_set1_ps(x); }
    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V Div(V a, V b) { return _mm256_div_ps(a, b); }
    static V Min(V a, V b) { return _mm256_min_ps(a, b); }
    static V Max(V a, V b) { return _mm256_max_ps(a, b); }
    // Ordered comparison: a NaN in either operand makes the lane false.
    static V Less(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static V GreaterEqual(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    // Bitwise: the compiler splits a blend on a comparison's mask into one branch per lane.
    static V Select(V mask, V a, V b) {
        // Works only on masks whose lanes are all ones or all zeros, as the comparisons give.
        return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
    }
    static V FromInt(const int32_t* p) {
        // The magnitude arrays must be 32-byte aligned too.
        return _mm256_cvtepi32_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static bool Any(V mask) { return _mm256_movemask_ps(mask) != 0; }
    static void StoreFlags(uint8_t* p, V mask) {
        // Collects the lanes' sign bits, lane 0 in bit 0.
        const int bits = _mm256_movemask_ps(mask);
        for (int i = 0; i < kLanes; ++i)
            p[i] = static_cast<uint8_t>((bits >> i) & 1);
    }
    // Truncates towards zero, then narrows with saturation, so 1.9 becomes 1 and 40000 becomes
    // 32767. The halves are packed separately because AVX has no 256-bit integer pack; p may be
    // unaligned.
    static void StoreGains(int16_t* p, V x) {
        const __m256i whole = _mm256_cvttps_epi32(x);
        const __m128i packed =
            _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extractf128_si256(whole, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
    }
};

} // namespace

void FilterKernelAvx(const FilterView& view, const int32_t* refMag, const int32_t* micMag, int bins,
                     uint8_t* active, int16_t* gains) {
    VectorFilter<AvxOps>::Run(view, refMag, micMag, bins, active, gains);
}

} // namespace aec

#endif
