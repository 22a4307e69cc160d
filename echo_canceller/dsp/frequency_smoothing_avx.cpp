#include "dsp/frequency_smoothing.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
namespace aec {

void TruncatedQuotientsAvx(const double* num, const double* den, int count, int32_t* out) {
    constexpr int kLanes = 4;
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const __m256d q = _mm256_div_pd(_mm256_loadu_pd(num + i), _mm256_loadu_pd(den + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvttpd_epi32(q));
    }
    TruncatedQuotientsScalar(num + i, den + i, count - i, out + i);
}

} // namespace aec

#endif
