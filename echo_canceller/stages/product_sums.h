#pragma once

#include <cstdint>

// The exact sums of work x mic and mic x mic over the bins that the NLP gain compares, negative values
// counting as 0.
namespace aec {

struct ProductSums {
    unsigned __int128 cross = 0;
    unsigned __int128 power = 0;
};

// The plain call runs the AVX2 form where the processor has it; both forms give the same sums.
ProductSums SumProducts(const int32_t* work, const int32_t* mic, int bins);
ProductSums SumProducts(bool avx2, const int32_t* work, const int32_t* mic, int bins);

// The sums over bins from .. to - 1 added to sums, and an AVX2 form that sums whole vectors of bins from
// bin 0 and returns how many it did (x86 only; run it only where the processor has AVX2).
void SumProductsScalar(const int32_t* work, const int32_t* mic, int from, int to, ProductSums& sums);
int SumProductsAvx2(const int32_t* work, const int32_t* mic, int bins, ProductSums& sums);

} // namespace aec
