#include "stages/comfort_noise.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cmath>
#include <immintrin.h>

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
//
// Two bins at a time, each bin's four generator states in the lanes of one integer vector. A generator
// value times a gain has at most 47 bits, so doubles hold the products exactly, and so do their floors
// after a power-of-two scaling and the sum of the two parts: the values are the scalar form's.
// Scratch holds per pair of bins the doubles re(k), re(k + 1), im(k), im(k + 1).
namespace aec {
namespace {

constexpr int kPairSteps = 8; // generator steps of two bins
constexpr NoiseJump kPairJump = NoiseJumpOf(kPairSteps);

__m128i States(uint32_t& seed) {
    alignas(16) uint32_t s[4];
    for (uint32_t& x : s) {
        NextNoiseValue(seed);
        x = seed;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s));
}

__m128i Advance(__m128i states) {
    return _mm_add_epi32(_mm_mullo_epi32(states, _mm_set1_epi32(static_cast<int32_t>(kPairJump.multiplier))),
                         _mm_set1_epi32(static_cast<int32_t>(kPairJump.increment)));
}

// The four parts of one bin (white and shaped, real then imaginary), each floored after its shift.
__m256d Parts(__m128i states, __m256d white, int32_t shaped, __m256d scale) {
    const __m256d values = _mm256_cvtepi32_pd(_mm_srai_epi32(states, 16));
    const __m256d gains = _mm256_blend_pd(white, _mm256_set1_pd(static_cast<double>(shaped)), 0b1010);
    return _mm256_floor_pd(_mm256_mul_pd(_mm256_mul_pd(values, gains), scale));
}

} // namespace

int64_t NoiseValuesAvx(const NoiseMix& mix, const int32_t* shaped, int bins, uint32_t& seed, void* scratch) {
    auto* out = static_cast<double*>(scratch);
    const __m256d white = _mm256_set1_pd(static_cast<double>(mix.whiteGain));
    const double w = std::ldexp(1.0, -mix.whiteShift);
    const double s = std::ldexp(1.0, -mix.shapedShift);
    const __m256d scale = _mm256_set_pd(s, w, s, w);
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m128i first = States(seed);
    __m128i second = States(seed);
    __m128i last = second;
    __m256d peak = _mm256_setzero_pd();
    for (int k = 0; k + 1 < bins; k += 2) {
        const __m256d sums =
            _mm256_hadd_pd(Parts(first, white, shaped[k], scale), Parts(second, white, shaped[k + 1], scale));
        _mm256_storeu_pd(out + 2 * k, sums);
        peak = _mm256_max_pd(peak, _mm256_andnot_pd(sign, sums));
        last = second;
        first = Advance(first);
        second = Advance(second);
    }
    seed = static_cast<uint32_t>(_mm_extract_epi32(last, 3));
    const __m128d half = _mm_max_pd(_mm256_castpd256_pd128(peak), _mm256_extractf128_pd(peak, 1));
    return static_cast<int64_t>(_mm_cvtsd_f64(_mm_max_pd(half, _mm_unpackhi_pd(half, half))));
}

void StoreNoiseAvx(const void* scratch, int bins, int shift, int16_t* spectrum) {
    const auto* in = static_cast<const double*>(scratch);
    const __m256d scale = _mm256_set1_pd(std::ldexp(1.0, -shift));
    // Rounding half up is the floor of the value plus one half; for shift 0 the values stay as they are.
    const __m256d half = _mm256_set1_pd(0.5);
    for (int k = 0; k + 1 < bins; k += 2) {
        const __m256d v =
            _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(in + 2 * k), scale), half));
        // re(k), re(k + 1), im(k), im(k + 1) to re(k), im(k), re(k + 1), im(k + 1).
        const __m128i whole = _mm_shuffle_epi32(_mm256_cvttpd_epi32(v), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(spectrum + 2 * k), _mm_packs_epi32(whole, whole));
    }
}

} // namespace aec

#endif
