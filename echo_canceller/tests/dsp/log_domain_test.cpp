#include "dsp/log_domain.h"

#include "dsp/log_levels.h"
#include "stages/kernel_family.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using namespace aec;

TEST(LogDomain, FullScaleIsZeroAndADoublingIs602) {
    EXPECT_EQ(MagToLog(32768), 0);
    EXPECT_EQ(MagToLog(65536), 602);
    EXPECT_EQ(MagToLog(16384), -602);
    EXPECT_EQ(MagToLog(0), kLogFloor);
    EXPECT_EQ(MagToLog(-5), kLogFloor);
    EXPECT_EQ(LogToMag(0), 32768);
    EXPECT_EQ(LogToMag(kLogMax), INT32_MAX);
    EXPECT_EQ(LogToMag(20000), INT32_MAX);
    EXPECT_EQ(LogToMag(kLogMin - 1), 0);
    EXPECT_EQ(LogToMag(kLogMin), 1);
}

TEST(LogDomain, ConversionsFollowTwentyLog10) {
    for (int64_t step = 2; step < 2000000000; step = step * 3 + 1) {
        const int32_t x = static_cast<int32_t>(step);
        EXPECT_NEAR(MagToLog(x), 2000.0 * std::log10(x / 32768.0), 1.0) << x;
        const double back = LogToMag(MagToLog(x));
        EXPECT_NEAR(back, x, 0.0013 * x + 0.5) << x;
    }
    EXPECT_EQ(LogRatio(1000, 1000), 0);
    EXPECT_EQ(LogRatio(1, 2), -602);
}

// The tables behind both conversions hold the computed values over their whole range.
TEST(LogDomain, TablesHoldTheComputedValues) {
    for (int32_t x = 1; x < log_detail::kMagTableSize + 16; ++x)
        ASSERT_EQ(MagToLog(x), log_detail::ComputeMagToLog(x)) << x;
    for (int32_t level = kLogMin; level < kLogMax; ++level)
        ASSERT_EQ(LogToMag(level), log_detail::ComputeLogToMag(level)) << level;
}

// The AVX2 levels against the scalar ones: whole-range values, values about the table's end and the
// usual magnitudes, over a count that is not a multiple of eight, with the extremes at the start.
TEST(MagnitudeLevelsAvx2, GiveTheScalarFormsLevels) {
    if (!BestHasAvx2())
        GTEST_SKIP() << "the processor lacks AVX2";
    constexpr int kOddCount = 1021;
    std::mt19937 rng(59);
    std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> nearEnd(log_detail::kMagTableSize - 64,
                                                   log_detail::kMagTableSize + 64);
    std::uniform_int_distribution<int32_t> usual(0, 40000);
    const int32_t extremes[] = {
        INT32_MAX,    INT32_MIN, 0, -1, 1, log_detail::kMagTableSize - 1, log_detail::kMagTableSize,
        INT32_MAX - 1};
    for (int round = 0; round < 12; ++round) {
        std::vector<int32_t> x(kOddCount);
        for (int32_t& v : x)
            v = round % 3 == 0 ? any32(rng) : round % 3 == 1 ? nearEnd(rng) : usual(rng);
        if (round % 4 == 0)
            std::copy(std::begin(extremes), std::end(extremes), x.begin());
        // The table's end alone among usual values in a vector of its own.
        std::fill_n(x.begin() + 8, 8, 1000);
        x[8 + static_cast<size_t>(round % 8)] = log_detail::kMagTableSize;
        // A vector without one value in the table.
        std::fill_n(x.begin() + 16, 8, -round);
        std::vector<int32_t> expected(kOddCount), levels(kOddCount);
        MagnitudeLevels(false, x.data(), kOddCount, expected.data());
        MagnitudeLevels(true, x.data(), kOddCount, levels.data());
        ASSERT_EQ(levels, expected) << "round " << round;
    }
}

} // namespace
