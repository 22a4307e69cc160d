/*
 * Divides doubles two at a time and truncates toward zero, so -7 / 2 gives -3; an odd last value
 * goes through the scalar form, which truncates the same way.
 */
#include "dsp/frequency_smoothing.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace aec {

void TruncatedQuotientsSse2(const double* num, const double* den, int count, int32_t* out) {
    constexpr int kLanes = 2;
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const __m128d q = _mm_div_pd(_mm_loadu_pd(num + i), _mm_loadu_pd(den + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_cvttpd_epi32(q));
    }
    TruncatedQuotientsScalar(num + i, den + i, count - i, out + i);
}

} // namespace aec

#endif
