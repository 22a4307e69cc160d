#include "dsp/spectrum.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/double_ops_avx.h"
#include "dsp/spectrum_simd.h"

#include <cstring>
#include <immintrin.h>

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
namespace aec {
namespace {

// Four values per vector: two bins' pairs against their gains.
struct SpectrumAvxOps : AvxOps {
    static constexpr int kBins = 2;
    static V LoadGains(const int16_t* g) {
        int32_t pair = 0;
        std::memcpy(&pair, g, sizeof pair);
        const __m128i x = _mm_cvtsi32_si128(pair);
        return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_unpacklo_epi16(x, x)));
    }
    static V Abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static double LargestLane(V a) {
        const __m128d m = _mm_max_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
        return _mm_cvtsd_f64(_mm_max_pd(m, _mm_unpackhi_pd(m, m)));
    }
};

} // namespace

GainedPeak GainedPeakAvx(const int16_t* spectrum, const int16_t* gains, int16_t compGain, int bins) {
    return VectorGains<SpectrumAvxOps>::Peak(spectrum, gains, compGain, bins);
}

int StoreGainedAvx(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift, int bins) {
    return VectorGains<SpectrumAvxOps>::Store(spectrum, gains, compGain, shift, bins);
}

} // namespace aec

#endif
