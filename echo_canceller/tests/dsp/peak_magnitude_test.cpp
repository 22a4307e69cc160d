/*
 * Checks that both forms of BlockPeakMagnitude, chosen by the flag, return the very bits that
 * PeakMagnitude returns. Rounds alternate between arbitrary bit patterns and ordinary values with
 * one planted extreme, over lengths from empty to 3074. The scalar block form is checked on any
 * processor, the AVX2 one where it can run.
 */
#include "dsp/peak_magnitude.h"

#include "dsp/fixed_point.h"
#include "stages/kernel_family.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace aec;

// Comparing bits lets a NaN match itself, which == never does, and tells 0 from -0.
uint32_t Bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

// Every bit pattern may come: NaNs, infinities, subnormals and both zeros among the rest.
std::vector<float> AnyFloats(size_t count, std::mt19937& rng) {
    std::vector<float> x(count);
    for (float& v : x)
        v = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    return x;
}

TEST(BlockPeakMagnitude, BothFormsGiveTheScalarPeak) {
    std::mt19937 rng(61);
    std::normal_distribution<float> usual(0.0f, 1000.0f);
    const bool avx2 = BestHasAvx2();
    // The lengths lie at and beside 8 and 32, so that whole blocks, tails and the empty input all
    // occur.
    for (const size_t count : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 100u, 3074u}) {
        for (int round = 0; round < 6; ++round) {
            std::vector<float> x = AnyFloats(count, rng);
            // About one random pattern in 256 is infinite or NaN, some twelve among 3074 values.
            // These rounds clear them so that a finite peak decides.
            if (round == 2 || round == 4)
                for (float& v : x)
                    v = std::isfinite(v) ? v : 0.0f;
            if (round % 2 == 1) {
                for (float& v : x)
                    v = usual(rng);
                // One extreme, each round at another place.
                const float extremes[] = {std::numeric_limits<float>::infinity(), -3.0e38f,
                                          std::numeric_limits<float>::quiet_NaN()};
                // Rounds 1, 3 and 5 take extremes 0, 1 and 2; with 100 values they go to places
                // 37, 11 and 85. An empty input has no place, and % 0 is undefined.
                if (count > 0)
                    x[static_cast<size_t>(round * 37) % count] = extremes[round / 2];
            }
            const uint32_t expected = Bits(PeakMagnitude(x.data(), static_cast<int>(count)));
            EXPECT_EQ(Bits(BlockPeakMagnitude(false, x.data(), static_cast<int>(count))), expected);
            if (avx2) {
                ASSERT_EQ(Bits(BlockPeakMagnitude(true, x.data(), static_cast<int>(count))), expected)
                    << count << " values, round " << round;
            }
        }
    }
    if (!avx2)
        GTEST_SKIP() << "the processor lacks AVX2: only the scalar block form was checked";
}

} // namespace
