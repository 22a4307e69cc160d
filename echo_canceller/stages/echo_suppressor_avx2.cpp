#include "stages/echo_suppressor.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/log_domain_avx2.h"

// This unit is compiled for AVX2; it is run only when the processor has it. A factor (below 2^16) times
// a 32-bit estimate has at most 47 bits, so doubles hold the product, its floor after the Q12 shift and
// the difference from the work exactly; a gain times factor 3 stays below 2^31.
namespace aec {
namespace {

constexpr int kLanes = 8;
constexpr int kHalfLanes = 4;
constexpr int kGainShift = 15;
constexpr double kFactorFraction = 1.0 / static_cast<double>(1 << kEchoFactorShift);

// max(0, work - floor(factor x echo / 2^12)) saturated, on four bins.
__m128i RemoveHalf(__m128i factor, const int32_t* echo, const int32_t* work) {
    const __m256d f = _mm256_cvtepi32_pd(factor);
    const __m256d e = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(echo)));
    const __m256d w = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(work)));
    const __m256d removed =
        _mm256_floor_pd(_mm256_mul_pd(_mm256_mul_pd(f, e), _mm256_set1_pd(kFactorFraction)));
    const __m256d left = _mm256_max_pd(_mm256_sub_pd(w, removed), _mm256_setzero_pd());
    return _mm256_cvttpd_epi32(_mm256_min_pd(left, _mm256_set1_pd(INT32_MAX)));
}

} // namespace

int EchoGainLevelsAvx2(const int16_t* filterGains, int bins, const LogTables& tables, int32_t* levels) {
    const Avx2LogTables log(tables);
    const __m256i floor = _mm256_set1_epi32(kEchoGainLogFloor);
    int k = 0;
    for (; k + kLanes <= bins; k += kLanes) {
        // A 16-bit gain lies below the table's end.
        const __m256i level = log.MagToLogInTable(LoadInt16x8(filterGains + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + k), _mm256_max_epi32(level, floor));
    }
    return k;
}

int RemoveEchoAvx2(const EchoRow& row, const int32_t* smoothed, const int32_t* echo, int bins,
                   const LogTables& tables, int32_t* work) {
    const Avx2LogTables log(tables);
    const __m256i factor1 = _mm256_set1_epi32(row.factor1);
    const __m256i factor3 = _mm256_set1_epi32(row.factor3);
    int k = 0;
    for (; k + kLanes <= bins; k += kLanes) {
        const __m256i level = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(smoothed + k));
        const __m256i gain = _mm256_min_epi32(log.LogToMag(level), _mm256_set1_epi32(INT16_MAX));
        const __m256i factor =
            _mm256_add_epi32(factor1, _mm256_srai_epi32(_mm256_mullo_epi32(factor3, gain), kGainShift));
        const __m128i lo = RemoveHalf(_mm256_castsi256_si128(factor), echo + k, work + k);
        const __m128i hi =
            RemoveHalf(_mm256_extracti128_si256(factor, 1), echo + k + kHalfLanes, work + k + kHalfLanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(work + k), _mm256_set_m128i(hi, lo));
    }
    return k;
}

} // namespace aec

#endif
