/*
 * Tests one-shot callback timers against real time, with callbacks running on a timer thread.
 * Callbacks append ids to a FireLog while the test thread blocks in WaitCount, and the order of
 * the ids is then compared. Gates hold a callback open so that a race happens the same way on each
 * run. Timers are created after the log and gates they use, so that they are gone before those are
 * destroyed.
 */
#include "timer/simple_timer.h"

#include "support/gate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records the order in which timers fire and lets a test wait for a count.
class FireLog {
public:
    // Notifies under the lock: a waiter may destroy the log as soon as it can see the id.
    void Add(int id) {
        std::lock_guard lock(_m);
        _ids.push_back(id);
        _cv.notify_all();
    }
    bool WaitCount(size_t n, std::chrono::milliseconds deadline = 20s) {
        std::unique_lock lock(_m);
        // The predicate is tested before sleeping, so ids logged earlier count. It returns false
        // if the deadline passes first.
        return _cv.wait_for(lock, deadline, [&] { return _ids.size() >= n; });
    }
    std::vector<int> Ids() {
        std::lock_guard lock(_m);
        return _ids;
    }

private:
    std::mutex _m;
    std::condition_variable _cv;
    std::vector<int> _ids;
};

using test::Gate;

TEST(SimpleTimer, EqualDeadlinesFireInArmingOrder) {
    FireLog log;
    std::vector<std::unique_ptr<cmn::SimpleTimerCb>> timers;
    for (int i = 0; i < 5; ++i)
        timers.push_back(std::make_unique<cmn::SimpleTimerCb>([&log, i] { log.Add(i); }));
    // Hold the timer thread so that all five share one deadline pass.
    Gate gate;
    cmn::SimpleTimerCb blocker([&] { gate.Wait(); });
    // Due before the others, so its callback occupies the timer thread while they are armed.
    blocker.Start(0);
    for (auto& t : timers)
        t->Start(20);
    gate.Open();
    ASSERT_TRUE(log.WaitCount(5));
    EXPECT_EQ(log.Ids(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(SimpleTimer, ReArmingMovesTimerAndFiresOnce) {
    FireLog log;
    cmn::SimpleTimerCb a([&] { log.Add(1); });
    cmn::SimpleTimerCb b([&] { log.Add(2); });
    a.Start(10);
    b.Start(30);
    // Replaces the 10 ms deadline. Had the old one stayed queued, 1 would be logged ahead of 2.
    a.Start(150);
    ASSERT_TRUE(log.WaitCount(2));
    EXPECT_EQ(log.Ids(), (std::vector<int>{2, 1}));
}

TEST(SimpleTimer, NeverBeforeDeadline) {
    FireLog log;
    Clock::time_point fired;
    cmn::SimpleTimerCb t([&] {
        // Written before log.Add, whose mutex makes the value visible to the test thread once
        // WaitCount returns.
        fired = Clock::now();
        log.Add(0);
    });
    // Read before Start, so the measured span cannot come out shorter than the timer's own delay.
    const auto armed = Clock::now();
    t.Start(50);
    ASSERT_TRUE(log.WaitCount(1));
    EXPECT_GE(fired - armed, 50ms);
}

TEST(SimpleTimer, StopOnIdleTimerDoesNothingAndStopPreventsFiring) {
    FireLog log;
    cmn::SimpleTimerCb never([&] { log.Add(9); });
    never.Stop();
    never.Start(30);
    never.Stop();
    // Due well after the stopped timer would have been, so a log holding only 1 shows that 9 was
    // not merely late.
    cmn::SimpleTimerCb marker([&] { log.Add(1); });
    marker.Start(100);
    ASSERT_TRUE(log.WaitCount(1));
    EXPECT_EQ(log.Ids(), std::vector<int>{1});
}

TEST(SimpleTimer, DestroyedWhileQueuedNeverFires) {
    FireLog log;
    {
        cmn::SimpleTimerCb doomed([&] { log.Add(9); });
        doomed.Start(20);
    }
    cmn::SimpleTimerCb marker([&] { log.Add(1); });
    marker.Start(100);
    ASSERT_TRUE(log.WaitCount(1));
    EXPECT_EQ(log.Ids(), std::vector<int>{1});
}

TEST(SimpleTimer, ReArmedFromCallbackFiresRepeatedly) {
    FireLog log;
    std::atomic<int> count{0};
    // The callback needs the timer's address before the timer exists; the pointer is set before
    // Start, so it is valid when the callback runs.
    cmn::SimpleTimerCb* self = nullptr;
    cmn::SimpleTimerCb t([&] {
        // Logs the count before raising it: 0 and 1 each re-arm the timer, then 2 raises the count
        // to 3 and the chain ends.
        log.Add(count);
        if (++count < 3)
            self->Start(20);
    });
    self = &t;
    t.Start(0);
    ASSERT_TRUE(log.WaitCount(3));
    EXPECT_EQ(log.Ids(), (std::vector<int>{0, 1, 2}));
}

// A timer armed while another callback runs must not wait for the thread's previous long wait.
TEST(SimpleTimer, ArmedDuringCallbackIsNotDelayedByStaleWait) {
    FireLog log;
    Clock::time_point armedAt;
    Clock::time_point firedAt;
    cmn::SimpleTimerCb late([&] {
        firedAt = Clock::now();
        log.Add(2);
    });
    cmn::SimpleTimerCb first([&] {
        armedAt = Clock::now();
        late.Start(0);
        log.Add(1);
    });
    first.Start(0);
    ASSERT_TRUE(log.WaitCount(2));
    // The queue was empty after the first pass, which sets a 1000 ms wait.
    EXPECT_LT(firedAt - armedAt, 900ms);
}

TEST(SimpleTimer, TimerDestroyedAfterBeingTakenIsSkipped) {
    FireLog log;
    Gate gate, inside;
    auto victim = std::make_unique<cmn::SimpleTimerCb>([&] { log.Add(9); });
    cmn::SimpleTimerCb holder([&] {
        inside.Open();
        gate.Wait();
        log.Add(1);
    });
    holder.Start(10);
    victim->Start(10); // same pass, behind the holder
    inside.Wait();
    victim.reset(); // taken for firing, not yet called: must never be called
    gate.Open();
    // Its 2 directly after the holder's 1 shows that the victim was passed over.
    cmn::SimpleTimerCb marker([&] { log.Add(2); });
    marker.Start(50);
    ASSERT_TRUE(log.WaitCount(2));
    EXPECT_EQ(log.Ids(), (std::vector<int>{1, 2}));
}

TEST(SimpleTimer, DestructionWaitsForFiringInProgress) {
    Gate inside, release;
    std::atomic<bool> finished{false};
    auto t = std::make_unique<cmn::SimpleTimerCb>([&] {
        inside.Open();
        release.Wait();
        finished = true;
    });
    t->Start(0);
    inside.Wait();
    std::atomic<bool> finishedBeforeDestroyed{false};
    std::thread destroyer([&] {
        // The callback sets finished as its last step, so a destructor returning during the
        // callback would let false be read here.
        t.reset();
        finishedBeforeDestroyed = finished.load();
    });
    release.Open();
    destroyer.join();
    EXPECT_TRUE(finishedBeforeDestroyed.load());
}

// Globals keep the callback free of captures. Deleting the timer destroys its stored callable, and
// captured references would be gone by the time the log is used.
cmn::SimpleTimerCb* g_self = nullptr;
FireLog* g_selfLog = nullptr;

TEST(SimpleTimer, DestroyedFromOwnCallbackDoesNotWaitForItself) {
    FireLog log;
    g_selfLog = &log;
    g_self = new cmn::SimpleTimerCb([] {
        // The destructor runs on the timer thread, inside the firing it would normally wait for;
        // waiting here would deadlock.
        delete g_self;
        g_selfLog->Add(1);
    });
    g_self->Start(0);
    ASSERT_TRUE(log.WaitCount(1));
}

} // namespace
