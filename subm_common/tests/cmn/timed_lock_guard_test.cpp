/*
 * Checks a lock guard that times its use of a named mutex and logs one line when the use reaches a
 * threshold. LockUseReport turns tick counts into that line and is tested by table, without a
 * clock. The guard tests then use real sleeps and read the log through LogCapture. A guard reports
 * as it ends, so each test closes the guard's scope before it looks for the line.
 */
#include "cmn/timed_lock_guard.h"

#include "support/log_capture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <thread>

namespace {

using cmn::LockUse;
using cmn::LockUseReport;
using cmn::NamedMutex;
using cmn::TimedLockGuard;

constexpr uint64_t kMs = 1000000; // ticks of a 1 GHz counter

struct ReportCase {
    const char* name;
    LockUse use;
    const wchar_t* tag;
    const wchar_t* expected;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class LockUseReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(LockUseReportTest, ReportsUsesAtOrAboveTheThreshold) {
    const ReportCase& c = GetParam();
    EXPECT_EQ(LockUseReport(L"TcpSock::_SockMutex", c.tag, c.use, 5), c.expected);
}

// Each use is four tick counts and the ticks per second. In waitAndHold the steps between the
// counts are 1 ms, 6 ms plus 5 ticks, and 4 ticks, which cut to whole milliseconds give Waiting=1,
// Owning=6 and Release=0. justBelow ends one tick short of 5 ms and yields no text. In
// slowCounter, 50 ticks at 10000 per second make 5 ms. A rate of 0 yields no text, as no time can
// be worked out from it.
INSTANTIATE_TEST_SUITE_P(
    Table, LockUseReportTest,
    testing::Values(ReportCase{"held4ms", {0, 0, 4 * kMs, 4 * kMs, 1000000000}, L"Open", L""},
                    ReportCase{"justBelow", {0, 0, 5 * kMs - 2, 5 * kMs - 1, 1000000000}, L"Open", L""},
                    ReportCase{"held5ms",
                               {0, 0, 5 * kMs, 5 * kMs, 1000000000},
                               L"Open",
                               L"LOCK: TcpSock::_SockMutex Open: Total=5 Waiting=0 Owning=5 Release=0"},
                    ReportCase{
                        "waitAndHold",
                        {100, 100 + kMs, 100 + 7 * kMs + 5, 100 + 7 * kMs + 9, 1000000000},
                        L"TrySendAndReceive",
                        L"LOCK: TcpSock::_SockMutex TrySendAndReceive: Total=7 Waiting=1 Owning=6 Release=0"},
                    ReportCase{"emptyTag",
                               {0, 6 * kMs, 6 * kMs, 6 * kMs, 1000000000},
                               L"",
                               L"LOCK: TcpSock::_SockMutex : Total=6 Waiting=6 Owning=0 Release=0"},
                    ReportCase{"slowCounter",
                               {0, 0, 50, 50, 10000},
                               L"Close",
                               L"LOCK: TcpSock::_SockMutex Close: Total=5 Waiting=0 Owning=5 Release=0"},
                    ReportCase{"noCounter", {0, 0, 50, 50, 0}, L"Close", L""}));

TEST(TimedLockGuardTest, SlowUseWritesOneLineWithNameAndTag) {
    test::LogCapture capture;
    NamedMutex lock(L"UdpSock::_SockMutex", true);
    {
        TimedLockGuard guard(lock, 5, L"UDP socket: Send");
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the use being measured
    }
    ASSERT_TRUE(capture.WaitFor(L"LOCK: UdpSock::_SockMutex UDP socket: Send: Total="));
    EXPECT_EQ(capture.Count(L"LOCK: UdpSock::_SockMutex UDP socket: Send: Total="), 1u);
    // Nobody else uses this lock, so the wait rounds down to 0 and the 20 ms fall under owning.
    EXPECT_EQ(capture.Count(L"Waiting=0 "), 1u);
}

TEST(TimedLockGuardTest, ExceptionReleasesTheLockAndStillReports) {
    test::LogCapture capture;
    NamedMutex lock(L"NetManager::ReconfigureMutex");
    try {
        // The guard lives inside the try block, so unwinding ends it before the checks below run.
        TimedLockGuard guard(lock, 5, L"");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
    EXPECT_TRUE(capture.WaitFor(L"LOCK: NetManager::ReconfigureMutex : Total="));
}

TEST(TimedLockGuardTest, WaitingIsMeasuredFromTheRequest) {
    test::LogCapture capture;
    NamedMutex lock(L"SyncManager::InMutex");
    std::atomic<bool> requesting{false};
    // Declared outside the block because it can be joined only after holder has let go; a join
    // inside would wait forever.
    std::thread waiter;
    {
        // The huge threshold keeps this guard's own line out of the log, which the last check
        // relies on.
        TimedLockGuard holder(lock, 1000000, L"holder");
        waiter = std::thread([&] {
            // Set just before the lock is requested, so the main thread begins its 50 ms sleep at
            // about the time the wait begins.
            requesting = true;
            TimedLockGuard guard(lock, 5, L"waiter");
        });
        while (!requesting)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the wait being measured
    }
    waiter.join();
    ASSERT_TRUE(capture.WaitFor(L"LOCK: SyncManager::InMutex waiter: Total="));
    EXPECT_EQ(capture.Count(L"Waiting=0 "), 0u);
    EXPECT_EQ(capture.Count(L"holder"), 0u);
}

// True when this thread could take the lock (it is released again at once).
bool TakeAndRelease(NamedMutex& lock) {
    if (!lock.try_lock())
        return false;
    lock.unlock();
    return true;
}

// A second guard on a recursive lock this thread holds; the analysis knows no recursive locks.
void GuardAgain(NamedMutex& lock) NO_THREAD_SAFETY_ANALYSIS {
    TimedLockGuard inner(lock, L"Close");
}

TEST(TimedLockGuardTest, RecursiveLockIsHeldUntilTheOuterGuardEnds) {
    NamedMutex lock(L"TcpSock::_SockMutex", true);
    std::atomic<bool> taken{false};
    {
        TimedLockGuard outer(lock, L"");
        // The inner guard has come and gone when this returns, giving back one level of the lock
        // and leaving the outer one.
        GuardAgain(lock);
        // The question needs another thread: the owner of a recursive lock could take it again at
        // any time.
        std::thread other([&] { taken = TakeAndRelease(lock); });
        other.join();
        EXPECT_FALSE(taken);
    }
    std::thread other([&] { taken = TakeAndRelease(lock); });
    other.join();
    EXPECT_TRUE(taken);
}

} // namespace
