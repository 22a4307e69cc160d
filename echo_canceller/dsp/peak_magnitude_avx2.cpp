#include "dsp/peak_magnitude.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// This unit is compiled for AVX2; it is run only when the processor has it. The magnitudes' bit patterns
// order as the values do, so the unsigned maximum of the patterns is the largest magnitude's.
namespace aec {
namespace {

constexpr int kLanes = 8;
constexpr int kUnroll = 4; // independent maxima, so that the loop is not bound by one chain

} // namespace

int PeakBitsAvx2(const float* values, int count, uint32_t* peakBits) {
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
    __m256i peaks[kUnroll];
    for (__m256i& p : peaks)
        p = _mm256_setzero_si256();
    int i = 0;
    for (; i + kUnroll * kLanes <= count; i += kUnroll * kLanes)
        for (int u = 0; u < kUnroll; ++u) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i + u * kLanes));
            peaks[u] = _mm256_max_epu32(peaks[u], _mm256_and_si256(x, magnitude));
        }
    for (; i + kLanes <= count; i += kLanes) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        peaks[0] = _mm256_max_epu32(peaks[0], _mm256_and_si256(x, magnitude));
    }
    __m256i peak =
        _mm256_max_epu32(_mm256_max_epu32(peaks[0], peaks[1]), _mm256_max_epu32(peaks[2], peaks[3]));
    __m128i half = _mm_max_epu32(_mm256_castsi256_si128(peak), _mm256_extracti128_si256(peak, 1));
    half = _mm_max_epu32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    half = _mm_max_epu32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
    *peakBits = static_cast<uint32_t>(_mm_cvtsi128_si32(half));
    return i;
}

} // namespace aec

#endif
