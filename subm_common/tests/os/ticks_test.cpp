/*
 * Checks a nanosecond tick counter and its conversions to and from milliseconds and seconds. The
 * conversions accept a frequency, so most cases use fixed numbers that do not depend on the
 * running machine, and the forms without one must agree with the counter's own frequency. The last
 * test brackets the two clocks between a pair of counter readings.
 */
#include "os/ticks.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr uint64_t kNs = 1000000000;
constexpr uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();

TEST(Ticks, CounterIsNanosecondsAndMonotonic) {
    EXPECT_EQ(os::GetTickFrequency(), kNs);
    const uint64_t first = os::GetTicks();
    const uint64_t second = os::GetTicks();
    EXPECT_NE(first, 0u);
    EXPECT_GE(second, first);
}

TEST(Ticks, ConvertsAtGivenFrequency) {
    EXPECT_EQ(os::MsToTicks(1500, kNs), 1500000000u);
    EXPECT_EQ(os::MsToTicks(1, 3579545), 3579u); // truncated
    EXPECT_EQ(os::SecToTicks(3, kNs), 3 * kNs);
    // One tick short of 3000 ms, so rounding to nearest would give 3000 and fail.
    EXPECT_EQ(os::TicksToMs(2999999999, kNs), 2999u);
    EXPECT_EQ(os::TicksToMs(3579545, 3579545), 1000u);
}

TEST(Ticks, FrequencyZeroGivesZero) {
    EXPECT_EQ(os::TicksToMs(123456789, 0), 0u);
    EXPECT_EQ(os::MsToTicks(1000, 0), 0u);
    EXPECT_EQ(os::SecToTicks(1000, 0), 0u);
}

TEST(Ticks, LargeCountsDoNotOverflow) {
    // 500 years of uptime in nanoseconds: ticks × 1000 needs more than 64 bits.
    const uint64_t ticks = 500ull * 365 * 86400 * kNs;
    EXPECT_EQ(os::TicksToMs(ticks, kNs), ticks / 1000000);
    EXPECT_EQ(os::TicksToMs(kMaxU64, kNs), kMaxU64 / 1000000);
    // This is the largest millisecond count whose ticks still fit in 64 bits, so the result must
    // be exact and not clamped.
    EXPECT_EQ(os::MsToTicks(kMaxU64 / 1000000, kNs), kMaxU64 / 1000000 * 1000000);
}

TEST(Ticks, ResultsBeyond64BitsClamp) {
    EXPECT_EQ(os::MsToTicks(kMaxU64, kNs), kMaxU64);
    EXPECT_EQ(os::SecToTicks(kMaxU64, kNs), kMaxU64);
}

TEST(Ticks, DefaultFrequencyFormsMatch) {
    EXPECT_EQ(os::MsToTicks(250), os::MsToTicks(250, os::GetTickFrequency()));
    EXPECT_EQ(os::SecToTicks(2), os::SecToTicks(2, os::GetTickFrequency()));
    EXPECT_EQ(os::TicksToMs(123456789012), os::TicksToMs(123456789012, os::GetTickFrequency()));
}

TEST(Ticks, ClocksFollowTheCounter) {
    const uint64_t before = os::GetTicks();
    const int64_t us = os::NowMicroseconds();
    const int64_t ms = os::NowMilliseconds();
    const uint64_t after = os::GetTicks();
    // Truncating the earlier reading in the same unit keeps the bound valid even when the readings
    // fall within one microsecond.
    EXPECT_GE(us, static_cast<int64_t>(before / 1000));
    EXPECT_LE(us, static_cast<int64_t>(after / 1000));
    EXPECT_GE(ms, static_cast<int64_t>(before / 1000000));
    EXPECT_LE(ms, static_cast<int64_t>(after / 1000000));
}

} // namespace
