/*
 * Binds the shared per-bin gain loops to SSE2 through two-lane double operations; one vector is
 * one bin, so no remainder of bins is left over.
 */
#include "dsp/spectrum.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/double_ops_sse2.h"
#include "dsp/spectrum_simd.h"

#include <cstring>
#include <immintrin.h>

namespace aec {
namespace {

// Two values per vector: one bin's pair against its gain.
struct SpectrumSse2Ops : Sse2Ops {
    static constexpr int kBins = 1;
    static V LoadGains(const int16_t* g) { return _mm_set1_pd(static_cast<double>(*g)); }
    // Only the sign bit is set in -0.0, so andnot clears the sign and keeps the rest.
    static V Abs(V a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
    static double LargestLane(V a) { return _mm_cvtsd_f64(_mm_max_pd(a, _mm_unpackhi_pd(a, a))); }
};

} // namespace

GainedPeak GainedPeakSse2(const int16_t* spectrum, const int16_t* gains, int16_t compGain, int bins) {
    return VectorGains<SpectrumSse2Ops>::Peak(spectrum, gains, compGain, bins);
}

int StoreGainedSse2(int16_t* spectrum, const int16_t* gains, int16_t compGain, int shift, int bins) {
    return VectorGains<SpectrumSse2Ops>::Store(spectrum, gains, compGain, shift, bins);
}

} // namespace aec

#endif
