/*
 * Sums work x mic and mic squared over the bins, with the AVX2 form taking the leading bins where
 * allowed and the scalar loop adding the rest to the same sums.
 */
#include "stages/product_sums.h"

#include "stages/kernel_family.h"

#include <algorithm>

namespace aec {

ProductSums SumProducts(const int32_t* work, const int32_t* mic, int bins) {
    return SumProducts(BestHasAvx2(), work, mic, bins);
}

ProductSums SumProducts(bool avx2, const int32_t* work, const int32_t* mic, int bins) {
    ProductSums sums;
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
        done = SumProductsAvx2(work, mic, bins, sums);
#else
    (void)avx2;
#endif
    SumProductsScalar(work, mic, done, bins, sums);
    return sums;
}

void SumProductsScalar(const int32_t* work, const int32_t* mic, int from, int to, ProductSums& sums) {
    for (int k = from; k < to; ++k) {
        // Negative values become 0 before the cast, since -1 would otherwise turn into a huge
        // unsigned number.
        const uint64_t m = static_cast<uint64_t>(std::max(0, mic[k]));
        sums.cross += static_cast<uint64_t>(std::max(0, work[k])) * m;
        sums.power += m * m;
    }
}

} // namespace aec
