/*
 * Exercises an auto-reset event: Wait takes its timeout in seconds, WaitMilliseconds in
 * milliseconds. True means that a signal was consumed, false that the time ran out.
 */
#include "sync/event_waiter.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

TEST(EventWaiter, SignalBeforeWaitIsConsumedOnce) {
    EventWaiter w;
    w.Signal();
    w.Signal(); // signals do not accumulate
    EXPECT_TRUE(w.Wait(10));
    const auto start = Clock::now();
    // The second signal merged into the first, so nothing is pending and this wait runs its full
    // second; the bound of 990 ms leaves 10 ms of slack.
    EXPECT_FALSE(w.Wait(1));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(990));
}

TEST(EventWaiter, MillisecondWaitEndsAfterItsTimeoutOrAtTheSignal) {
    EventWaiter w;
    const auto start = Clock::now();
    EXPECT_FALSE(w.WaitMilliseconds(30));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    w.Signal();
    EXPECT_TRUE(w.WaitMilliseconds(60000));
    EXPECT_FALSE(w.WaitMilliseconds(0));
    EXPECT_FALSE(w.WaitMilliseconds(-5));
    std::thread t([&] { w.Signal(); });
    // Adding INT64_MAX ms to the present time would overflow, so the timeout has to be capped for
    // the wait to last until the signal.
    EXPECT_TRUE(w.WaitMilliseconds(INT64_MAX));
    t.join();
}

TEST(EventWaiter, ZeroOrNegativeDoesNotWait) {
    EventWaiter w;
    const auto start = Clock::now();
    EXPECT_FALSE(w.Wait(0));
    EXPECT_FALSE(w.Wait(-5));
    EXPECT_FALSE(w.Wait(INT64_MIN));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    w.Signal();
    // A pending signal is taken even when no waiting is allowed.
    EXPECT_TRUE(w.Wait(0));
}

TEST(EventWaiter, SignalFromOtherThreadEndsWait) {
    EventWaiter w;
    std::thread t([&] { w.Signal(); });
    EXPECT_TRUE(w.Wait(60));
    t.join();
}

TEST(EventWaiter, HugeTimeoutSaturates) {
    EventWaiter w;
    std::thread t([&] { w.Signal(); });
    EXPECT_TRUE(w.Wait(INT64_MAX));
    t.join();
}

} // namespace
