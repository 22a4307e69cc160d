/*
 * Exercises the thread base class through two small subclasses: one runs a body supplied by the
 * test and watches for overlapping runs, the other keeps trying to start itself. Tests start a
 * run, hold it at a known point with latches where timing matters, stop it, and then read the
 * result or failure state. Stop comes before those reads so that the run has finished.
 */
#include "os/my_thread.h"

#include "platform/current_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

// A latch the tests wait on with a generous deadline.
class Signal {
public:
    // The flag stays set, so a Wait that comes later returns at once, and one Set releases current
    // and future waiters.
    void Set() {
        std::lock_guard lock(_mutex);
        _set = true;
        _cv.notify_all();
    }
    // Returns false if the deadline passes without a Set. The predicate also covers a Set that
    // came first and spurious wakeups.
    bool Wait() {
        std::unique_lock lock(_mutex);
        return _cv.wait_for(lock, kDeadline, [this] { return _set; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _set = false;
};

// Runs a test-given body; counts runs and records whether two ever overlapped.
class TestThread final : public os::MyThread {
public:
    explicit TestThread(std::function<int32_t()> body) : _body(std::move(body)) {}
    // Run uses _body and _active, which are destroyed before the base destructor runs, so the
    // thread has to be stopped here.
    ~TestThread() override { Stop(1); }

    int32_t Run() override {
        // fetch_add returns the count before the increment; anything but 0 means that another run
        // is still inside.
        if (_active.fetch_add(1) != 0)
            overlapped = true;
        ++runs;
        threadId = os::GetCurrentThreadId();
        // Lowers the count when Run is left, including by an exception from the body. Without it,
        // a throwing run would make the next one look like an overlap.
        struct Leave {
            std::atomic<int>& active;
            ~Leave() { --active; }
        } leave{_active};
        return _body();
    }

    // Atomic because the worker thread writes these while the test thread may read them.
    std::atomic<int> runs{0};
    std::atomic<bool> overlapped{false};
    std::atomic<uint32_t> threadId{0};

private:
    std::function<int32_t()> _body;
    std::atomic<int> _active{0};
};

TEST(MyThread, RunsBodyAndKeepsResult) {
    TestThread t([] { return 42; });
    EXPECT_EQ(t.GetResult(), 0);
    ASSERT_TRUE(t.Start(0));
    t.Stop(1);
    EXPECT_EQ(t.runs, 1);
    EXPECT_EQ(t.GetResult(), 42);
    EXPECT_FALSE(t.HasFailed());
    EXPECT_FALSE(t.IsRunning());
    EXPECT_NE(t.threadId, os::GetCurrentThreadId());
}

TEST(MyThread, StartZeroWhileActiveStartsNoSecondThread) {
    Signal entered, release;
    TestThread t([&] {
        entered.Set();
        release.Wait();
        return 1;
    });
    ASSERT_TRUE(t.Start(0));
    ASSERT_TRUE(entered.Wait());
    EXPECT_TRUE(t.IsRunning());
    // Start reports success because a run is active, although it adds none; the run count below
    // stays at 1.
    EXPECT_TRUE(t.Start(0));
    release.Set();
    t.Stop(1);
    EXPECT_EQ(t.runs, 1);
}

TEST(MyThread, StartWithWaitWaitsForPreviousRun) {
    Signal entered, release;
    TestThread t([&] {
        entered.Set();
        release.Wait();
        return 0;
    });
    ASSERT_TRUE(t.Start(0));
    ASSERT_TRUE(entered.Wait());
    std::thread releaser([&] {
        // Gives Start time to enter its wait; the checks below hold however the two interleave.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.Set();
    });
    // The first run is held until the releaser sets the latch. The latch then stays set, so the
    // second run passes straight through and the count reaches 2.
    EXPECT_TRUE(t.Start(5));
    t.Stop(1);
    releaser.join();
    EXPECT_EQ(t.runs, 2);
    EXPECT_FALSE(t.overlapped);
}

TEST(MyThread, RestartsAfterEnd) {
    std::atomic<int32_t> next{10};
    TestThread t([&] { return next++; });
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.Start(0));
        t.Stop(1);
    }
    EXPECT_EQ(t.runs, 3);
    // The runs return 10, 11 and 12, and the last result replaces the earlier ones.
    EXPECT_EQ(t.GetResult(), 12);
}

TEST(MyThread, StopWithoutStartReturnsAtOnce) {
    TestThread t([] { return 0; });
    // The large argument would make an actual wait obvious.
    t.Stop(1000000);
    EXPECT_EQ(t.runs, 0);
}

struct FailureCase {
    const char* name;
    std::function<void()> thrower;
    const char* expectedText;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class MyThreadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(MyThreadFailure, ExceptionEndsAsFailedFlagAndText) {
    // The first run returns 7, the second throws, the third returns 9.
    int run = 0;
    // The lambda may use a plain int for the run number because each run is stopped before the
    // next begins.
    TestThread t([&]() -> int32_t {
        ++run;
        if (run == 2)
            GetParam().thrower();
        return run == 1 ? 7 : 9;
    });
    ASSERT_TRUE(t.Start(0));
    t.Stop(1);
    ASSERT_EQ(t.GetResult(), 7);
    ASSERT_TRUE(t.Start(0));
    t.Stop(1);
    EXPECT_TRUE(t.HasFailed());
    EXPECT_EQ(t.GetErrorText(), GetParam().expectedText);
    // A failed run leaves the last good result in place, so callers must check HasFailed before
    // they trust GetResult.
    EXPECT_EQ(t.GetResult(), 7);
    // The next run clears the failure.
    ASSERT_TRUE(t.Start(0));
    t.Stop(1);
    EXPECT_FALSE(t.HasFailed());
    EXPECT_EQ(t.GetErrorText(), "");
    EXPECT_EQ(t.GetResult(), 9);
}

// An int is not derived from std::exception and has no text to take over, so a fixed message
// stands in for it.
INSTANTIATE_TEST_SUITE_P(
    Throwers, MyThreadFailure,
    testing::Values(FailureCase{"Standard", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
                    FailureCase{"Other", [] { throw 17; }, "Unrecognized exception"}));

// Keeps starting itself from its own thread; ends once Start refuses. Once the destructor has begun
// only the base part is alive, so the loop keeps to it and to test-owned state.
class SelfStarter final : public os::MyThread {
public:
    SelfStarter(Signal& entered, std::atomic<bool>& refused) : _entered(entered), _refused(refused) {}

    int32_t Run() override {
        os::MyThread* base = this;
        // The reference is taken before the latch is set, while the derived members are certainly
        // alive; after that the loop no longer reads them.
        std::atomic<bool>& refused = _refused;
        _entered.Set();
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // While this run is active, Start(0) returns true without adding a run, so the loop spins
        // until destruction begins. The deadline keeps a missing refusal from hanging the test.
        while (base->Start(0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Asking once more tells a real refusal from a loop that ended at the deadline.
        refused = !base->Start(0);
        return 0;
    }

private:
    Signal& _entered;
    std::atomic<bool>& _refused;
};

TEST(MyThread, StartAfterDestructorBeganIsRefused) {
    Signal entered;
    std::atomic<bool> refused{false};
    auto t = std::make_unique<SelfStarter>(entered, refused);
    ASSERT_TRUE(t->Start(0));
    // Destruction must not begin until Run has finished with the derived members, which the latch
    // signals.
    ASSERT_TRUE(entered.Wait());
    t.reset(); // waits until Run has seen the refusal and returned
    EXPECT_TRUE(refused);
}

} // namespace
