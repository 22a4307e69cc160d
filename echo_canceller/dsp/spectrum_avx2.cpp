#include "dsp/spectrum.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// This unit is compiled for AVX2; it is run only when the processor has it. The 64-bit lanes wrap as the
// scalar sum does, so their total is the scalar sum modulo 2^64 either way.
namespace aec {
namespace {

constexpr int kLanes = 8;
constexpr int kHalfShift = 32;
constexpr double kTwoTo32 = 4294967296.0;

// floor(sqrt(re^2 + im^2)) of four bins from their sums of squares as unsigned 32-bit lanes (at most 2^31).
__m128i RootsOfHalf(__m128i squares) {
    const __m256d signedSum = _mm256_cvtepi32_pd(squares);
    const __m256d wrapped = _mm256_cvtepi32_pd(_mm_srai_epi32(squares, 31)); // -1 where 2^31 wrapped
    const __m256d sum = _mm256_sub_pd(signedSum, _mm256_mul_pd(wrapped, _mm256_set1_pd(kTwoTo32)));
    return _mm256_cvttpd_epi32(_mm256_sqrt_pd(sum));
}

} // namespace

int ShiftedMagnitudesAvx2(const int16_t* spectrum, int shift, int bins, int32_t* magnitude) {
    const __m128i count = _mm_cvtsi32_si128(shift > 0 ? shift : -shift);
    const __m256i half = _mm256_set1_epi32(shift > 0 ? 1 << (shift - 1) : 0);
    const __m256i limit = _mm256_set1_epi32(shift > 0 ? INT32_MAX : INT32_MAX >> -shift);
    int k = 0;
    for (; k + kLanes <= bins; k += kLanes) {
        const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spectrum + 2 * k));
        const __m256i squares = _mm256_madd_epi16(pairs, pairs);
        const __m256i roots = _mm256_set_m128i(RootsOfHalf(_mm256_extracti128_si256(squares, 1)),
                                               RootsOfHalf(_mm256_castsi256_si128(squares)));
        __m256i m;
        if (shift > 0) {
            m = _mm256_sra_epi32(_mm256_add_epi32(roots, half), count);
        } else {
            const __m256i over = _mm256_cmpgt_epi32(roots, limit);
            m = _mm256_blendv_epi8(_mm256_sll_epi32(roots, count), _mm256_set1_epi32(INT32_MAX), over);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(magnitude + k), m);
    }
    return k;
}

int PlainSquaresAvx2(const int32_t* magnitude, int bins, PlainSquares& sums) {
    __m256i energy = _mm256_setzero_si256();
    __m256i bits = _mm256_setzero_si256();
    int k = 0;
    for (; k + kLanes <= bins; k += kLanes) {
        // |INT32_MIN| is 2^31 as an unsigned lane, as the scalar form takes it.
        const __m256i m =
            _mm256_abs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(magnitude + k)));
        bits = _mm256_or_si256(bits, m);
        const __m256i odd = _mm256_srli_epi64(m, kHalfShift);
        energy =
            _mm256_add_epi64(energy, _mm256_add_epi64(_mm256_mul_epu32(m, m), _mm256_mul_epu32(odd, odd)));
    }
    alignas(32) uint64_t lanes[4];
    alignas(32) uint32_t bitLanes[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), energy);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bitLanes), bits);
    for (const uint64_t e : lanes)
        sums.energy += e;
    for (const uint32_t b : bitLanes)
        sums.bits |= b;
    return k;
}

} // namespace aec

#endif
