/*
 * Supplies eight-lane AVX operations to the VectorFft template, which runs both transforms on
 * them. Most AVX float shuffles stay within a 128-bit half, so the operations that reorder lanes
 * combine such a shuffle with a move of whole halves. All of them keep to AVX instructions, so
 * AVX2 is not needed.
 */
#include "dsp/real_fft_plan.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/real_fft_simd.h"

#include <immintrin.h>

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
namespace aec {
namespace {

struct AvxOps {
    using V = __m256;
    static constexpr int kLanes = 8;
    static V Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, V x) { _mm256_storeu_ps(p, x); }
    static V Set(float x) { return _mm256_set1_ps(x); }
    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V Reverse(V x) {
        // Swapping halves turns lanes 0..7 into 4 5 6 7 0 1 2 3; reversing within each half then
        // gives 7 down to 0.
        const V swapped = _mm256_permute2f128_ps(x, x, 1);
        return _mm256_permute_ps(swapped, _MM_SHUFFLE(0, 1, 2, 3));
    }
    static void LoadDeinterleaved(const float* p, V& re, V& im) {
        const V a = _mm256_loadu_ps(p);
        const V b = _mm256_loadu_ps(p + kLanes);
        // Regrouped, low holds complex values 0, 1, 4, 5 and high 2, 3, 6, 7, so the shuffles
        // leave re and im in order 0 to 7.
        const V low = _mm256_permute2f128_ps(a, b, 0x20);
        const V high = _mm256_permute2f128_ps(a, b, 0x31);
        re = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void StoreInterleaved(float* p, V re, V im) {
        // The unpacks give pairs 0, 1, 4, 5 and 2, 3, 6, 7; joining the lower halves, then the
        // upper, restores the order.
        const V low = _mm256_unpacklo_ps(re, im);
        const V high = _mm256_unpackhi_ps(re, im);
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(p + kLanes, _mm256_permute2f128_ps(low, high, 0x31));
    }
    // Stride 1: a 4 x 4 transpose in each half, the halves in order of p. Stride 4: each half holds one p.
    static void Scatter4(float* y, int s, V b0, V b1, V b2, V b3) {
        // Any stride other than 4 falls through to the transpose, which is right only for stride
        // 1. Both paths write 32 floats.
        if (s == 4) {
            const V b[4] = {b0, b1, b2, b3};
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_ps(y + 4 * k, _mm256_castps256_ps128(b[k]));
                _mm_storeu_ps(y + 16 + 4 * k, _mm256_extractf128_ps(b[k], 1));
            }
            return;
        }
        const V t0 = _mm256_unpacklo_ps(b0, b1);
        const V t1 = _mm256_unpackhi_ps(b0, b1);
        const V t2 = _mm256_unpacklo_ps(b2, b3);
        const V t3 = _mm256_unpackhi_ps(b2, b3);
        const V r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const V r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const V r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const V r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        // r0 to r3 hold the four outputs of p = 0 to 3 in their lower halves and of p = 4 to 7 in
        // their upper.
        _mm256_storeu_ps(y, _mm256_permute2f128_ps(r0, r1, 0x20));
        _mm256_storeu_ps(y + 8, _mm256_permute2f128_ps(r2, r3, 0x20));
        _mm256_storeu_ps(y + 16, _mm256_permute2f128_ps(r0, r1, 0x31));
        _mm256_storeu_ps(y + 24, _mm256_permute2f128_ps(r2, r3, 0x31));
    }
};

} // namespace

// The plan sets the size: data needs 2 * plan.m + 2 floats and work 2 * plan.m.
void RealFftForwardAvx(const VectorFftPlan& plan, float* data, float* work) {
    VectorFft<AvxOps>::Forward(plan, data, work);
}

void RealFftInverseAvx(const VectorFftPlan& plan, float* data, float* work) {
    VectorFft<AvxOps>::Inverse(plan, data, work);
}

} // namespace aec

#endif
