#include "stages/echo_model.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/log_domain_avx2.h"

// This unit is compiled for AVX2; it is run only when the processor has it. The 64-bit steps of the
// scalar form run on doubles, which hold them exactly: a difference of two 32-bit values times the rate
// has at most 42 bits, the rate over 2^15 is a power-of-two fraction, so the product and its floor are
// the scalar form's shifted product; sums and twice a mean stay far below 2^53.
namespace aec {
namespace {

constexpr int kLanes = 8;
constexpr int kHalfLanes = 4;
constexpr double kRateFraction =
    static_cast<double>(kEchoMeanRate) / static_cast<double>(1 << kEchoMeanShift);

struct Half {
    __m128i mean;
    __m128i transient; // before its conversion to a level
};

__m256d Clamp32(__m256d v) {
    return _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(INT32_MIN)), _mm256_set1_pd(INT32_MAX));
}

// The moved means and the saturated transients of four bins.
Half MoveHalf(const int32_t* ref, const int32_t* mean) {
    const __m256d r = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ref)));
    const __m256d m = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mean)));
    const __m256d rate = _mm256_set1_pd(kRateFraction);
    const __m256d step = _mm256_floor_pd(_mm256_mul_pd(_mm256_sub_pd(r, m), rate));
    const __m256d moved = Clamp32(_mm256_add_pd(m, step));
    const __m256d transient = _mm256_sub_pd(r, _mm256_add_pd(moved, moved));
    return {_mm256_cvttpd_epi32(moved),
            _mm256_cvttpd_epi32(Clamp32(_mm256_max_pd(transient, _mm256_setzero_pd())))};
}

// Fall() of the scalar form on eight lanes.
__m256i Fall(__m256i level, __m256i step, __m256i transient) {
    return _mm256_max_epi32(_mm256_max_epi32(_mm256_sub_epi32(level, step), transient),
                            _mm256_set1_epi32(kLogFloor));
}

} // namespace

int EchoModelAvx2(const EchoModelPlanes& planes, const int32_t* ref, int bins, EchoDecay decay,
                  const LogTables& tables, int32_t* estimate) {
    const Avx2LogTables log(tables);
    const __m256i fast = _mm256_set1_epi32(decay.fast);
    const __m256i slow = _mm256_set1_epi32(decay.slow);
    const __m256i gap = _mm256_set1_epi32(kEchoHoldGap);
    int k = 0;
    for (; k + kLanes <= bins; k += kLanes) {
        const Half lo = MoveHalf(ref + k, planes.mean + k);
        const Half hi = MoveHalf(ref + k + kHalfLanes, planes.mean + k + kHalfLanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes.mean + k), _mm256_set_m128i(hi.mean, lo.mean));
        const __m256i transient = log.MagToLogAny(_mm256_set_m128i(hi.transient, lo.transient));
        const __m256i old1 = LoadInt16x8(planes.level1 + k);
        const __m256i level2 = Fall(LoadInt16x8(planes.level2 + k), fast, transient);
        const __m256i near = _mm256_cmpgt_epi32(gap, _mm256_sub_epi32(old1, level2));
        const __m256i level1 = Fall(old1, _mm256_blendv_epi8(fast, slow, near), transient);
        StoreSat16x8(planes.level1 + k, level1);
        StoreSat16x8(planes.level2 + k, level2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(estimate + k), log.LogToMag(level1));
    }
    return k;
}

} // namespace aec

#endif
