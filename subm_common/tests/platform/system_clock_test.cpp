/*
 * Checks the system time and the broken-down calendar time against the C library. Since two clock
 * readings never coincide, each test allows for the gap between them, by a tolerance or by
 * retrying.
 */
#include "platform/system_clock.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

time_t RealtimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

TEST(SystemClock, TimeCountsFrom1601In100Ns) {
    const uint64_t t = os::GetSystemTime100Ns();
    const uint64_t unixSeconds = static_cast<uint64_t>(time(nullptr));
    // There are 10,000,000 units of 100 ns in a second and 11,644,473,600 seconds from 1601 to
    // 1970.
    const uint64_t seconds = t / 10000000 - 11644473600ull;
    // The larger value comes first because an unsigned difference would wrap below zero.
    EXPECT_LE(unixSeconds > seconds ? unixSeconds - seconds : seconds - unixSeconds, 2u);
}

TEST(SystemClock, CalendarMatchesBrokenDownTime) {
    // Retried until both readings fall within one second.
    for (int attempt = 0; attempt < 100; ++attempt) {
        cmn::DateTime utc;
        const time_t before = RealtimeSeconds();
        ASSERT_TRUE(os::GetCalendarNow(false, utc));
        if (RealtimeSeconds() != before)
            continue;
        tm parts{};
        gmtime_r(&before, &parts);
        // The C library counts years from 1900 and months from 0.
        EXPECT_EQ(utc.year, parts.tm_year + 1900);
        EXPECT_EQ(utc.month, parts.tm_mon + 1);
        EXPECT_EQ(utc.day, parts.tm_mday);
        EXPECT_EQ(utc.dayOfWeek, parts.tm_wday);
        EXPECT_EQ(utc.hour, parts.tm_hour);
        EXPECT_EQ(utc.minute, parts.tm_min);
        EXPECT_EQ(utc.second, parts.tm_sec);
        EXPECT_LT(utc.milliseconds, 1000);
        return;
    }
    FAIL() << "no two readings within one second";
}

TEST(SystemClock, LocalTimeFollowsTimeZone) {
    // Each test runs in its own process, so the zone set here reaches no other test.
    ASSERT_EQ(setenv("TZ", "UTC-5", 1), 0); // five hours east of UTC
    tzset();
    cmn::DateTime utc, local;
    ASSERT_TRUE(os::GetCalendarNow(false, utc));
    ASSERT_TRUE(os::GetCalendarNow(true, local));
    // Counting minutes through the day number keeps the difference right across midnight: 22:00
    // against 03:00 the next day is 1440 + 180 - 1320 = 300.
    const int utcMinutes = static_cast<int>(utc.DayNumber()) * 1440 + utc.hour * 60 + utc.minute;
    const int localMinutes = static_cast<int>(local.DayNumber()) * 1440 + local.hour * 60 + local.minute;
    // The minute may turn between the two readings, hence the tolerance of 1.
    EXPECT_NEAR(localMinutes - utcMinutes, 300, 1);
}

} // namespace
