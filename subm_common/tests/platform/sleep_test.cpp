/*
 * Checks that sleeps last at least as long as asked, and that zero or negative times return
 * quickly. Lower bounds are exact because a sleep may overrun but must not end early.
 */
#include "platform/sleep.h"

#include "platform/tick_counter.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

uint64_t ElapsedUs(uint64_t since) {
    return (os::GetTicks() - since) / 1000;
}

TEST(Sleep, WaitsAtLeastTheGivenMilliseconds) {
    const uint64_t start = os::GetTicks();
    EXPECT_TRUE(os::Sleep(15));
    EXPECT_GE(ElapsedUs(start), 15000u);
}

// Far above a yield, far below any real sleep.
constexpr uint64_t kYieldBoundUs = 100000;

TEST(Sleep, ZeroAndNegativeOnlyYield) {
    for (int ms : {0, -5}) {
        const uint64_t start = os::GetTicks();
        EXPECT_TRUE(os::Sleep(ms)) << ms;
        EXPECT_LT(ElapsedUs(start), kYieldBoundUs) << ms;
    }
}

TEST(SleepMicroseconds, WaitsAtLeastTheGivenMicroseconds) {
    // The last value exceeds one second: losing the whole seconds would leave a wait of 20
    // microseconds and fail.
    for (uint64_t us : {uint64_t{250}, uint64_t{1500}, uint64_t{1000000 + 20}}) {
        const uint64_t start = os::GetTicks();
        os::SleepMicroseconds(us);
        EXPECT_GE(ElapsedUs(start), us) << us;
    }
}

TEST(SleepMicroseconds, ZeroOnlyYields) {
    const uint64_t start = os::GetTicks();
    os::SleepMicroseconds(0);
    EXPECT_LT(ElapsedUs(start), kYieldBoundUs);
}

} // namespace
