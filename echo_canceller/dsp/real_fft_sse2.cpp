/*
 * Runs the shared vector FFT body four floats at a time over a set of SSE2 operations and exposes
 * it as two plain functions; loads and stores are unaligned, so buffers need no 16-byte alignment.
 */
#include "dsp/real_fft_plan.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/real_fft_simd.h"

#include <immintrin.h>

namespace aec {
namespace {

struct Sse2Ops {
    using V = __m128;
    static constexpr int kLanes = 4;
    static V Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, V x) { _mm_storeu_ps(p, x); }
    static V Set(float x) { return _mm_set1_ps(x); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Reverse(V x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3)); }
    static void LoadDeinterleaved(const float* p, V& re, V& im) {
        const V a = _mm_loadu_ps(p);
        const V b = _mm_loadu_ps(p + kLanes);
        re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void StoreInterleaved(float* p, V re, V im) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(p + kLanes, _mm_unpackhi_ps(re, im));
    }
    // Only stride 1 is below the lanes: a 4 x 4 transpose.
    static void Scatter4(float* y, int, V b0, V b1, V b2, V b3) {
        // With s = 1, lane p of bk belongs at y[4 p + k], so each transposed row holds one p: lane
        // 2 of b1 lands at y[9].
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        _mm_storeu_ps(y, b0);
        _mm_storeu_ps(y + 4, b1);
        _mm_storeu_ps(y + 8, b2);
        _mm_storeu_ps(y + 12, b3);
    }
};

} // namespace

// data must hold 2 m + 2 floats, as bin m is written after the 2 m input samples; work needs 2 m.
void RealFftForwardSse2(const VectorFftPlan& plan, float* data, float* work) {
    VectorFft<Sse2Ops>::Forward(plan, data, work);
}

void RealFftInverseSse2(const VectorFftPlan& plan, float* data, float* work) {
    VectorFft<Sse2Ops>::Inverse(plan, data, work);
}

} // namespace aec

#endif
