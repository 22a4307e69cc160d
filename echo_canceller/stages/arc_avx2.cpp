#include "stages/arc.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/log_domain_avx2.h"

// This unit is compiled for AVX2; it is run only when the processor has it. Every step is the scalar
// form's in 32-bit lanes: the products of a gain difference and a rate stay below 2^25.
namespace aec {
namespace {

constexpr int kLanes = 8;

// s + ShiftRound((g - s) * rate, 15), saturated to 16 bits.
__m256i Smooth(__m256i s, __m256i g, __m256i rate) {
    const __m256i product = _mm256_mullo_epi32(_mm256_sub_epi32(g, s), rate);
    const __m256i halves =
        _mm256_add_epi32(_mm256_srai_epi32(product, kArcRateShift - 1), _mm256_set1_epi32(1));
    const __m256i moved = _mm256_add_epi32(s, _mm256_srai_epi32(halves, 1));
    return _mm256_min_epi32(_mm256_max_epi32(moved, _mm256_set1_epi32(INT16_MIN)),
                            _mm256_set1_epi32(INT16_MAX));
}

// The Q12 gain of a raised magnitude: unity below 1.0, else the magnitude / 8 saturated.
__m256i RaisedToGain(__m256i raised) {
    const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(kArcRaisedUnity), raised);
    const __m256i scaled = _mm256_min_epi32(_mm256_srai_epi32(raised, 3), _mm256_set1_epi32(INT16_MAX));
    return _mm256_blendv_epi8(scaled, _mm256_set1_epi32(kArcUnity), below);
}

} // namespace

int ArcGainsAvx2(const ArcPlanes& planes, const int16_t* filterGains, int bins, ArcStep step,
                 const LogTables& tables) {
    const Avx2LogTables log(tables);
    const __m256i rate = _mm256_set1_epi32(step.rate);
    const __m256i raise = _mm256_set1_epi32(step.raise);
    const __m256i offset = _mm256_set1_epi32(kArcGainOffset);
    int k = 0;
    for (; k + kLanes <= bins; k += kLanes) {
        const __m256i smoothed = Smooth(LoadInt16x8(planes.smoothed + k), LoadInt16x8(filterGains + k), rate);
        StoreSat16x8(planes.smoothed + k, smoothed);
        // A smoothed gain plus the offset lies below the table's end.
        const __m256i level =
            _mm256_add_epi32(log.MagToLogInTable(_mm256_add_epi32(smoothed, offset)), raise);
        StoreSat16x8(planes.gain + k, RaisedToGain(log.LogToMag(level)));
    }
    return k;
}

} // namespace aec

#endif
