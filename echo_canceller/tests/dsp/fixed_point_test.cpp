/*
 * Pins the scalar fixed-point helpers to exact results at their limits: leading-bit counts,
 * integer square root, base-2 logarithm, rounding shift and float conversion. Where the input
 * range is too wide for a table, fixed-seed random values are checked against a defining
 * inequality or the double-precision logarithm.
 */
#include "dsp/fixed_point.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

using namespace aec;

// The norm is how far a value can be shifted left and still fit. -16384 can go once, to -32768,
// but 16384 cannot, as 32768 is out of range. Zero gives the full 15 or 31.
TEST(FixedPoint, NormCountsFreeLeadingBits) {
    EXPECT_EQ(Norm16(32767), 0);
    EXPECT_EQ(Norm16(16384), 0);
    EXPECT_EQ(Norm16(16383), 1);
    EXPECT_EQ(Norm16(1), 14);
    EXPECT_EQ(Norm16(-32768), 0);
    EXPECT_EQ(Norm16(-16384), 1);
    EXPECT_EQ(Norm16(-1), 15);
    EXPECT_EQ(Norm16(0), 15);
    EXPECT_EQ(Norm32(INT32_MAX), 0);
    EXPECT_EQ(Norm32(INT32_MIN), 0);
    EXPECT_EQ(Norm32(1 << 24), 6);
    EXPECT_EQ(Norm32(1), 30);
    EXPECT_EQ(Norm32(0), 31);
}

TEST(FixedPoint, SqrtIsExactFloor) {
    std::mt19937 rng(7);
    for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 15u, 16u, 65535u, 65536u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        // 64 bits are needed for the check itself: for 0xFFFFFFFF the root is 65535, and 65536
        // squared is 2^32.
        const uint64_t r = Sqrt32(v);
        EXPECT_LE(r * r, v);
        EXPECT_GT((r + 1) * (r + 1), v);
    }
    for (int i = 0; i < 10000; ++i) {
        const uint32_t v = rng();
        const uint64_t r = Sqrt32(v);
        ASSERT_LE(r * r, v);
        ASSERT_GT((r + 1) * (r + 1), v);
    }
}

TEST(FixedPoint, Log2IsCloseEverywhere) {
    std::mt19937_64 rng(3);
    double worst = 0;
    for (int i = 0; i < 20000; ++i) {
        // The random shift spreads the values over all bit lengths; unshifted ones would nearly
        // all lie close to 2^64.
        const uint64_t v = rng() >> (rng() % 64);
        if (v == 0)
            continue;
        worst = std::max(worst, std::fabs(Log2Q16(v) / 65536.0 - std::log2(static_cast<double>(v))));
    }
    EXPECT_LT(worst, 2e-4);
    EXPECT_EQ(Log2Q16(1), 0);
    EXPECT_EQ(Log2Q16(uint64_t{1} << 40), 40 << 16);
}

TEST(FixedPoint, ShiftRoundsAndSaturates) {
    EXPECT_EQ(ShiftRound(5, 1), 3);
    EXPECT_EQ(ShiftRound(-5, 1), -2);
    EXPECT_EQ(ShiftRound(3, -2), 12);
    EXPECT_EQ(ShiftRound(1, 70), 0);
    EXPECT_EQ(ShiftRound(int64_t{1} << 40, -30), INT64_MAX);
    EXPECT_EQ(ShiftRound(-(int64_t{1} << 40), -30), INT64_MIN);
    EXPECT_EQ(ShiftRound(7, -70), INT64_MAX);
    EXPECT_EQ(ShiftRound(0, -70), 0);
}

TEST(FixedPoint, FloatToSat16SaturatesBeforeConverting) {
    EXPECT_EQ(FloatToSat16(1e30f), 32767);
    EXPECT_EQ(FloatToSat16(-1e30f), -32768);
    EXPECT_EQ(FloatToSat16(std::numeric_limits<float>::infinity()), 32767);
    EXPECT_EQ(FloatToSat16(-std::numeric_limits<float>::infinity()), -32768);
    EXPECT_EQ(FloatToSat16(std::numeric_limits<float>::quiet_NaN()), 0);
    // Halves go away from zero here, so -2.5 gives -3, unlike in ShiftRound.
    EXPECT_EQ(FloatToSat16(2.5f), 3);
    EXPECT_EQ(FloatToSat16(-2.5f), -3);
    EXPECT_EQ(FloatToSat16(0.4f), 0);
}

} // namespace
