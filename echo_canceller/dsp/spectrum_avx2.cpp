#include "dsp/spectrum.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// This unit is compiled for AVX2; it is run only when the processor has it. The 64-bit lanes wrap as the
// scalar sum does, so their total is the scalar sum modulo 2^64 either way.
namespace aec {
namespace {

constexpr int kLanes = 8;
constexpr int kHalfShift = 32;

} // namespace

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
