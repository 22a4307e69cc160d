#include "stages/product_sums.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// This unit is compiled for AVX2; it is run only when the processor has it. A product of two values
// below 2^31 has at most 62 bits: each 64-bit lane sums the products' low and high 32-bit halves apart,
// which cannot overflow for fewer than 2^31 bins, and the halves join in 128 bits at the end.
namespace aec {
namespace {

constexpr int kLanes = 8;
constexpr int kHalfShift = 32;

struct HalfSums {
    __m256i low = _mm256_setzero_si256();
    __m256i high = _mm256_setzero_si256();

    void Add(__m256i products) {
        low = _mm256_add_epi64(low, _mm256_and_si256(products, _mm256_set1_epi64x(0xFFFFFFFF)));
        high = _mm256_add_epi64(high, _mm256_srli_epi64(products, kHalfShift));
    }

    unsigned __int128 Total() const {
        alignas(32) uint64_t lows[4];
        alignas(32) uint64_t highs[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lows), low);
        _mm256_store_si256(reinterpret_cast<__m256i*>(highs), high);
        unsigned __int128 total = 0;
        for (int i = 0; i < 4; ++i)
            total += (static_cast<unsigned __int128>(highs[i]) << kHalfShift) + lows[i];
        return total;
    }
};

} // namespace

int SumProductsAvx2(const int32_t* work, const int32_t* mic, int bins, ProductSums& sums) {
    HalfSums cross;
    HalfSums power;
    const __m256i zero = _mm256_setzero_si256();
    int k = 0;
    for (; k + kLanes <= bins; k += kLanes) {
        const __m256i w =
            _mm256_max_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(work + k)), zero);
        const __m256i m =
            _mm256_max_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mic + k)), zero);
        const __m256i wOdd = _mm256_srli_epi64(w, kHalfShift);
        const __m256i mOdd = _mm256_srli_epi64(m, kHalfShift);
        cross.Add(_mm256_mul_epu32(w, m));
        cross.Add(_mm256_mul_epu32(wOdd, mOdd));
        power.Add(_mm256_mul_epu32(m, m));
        power.Add(_mm256_mul_epu32(mOdd, mOdd));
    }
    sums.cross += cross.Total();
    sums.power += power.Total();
    return k;
}

} // namespace aec

#endif
