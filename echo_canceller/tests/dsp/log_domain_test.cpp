#include "dsp/log_domain.h"

#include <cmath>
#include <gtest/gtest.h>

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

} // namespace
