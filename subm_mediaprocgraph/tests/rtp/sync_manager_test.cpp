/*
 * Tests the manager that sends ticks to sync targets at a steady rate, each with a sample position
 * that grows by the step. The fixture gives it a SteppedClock, moved on by RunUntil and Stall, in
 * place of the real counter and sleep, while TickRecorder notes when each tick came. Times are in
 * microseconds, with a poll every 250 and a tick every 1000. StartAt48k sets the rate, starts the
 * manager and returns the time of tick 0, from which later times are reckoned.
 */
#include "rtp/sync_manager.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "support/log_capture.h"
#include "support/stepped_clock.h"
#include "support/wait_until.h"

#include <condition_variable>
#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

using namespace Network;
using test::kStartTicks;
using test::SteppedClock;

constexpr uint64_t kPollUs = 250;
constexpr uint64_t kMs = 1000;
constexpr uint32_t kRate = 48000;
// 48 samples at 48000 Hz last 1 ms, which is the time between ticks.
constexpr uint32_t kStep = 48;

// Records the first ticks (the counter, the sleeps so far, the position and the rate) and counts all.
class TickRecorder final : public ISyncTarget {
public:
    struct Tick {
        uint64_t at;
        uint64_t sleeps;
        int64_t position;
        uint32_t rate;
    };
    explicit TickRecorder(SteppedClock& clock) : _clock(clock) {}

    // Called on the manager's thread while the test reads, hence the lock here and in both
    // getters.
    void OnSync(ISyncSource* source, int64_t position, uint32_t rate) override {
        (void)source;
        std::lock_guard lock(_mutex);
        // Beyond kKept only the count goes on, so an index taken from Count() is valid in Ticks()
        // only up to 10000 ticks.
        if (_ticks.size() < kKept)
            _ticks.push_back({_clock.Now(), _clock.Sleeps(), position, rate});
        ++_count;
    }
    std::vector<Tick> Ticks() {
        std::lock_guard lock(_mutex);
        return _ticks;
    }
    size_t Count() {
        std::lock_guard lock(_mutex);
        return _count;
    }

private:
    static constexpr size_t kKept = 10000;
    SteppedClock& _clock;
    std::mutex _mutex;
    std::vector<Tick> _ticks;
    size_t _count = 0;
};

class SyncManagerTest : public testing::Test {
protected:
    // The order matters: recorder refers to clock and manager is given a pointer to recorder.
    // Members are destroyed in reverse, so the manager goes first.
    SteppedClock clock;
    TickRecorder recorder{clock};
    SyncManager manager{L""};

    void SetUp() override {
        // The frequency lines are written at level 4.
        _level = GetEnvironment()->GetLog()->SetLoggingLevel(4);
        // Done before any test calls Start, so that tick 0 already falls on the stepped clock.
        manager.SetClockSourceForTest(clock.Source());
        manager.SetRealtimeForTest(false);
        manager.AddTarget(&recorder);
    }
    void TearDown() override {
        // Release comes before Stop here and in each test that stops a manager running on the
        // stepped clock. Stop may be the second one of a test, which is fine.
        clock.Release();
        EXPECT_TRUE(manager.Stop().IsOk());
        GetEnvironment()->GetLog()->SetLoggingLevel(_level);
    }
    // Starts at rate 48000, step 48; the first poll (after one pause) ticks at the origin.
    uint64_t StartAt48k() {
        // Must come before Start, which fails while the step is 0.
        EXPECT_TRUE(manager.SetSyncFreq(kRate, kStep).IsOk());
        EXPECT_TRUE(manager.Start().IsOk());
        const uint64_t origin = kStartTicks + kPollUs;
        EXPECT_TRUE(clock.RunUntil(origin));
        EXPECT_EQ(recorder.Count(), 1u);
        return origin;
    }

private:
    int32_t _level = 0;
};

TEST_F(SyncManagerTest, TicksOncePerMillisecondWithGrowingPosition) {
    const uint64_t origin = StartAt48k();
    // The three polls after tick 10 show that nothing is sent before the next tick is due.
    ASSERT_TRUE(clock.RunUntil(origin + 10 * kMs + kPollUs * 3));
    const std::vector<TickRecorder::Tick> ticks = recorder.Ticks();
    ASSERT_EQ(ticks.size(), 11u);
    for (size_t n = 0; n < ticks.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ticks[n].at, origin + n * kMs);
        EXPECT_EQ(ticks[n].position, static_cast<int64_t>(n * kStep));
        EXPECT_EQ(ticks[n].rate, kRate);
    }
}

TEST_F(SyncManagerTest, CatchesUpBackToBackAfterAStall) {
    const uint64_t origin = StartAt48k();
    ASSERT_TRUE(clock.RunUntil(origin + 2 * kMs));
    ASSERT_EQ(recorder.Count(), 3u);
    // Moves the clock to origin + 7 ms. The poll at 7.25 ms finds ticks 3 to 7 due, the oldest
    // 4.25 steps late and so within the limit of 20.
    clock.Stall(5 * kMs);
    ASSERT_TRUE(clock.RunUntil(origin + 7 * kMs + kPollUs));
    const std::vector<TickRecorder::Tick> ticks = recorder.Ticks();
    ASSERT_EQ(ticks.size(), 8u);
    // Ticks 3 to 7 come in one pass each, with no pause between them.
    for (size_t n = 3; n < 8; ++n) {
        EXPECT_EQ(ticks[n].sleeps, ticks[3].sleeps) << n;
        EXPECT_EQ(ticks[n].position, static_cast<int64_t>(n * kStep));
    }
    EXPECT_GT(ticks[3].sleeps, ticks[2].sleeps);
}

TEST_F(SyncManagerTest, LongStallStartsAFreshSchedule) {
    test::LogCapture capture;
    const uint64_t origin = StartAt48k();
    ASSERT_TRUE(clock.RunUntil(origin + kMs));
    // Tick 2 was due at origin + 2 ms, but the next poll comes at 26.25 ms. That is 24.25 steps
    // late, over the limit of 20, so the old schedule is given up.
    clock.Stall(25 * kMs);
    const uint64_t resumed = clock.Now() + kPollUs;
    ASSERT_TRUE(clock.RunUntil(resumed));
    std::vector<TickRecorder::Tick> ticks = recorder.Ticks();
    // One tick at once, one more at the next pass on the new schedule; the missed ones are not made up.
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[2].at, resumed);
    EXPECT_EQ(ticks[3].at, resumed);
    EXPECT_EQ(ticks[3].sleeps, ticks[2].sleeps);
    // The position counts ticks sent, not time passed: the fourth tick has 3 * 48 = 144 in spite
    // of the lost 25 ms.
    EXPECT_EQ(ticks[3].position, static_cast<int64_t>(3 * kStep));
    ASSERT_TRUE(clock.RunUntil(resumed + 2 * kMs));
    ticks = recorder.Ticks();
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_EQ(ticks[4].at, resumed + kMs);
    EXPECT_EQ(ticks[5].at, resumed + 2 * kMs);
    capture.Sync();
    EXPECT_EQ(capture.Count(L"SyncManager: Sync FAIL. Internal sync timeout."), 1u);
}

TEST_F(SyncManagerTest, TwentyStepsBehindStillCatchesUp) {
    test::LogCapture capture;
    const uint64_t origin = StartAt48k();
    // At the next poll the due tick is 20 steps behind: not beyond the limit.
    clock.Stall(21 * kMs - kPollUs);
    // The stall ends at origin + 20.75 ms and the poll falls on 21 ms, when tick 1 is exactly 20
    // steps late. Ticks 1 to 21 are all made up, 22 with tick 0.
    ASSERT_TRUE(clock.RunUntil(origin + 21 * kMs));
    EXPECT_EQ(recorder.Count(), 22u);
    capture.Sync();
    EXPECT_EQ(capture.Count(L"Sync FAIL"), 0u);
}

TEST_F(SyncManagerTest, SetSyncFreqWithSameValuesKeepsTheSchedule) {
    test::LogCapture capture;
    const uint64_t origin = StartAt48k();
    ASSERT_TRUE(clock.RunUntil(origin + 2 * kPollUs));
    capture.Sync();
    const size_t lines = capture.Count(L"Set; Sync freq");
    EXPECT_EQ(lines, 1u); // the one of StartAt48k
    EXPECT_TRUE(manager.SetSyncFreq(kRate, kStep).IsOk());
    // A restarted schedule would have ticked at this poll, as it does in the next test. A count
    // still at 1 shows that tick 1 is waiting for origin + 1 ms.
    ASSERT_TRUE(clock.RunUntil(origin + 3 * kPollUs));
    EXPECT_EQ(recorder.Count(), 1u);
    capture.Sync();
    EXPECT_EQ(capture.Count(L"Set; Sync freq"), lines);
}

TEST_F(SyncManagerTest, SetSyncFreqWithNewValuesTicksAtTheNextPoll) {
    test::LogCapture capture;
    const uint64_t origin = StartAt48k();
    ASSERT_TRUE(clock.RunUntil(origin + 2 * kPollUs));
    EXPECT_TRUE(manager.SetSyncFreq(16000, 16).IsOk());
    EXPECT_EQ(manager.GetSyncRate(), 16000u);
    // 16 at 16000 Hz is again 1 ms, so only the restart moves the tick: it comes at 0.75 ms
    // instead of 1 ms.
    const uint64_t restart = origin + 3 * kPollUs;
    ASSERT_TRUE(clock.RunUntil(restart + kMs + kPollUs));
    const std::vector<TickRecorder::Tick> ticks = recorder.Ticks();
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[1].at, restart);
    // The old step was already added after tick 0. The new one counts from this tick on, so the
    // next position is 48 + 16 = 64.
    EXPECT_EQ(ticks[1].position, static_cast<int64_t>(kStep));
    EXPECT_EQ(ticks[1].rate, 16000u);
    EXPECT_EQ(ticks[2].at, restart + kMs);
    EXPECT_EQ(ticks[2].position, static_cast<int64_t>(kStep + 16));
    EXPECT_TRUE(capture.WaitFor(L"SyncManager: Set; Sync freq = 16/16000"));
}

TEST_F(SyncManagerTest, StepOfZeroIsRefused) {
    const uint32_t rates[] = {999, 0, 500};
    // Integer division makes rate / 1000 zero for all three, as none has a whole sample per ms.
    for (const uint32_t rate : rates) {
        ErrInfo set = manager.SetSyncFreq(rate, rate / 1000);
        EXPECT_FALSE(set.IsOk()) << rate;
        set.SetChecked();
    }
    ErrInfo start = manager.Start(); // the step is still 0
    EXPECT_FALSE(start.IsOk());
    start.SetChecked();
    EXPECT_FALSE(manager.IsRunning());
    // Init accepts the step of 0 that SetSyncFreq refuses; here the refusal comes from Start.
    ASSERT_TRUE(manager.Init({999, 0}).IsOk());
    start = manager.Start();
    EXPECT_FALSE(start.IsOk());
    start.SetChecked();
    EXPECT_FALSE(manager.IsRunning());
}

TEST_F(SyncManagerTest, InitWithStepZeroWhileRunningPausesTheTicks) {
    const uint64_t origin = StartAt48k();
    ASSERT_TRUE(manager.Init({kRate, 0}).IsOk());
    const uint64_t sleeps = clock.Sleeps();
    // Without a step the clock polls with its pauses and never ticks.
    ASSERT_TRUE(clock.RunUntil(origin + 3 * kMs));
    EXPECT_EQ(recorder.Count(), 1u);
    // 3000 / 250 = 12 polls, less one for a pause at the edge of the span. The lower bound shows
    // that the thread still pauses between polls instead of spinning.
    EXPECT_GE(clock.Sleeps(), sleeps + 3 * kMs / kPollUs - 1);
}

TEST_F(SyncManagerTest, StartTwiceRunsOneThreadAndStopTwiceIsFine) {
    StartAt48k();
    // Starting a running manager reports success, and the single Stop below is enough to end it.
    EXPECT_TRUE(manager.Start().IsOk());
    clock.Release();
    EXPECT_TRUE(manager.Stop().IsOk());
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_TRUE(manager.Stop().IsOk());
}

TEST_F(SyncManagerTest, RestartBeginsANewScheduleWhilePositionGoesOn) {
    StartAt48k();
    clock.Release();
    ASSERT_TRUE(manager.Stop().IsOk());
    // Read after Stop, when the count no longer moves. It is not assumed to be 1, since ticks may
    // have come between Release and Stop.
    const size_t before = recorder.Count();
    ASSERT_TRUE(manager.Start().IsOk());
    ASSERT_TRUE(test::WaitUntil([&] { return recorder.Count() > before; }));
    // The first new tick has the index before, so its position is before * 48 only if neither Stop
    // nor Start resets it.
    EXPECT_EQ(recorder.Ticks()[before].position, static_cast<int64_t>(before * kStep));
}

TEST(SyncManagerLifecycleTest, DelTargetOfUnknownPointerFails) {
    SyncManager manager(L"Clock");
    SteppedClock clock;
    TickRecorder recorder(clock);
    ErrInfo result = manager.DelTarget(&recorder);
    ASSERT_FALSE(result.IsOk());
    result.SetChecked();
    EXPECT_EQ(result.GetErrStr(), L"Sync target not found");
    manager.AddTarget(&recorder);
    // Adding a target a second time takes no second DelTarget: one call removes it and the next
    // finds nothing.
    manager.AddTarget(&recorder);
    EXPECT_TRUE(manager.DelTarget(&recorder).IsOk());
    ErrInfo again = manager.DelTarget(&recorder);
    EXPECT_FALSE(again.IsOk());
    again.SetChecked();
}

TEST(SyncManagerLifecycleTest, StopOfNeverStartedClockIsOk) {
    auto manager = CreateSyncManager(L"");
    EXPECT_TRUE(manager->Stop().IsOk());
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_EQ(manager->GetSpeed(), 1.0);
}

// The real counter and sleep: about one tick per millisecond, at time-critical priority where allowed.
TEST(SyncManagerLifecycleTest, TicksOnTheRealClock) {
    // Only there because TickRecorder needs a clock to read. The noted times mean nothing in this
    // test, so it checks count and position alone.
    SteppedClock unused;
    TickRecorder recorder(unused);
    SyncManager manager(L"Real");
    manager.AddTarget(&recorder);
    ASSERT_TRUE(manager.SetSyncFreq(kRate, kStep).IsOk());
    ASSERT_TRUE(manager.Start().IsOk());
    ASSERT_TRUE(test::WaitUntil([&] { return recorder.Count() >= 20; }));
    EXPECT_TRUE(manager.Stop().IsOk());
    const size_t stopped = recorder.Count();
    // Holds even if the machine stalled and a fresh schedule began, since a sent tick adds one
    // step and a missed one adds none.
    EXPECT_EQ(recorder.Ticks()[stopped - 1].position, static_cast<int64_t>((stopped - 1) * kStep));
    // Reads the count again: a tick arriving after Stop would make it differ.
    EXPECT_EQ(recorder.Count(), stopped);
}

} // namespace
