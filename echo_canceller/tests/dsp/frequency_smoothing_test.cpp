/*
 * Checks the moving average across frequency bins for exact integer results. PlainMeans is a slow
 * reference that sums each bin's neighbourhood afresh, and SmoothAcross without a family is
 * compared with it at five widths. The scalar family then serves as the reference for the vector
 * families, on a bin count that leaves a partial vector at the end.
 */
#include "dsp/frequency_smoothing.h"

#include "../support/vector_forms.h"
#include "platform/cpu_features.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace aec;
using namespace ectest;

// The mean of the bins in reach, rounded half away from zero, by 64-bit integer division.
std::vector<int32_t> PlainMeans(const std::vector<int32_t>& in, int width) {
    const int bins = static_cast<int>(in.size());
    std::vector<int32_t> out(in.size());
    for (int k = 0; k < bins; ++k) {
        // Up to 39 values near 2^31 are added, which needs more than 32 bits.
        int64_t sum = 0;
        // The reach is cut at both ends and the divisor shrinks with it: at width 9, bin 0
        // averages bins 0 to 4 and divides by 5.
        const int lo = std::max(0, k - width / 2);
        const int hi = std::min(bins, k + width / 2 + 1);
        for (int j = lo; j < hi; ++j)
            sum += in[static_cast<size_t>(j)];
        const int64_t count = hi - lo;
        // Integer division cuts towards zero, so negative sums are rounded as positive ones and
        // negated: -5 over 2 bins gives -((5 + 1) / 2) = -3.
        out[static_cast<size_t>(k)] =
            static_cast<int32_t>(sum >= 0 ? (sum + count / 2) / count : -((-sum + count / 2) / count));
    }
    return out;
}

class SmoothAcrossWidth : public testing::TestWithParam<int> {};

TEST_P(SmoothAcrossWidth, MatchesIntegerMeansOverTheWholeRange) {
    const int width = GetParam();
    std::mt19937 rng(static_cast<unsigned>(width));
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> small(-50, 50);
    std::vector<int32_t> in(1536);
    // Three stretches: the whole range, then small values, where a wrong rounding shows at once,
    // then alternating limits, whose sums nearly cancel.
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = k < 500 ? any(rng) : k < 1000 ? small(rng) : (k % 2 == 0 ? INT32_MAX : INT32_MIN);
    std::vector<int32_t> out(in.size());
    SmoothAcross(in.data(), static_cast<int>(in.size()), width, out.data());
    const std::vector<int32_t> expected = PlainMeans(in, width);
    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_EQ(out[k], expected[k]) << "bin " << k;
}

INSTANTIATE_TEST_SUITE_P(Widths, SmoothAcrossWidth, testing::Values(1, 3, 9, 19, 39));

class SmoothAcrossForms : public testing::TestWithParam<VectorForm> {};

// Every width on bins that span several runs and end in a partial vector, at the extremes too.
TEST_P(SmoothAcrossForms, GiveTheScalarFormsValues) {
    const VectorForm c = GetParam();
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::vector<int32_t> in(1021);
    // Two minima to each maximum do not cancel: at width 39 the sum is about -13 * 2^31, far
    // outside 32 bits.
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = k < 700 ? any(rng) : (k % 3 == 0 ? INT32_MAX : INT32_MIN);
    for (int width : {1, 3, 9, 19, 39}) {
        std::vector<int32_t> expected(in.size()), actual(in.size());
        // This overload takes the family from the caller, so the two forms can be run side by
        // side.
        SmoothAcross(KernelFamily::Scalar, in.data(), static_cast<int>(in.size()), width, expected.data());
        SmoothAcross(c.family, in.data(), static_cast<int>(in.size()), width, actual.data());
        EXPECT_EQ(actual, expected) << "width " << width;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, SmoothAcrossForms, EveryVectorForm(), VectorFormName);

} // namespace
