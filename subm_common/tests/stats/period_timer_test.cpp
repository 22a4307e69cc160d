/*
 * Drives a period timer with a hand-set clock in seconds and checks when it reports a new period.
 * The first call just records the current period.
 */
#include "stats/period_timer.h"

#include <gtest/gtest.h>

namespace {

TEST(PeriodTimer, FirstCheckOnlyStartsCounting) {
    int64_t now = 1'700'000'000;
    PeriodTimer t(1, [&] { return now; });
    EXPECT_FALSE(t.IsNewPeriod());
    EXPECT_FALSE(t.IsNewPeriod());
    now += 60;
    EXPECT_TRUE(t.IsNewPeriod());
    EXPECT_FALSE(t.IsNewPeriod());
}

TEST(PeriodTimer, ZeroMinutesActsAsOne) {
    int64_t now = 600 * 60;
    PeriodTimer t(0, [&] { return now; });
    EXPECT_FALSE(t.IsNewPeriod());
    now += 60;
    EXPECT_TRUE(t.IsNewPeriod());
}

TEST(PeriodTimer, LongerPeriodRoundsDown) {
    int64_t now = 600 * 60; // minute 600, a multiple of 5
    PeriodTimer t(5, [&] { return now; });
    EXPECT_FALSE(t.IsNewPeriod());
    // Minute 604 and 59 seconds still rounds down to 600; one more second reaches 605 and opens
    // the next period.
    now += 4 * 60 + 59;
    EXPECT_FALSE(t.IsNewPeriod());
    now += 1;
    EXPECT_TRUE(t.IsNewPeriod());
}

} // namespace
