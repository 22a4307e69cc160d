/*
 * Checks the conversions from float to 16 bits, with and without a window, by running each vector
 * kernel and the scalar function on the same input and asking for identical integers. Inputs
 * supplies the shared data, and the kernel under test is looked up by the family in the test
 * parameter. Since the scalar form is the reference there, a separate test pins its own rounding
 * and saturation to literal values.
 */
#include "dsp/block_scaling.h"

#include "../support/vector_forms.h"
#include "platform/cpu_features.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace aec;
using namespace ectest;

class ScaleTo16Forms : public testing::TestWithParam<VectorForm> {};

// Random values around full scale, then the edges: ties, the limits, infinities and NaN. The count is
// not a multiple of any vector's lanes, so that the tail runs too.
std::vector<float> Inputs() {
    // The fixed seed gives the same values in each run. The range goes past both 16-bit limits, so
    // a share of the values must saturate.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-40000.0f, 40000.0f);
    std::vector<float> v(1021);
    for (float& x : v)
        x = dist(rng);
    const float edges[] = {0.5f,
                           -0.5f,
                           1.5f,
                           -1.5f,
                           2.5f,
                           32767.0f,
                           32767.5f,
                           32768.0f,
                           -32768.0f,
                           -32768.5f,
                           -32769.0f,
                           0.0f,
                           -0.0f,
                           0.49999997f,
                           -0.49999997f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    // The edges land at 1, 4, 7 and so on up to 52. A step of 3 shares no factor with 4 or 8
    // lanes, so they move through the lanes among ordinary values.
    for (size_t i = 0; i < std::size(edges); ++i)
        v[3 * i + 1] = edges[i];
    return v;
}

TEST_P(ScaleTo16Forms, GiveTheScalarFormsValues) {
    const VectorForm c = GetParam();
    // This has to come before the kernel is called, as an instruction the processor lacks would
    // end the whole test program.
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    const std::vector<float> in = Inputs();
    // The first pair leaves the values as they are, so the ties among the edges reach the rounding
    // unchanged.
    for (const auto& [factor, scale] : {std::pair{1.0f, 1.0f}, {2.0f / 3.0f, 0.5f}, {1.5f, 0.25f}}) {
        std::vector<int16_t> expected(in.size()), actual(in.size());
        ScaleTo16Scalar(in.data(), static_cast<int>(in.size()), factor, scale, expected.data());
        GetScaleTo16Kernel(c.family)(in.data(), static_cast<int>(in.size()), factor, scale, actual.data());
        EXPECT_EQ(actual, expected) << "factor " << factor << ", scale " << scale;
    }
}

TEST_P(ScaleTo16Forms, WindowGivesTheScalarFormsValues) {
    const VectorForm c = GetParam();
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    const std::vector<float> in = Inputs();
    std::vector<int16_t> window(in.size());
    // Every seventh value is -32768, the one without a positive counterpart. The others spread
    // over the 16-bit range: i = 1 gives 40503 - 32768 = 7735.
    for (size_t i = 0; i < window.size(); ++i)
        window[i] = static_cast<int16_t>(i % 7 == 0 ? -32768 : static_cast<int>((i * 40503) % 65536) - 32768);
    for (float scale : {1.0f / 32768.0f, 0.5f, 2.0f}) {
        std::vector<int16_t> expected(in.size()), actual(in.size());
        const int count = static_cast<int>(in.size());
        WindowTo16Scalar(in.data(), window.data(), count, scale, expected.data());
        GetWindowTo16Kernel(c.family)(in.data(), window.data(), count, scale, actual.data());
        EXPECT_EQ(actual, expected) << "scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, ScaleTo16Forms, EveryVectorForm(), VectorFormName);

// Ties go away from zero, so -0.5 gives -1, while NaN gives 0.
TEST(ScaleTo16Scalar, RoundsHalfAwayAndSaturates) {
    const float in[] = {0.5f, -0.5f, 1.49f, 40000.0f, -40000.0f, std::numeric_limits<float>::quiet_NaN()};
    int16_t out[std::size(in)];
    ScaleTo16Scalar(in, static_cast<int>(std::size(in)), 1.0f, 1.0f, out);
    const int16_t expected[] = {1, -1, 1, 32767, -32768, 0};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

} // namespace
