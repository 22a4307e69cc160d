#include "stages/comfort_noise.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cmath>
#include <cstring>
#include <immintrin.h>

// One bin at a time, its four generator states in the lanes of one integer vector. A generator value
// times a gain has at most 47 bits, so doubles hold the products exactly, and so do their floors after a
// power-of-two scaling and the sum of the two parts: the values are the scalar form's. Scratch holds the
// doubles re(k), im(k) of each bin.
namespace aec {
namespace {

constexpr NoiseJump kBinJump = NoiseJumpOf(4);

__m128i States(uint32_t& seed) {
    alignas(16) uint32_t s[4];
    for (uint32_t& x : s) {
        NextNoiseValue(seed);
        x = seed;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s));
}

// The low 32 bits of the lanes' products, from the two 64-bit products of the even and the odd lanes.
__m128i MulLow32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

__m128i Advance(__m128i states) {
    return _mm_add_epi32(MulLow32(states, _mm_set1_epi32(static_cast<int32_t>(kBinJump.multiplier))),
                         _mm_set1_epi32(static_cast<int32_t>(kBinJump.increment)));
}

// Integers below 2^51 in magnitude: rounded by adding and taking away 1.5 x 2^52, then one less where
// that went up.
__m128d Floor(__m128d a) {
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128d r = _mm_sub_pd(_mm_add_pd(a, magic), magic);
    return _mm_sub_pd(r, _mm_and_pd(_mm_cmpgt_pd(r, a), _mm_set1_pd(1.0)));
}

} // namespace

int64_t NoiseValuesSse2(const NoiseMix& mix, const int32_t* shaped, int bins, uint32_t& seed, void* scratch) {
    auto* out = static_cast<double*>(scratch);
    const __m128d scale = _mm_set_pd(std::ldexp(1.0, -mix.shapedShift), std::ldexp(1.0, -mix.whiteShift));
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128i states = States(seed);
    __m128i last = states;
    __m128d peak = _mm_setzero_pd();
    for (int k = 0; k < bins; ++k) {
        const __m128i values = _mm_srai_epi32(states, 16);
        const __m128d gains = _mm_set_pd(static_cast<double>(shaped[k]), static_cast<double>(mix.whiteGain));
        // (white, shaped) of the real part and of the imaginary part.
        const __m128d re = Floor(_mm_mul_pd(_mm_mul_pd(_mm_cvtepi32_pd(values), gains), scale));
        const __m128d im = Floor(_mm_mul_pd(
            _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(values, _MM_SHUFFLE(3, 2, 3, 2))), gains), scale));
        const __m128d sums = _mm_add_pd(_mm_unpacklo_pd(re, im), _mm_unpackhi_pd(re, im));
        _mm_storeu_pd(out + 2 * k, sums);
        peak = _mm_max_pd(peak, _mm_andnot_pd(sign, sums));
        last = states;
        states = Advance(states);
    }
    seed = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(last, _MM_SHUFFLE(3, 3, 3, 3))));
    return static_cast<int64_t>(_mm_cvtsd_f64(_mm_max_pd(peak, _mm_unpackhi_pd(peak, peak))));
}

void StoreNoiseSse2(const void* scratch, int bins, int shift, int16_t* spectrum) {
    const auto* in = static_cast<const double*>(scratch);
    const __m128d scale = _mm_set1_pd(std::ldexp(1.0, -shift));
    // Rounding half up is the floor of the value plus one half; for shift 0 the values stay as they are.
    const __m128d half = _mm_set1_pd(0.5);
    for (int k = 0; k < bins; ++k) {
        const __m128d v = Floor(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(in + 2 * k), scale), half));
        const __m128i whole = _mm_cvttpd_epi32(v);
        const int32_t pair = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
        std::memcpy(spectrum + 2 * k, &pair, sizeof pair);
    }
}

} // namespace aec

#endif
