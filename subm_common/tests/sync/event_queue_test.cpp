#include "sync/event_queue.h"

#include "json/json_exception.h"
#include "platform/current_thread.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 60s;
constexpr int32_t kIdleId = 99;
// How long a step that must wait is watched before it is let go.
constexpr auto kHeldMs = 20ms;

// Records every event it receives.
class Recorder : public Sync::IEventListener {
public:
    // Notifies under the lock: a waiter may destroy the recorder as soon as it can see the event.
    void OnEvent(const Sync::EventPtr& event) override {
        std::lock_guard lock(_mutex);
        _ids.push_back(event->GetId());
        _threads.push_back(os::GetCurrentThreadId());
        _cv.notify_all();
    }
    bool WaitCount(size_t n) {
        std::unique_lock lock(_mutex);
        return _cv.wait_for(lock, kDeadline, [&] { return _ids.size() >= n; });
    }
    bool WaitIdCount(int32_t id, size_t n) {
        std::unique_lock lock(_mutex);
        return _cv.wait_for(lock, kDeadline, [&] {
            return static_cast<size_t>(std::count(_ids.begin(), _ids.end(), id)) >= n;
        });
    }
    std::vector<int32_t> Ids() {
        std::lock_guard lock(_mutex);
        return _ids;
    }
    std::vector<uint32_t> Threads() {
        std::lock_guard lock(_mutex);
        return _threads;
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<int32_t> _ids;
    std::vector<uint32_t> _threads;
};

Sync::EventPtr MakeEvent(int32_t id) {
    return std::make_shared<Sync::Event>(id);
}

TEST(EventQueue, EventsQueuedBeforeStartAreDeliveredInOrder) {
    Sync::EventQueue queue;
    Recorder recorder;
    queue.AddListener(&recorder);
    for (int32_t id = 1; id <= 3; ++id)
        queue.OnEvent(MakeEvent(id));
    ASSERT_TRUE(queue.Start().IsOk());
    ASSERT_TRUE(recorder.WaitCount(3));
    EXPECT_EQ(recorder.Ids(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(queue.Stop(true).IsOk());
}

// Producers record the order in which their events entered the FIFO under one lock; every listener
// must get exactly that sequence.
TEST(EventQueue, EventsFromManyThreadsReachEveryListenerOnceInFifoOrder) {
    Sync::EventQueue queue;
    Recorder first, second;
    queue.AddListener(&first);
    queue.AddListener(&second);
    ASSERT_TRUE(queue.Start().IsOk());
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 500;
    std::mutex entryMutex;
    std::vector<int32_t> entered;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                const int32_t id = p * 100000 + i;
                std::lock_guard lock(entryMutex);
                queue.OnEvent(MakeEvent(id));
                entered.push_back(id);
            }
        });
    }
    for (std::thread& t : producers)
        t.join();
    ASSERT_TRUE(queue.Stop(true).IsOk());
    EXPECT_EQ(first.Ids(), entered);
    EXPECT_EQ(second.Ids(), entered);
    EXPECT_EQ(std::set<int32_t>(entered.begin(), entered.end()).size(), size_t{kProducers * kPerProducer});
}

TEST(EventQueue, StopDeliversEverythingQueuedBeforeIt) {
    Sync::EventQueue queue;
    Recorder recorder;
    queue.AddListener(&recorder);
    ASSERT_TRUE(queue.Start().IsOk());
    for (int32_t id = 0; id < 200; ++id)
        queue.OnEvent(MakeEvent(id));
    ASSERT_TRUE(queue.Stop(true).IsOk());
    EXPECT_EQ(recorder.Ids().size(), 200u);
}

TEST(EventQueue, ClosedQueueDropsUntilNextStart) {
    Sync::EventQueue queue;
    Recorder recorder;
    queue.AddListener(&recorder);
    ASSERT_TRUE(queue.Start().IsOk());
    ASSERT_TRUE(queue.Stop(true).IsOk());
    queue.OnEvent(MakeEvent(1));
    ASSERT_TRUE(queue.Start().IsOk());
    queue.OnEvent(MakeEvent(2));
    ASSERT_TRUE(recorder.WaitCount(1));
    ASSERT_TRUE(queue.Stop(false).IsOk());
    EXPECT_EQ(recorder.Ids(), (std::vector<int32_t>{2}));
}

TEST(EventQueue, StopOfNeverStartedQueueKeepsItsEvents) {
    Sync::EventQueue queue;
    Recorder recorder;
    queue.AddListener(&recorder);
    queue.OnEvent(MakeEvent(1));
    EXPECT_TRUE(queue.Stop(true).IsOk());
    queue.OnEvent(MakeEvent(2));
    ASSERT_TRUE(queue.Start().IsOk());
    ASSERT_TRUE(recorder.WaitCount(2));
    EXPECT_TRUE(queue.Stop(true).IsOk());
}

TEST(EventQueue, CloseReleasesQueuedEventsAndDropsLaterOnes) {
    Sync::EventQueue queue;
    Recorder recorder;
    queue.AddListener(&recorder);
    auto event = MakeEvent(1);
    std::weak_ptr<Sync::Event> watch = event;
    queue.OnEvent(event);
    event.reset();
    queue.Close();
    EXPECT_TRUE(watch.expired());
    queue.OnEvent(MakeEvent(2));
    ASSERT_TRUE(queue.Start().IsOk());
    queue.OnEvent(MakeEvent(3));
    ASSERT_TRUE(recorder.WaitCount(1));
    ASSERT_TRUE(queue.Stop(true).IsOk());
    EXPECT_EQ(recorder.Ids(), (std::vector<int32_t>{3}));
}

// The other thread keeps its event, so only Close can order its OnEvent before the queue goes.
TEST(EventQueue, CloseWaitsUntilAnotherThreadHasLeftOnEvent) {
    auto queue = std::make_unique<Sync::EventQueue>();
    test::Gate queueGone;
    std::thread poster([&] {
        const Sync::EventPtr event = MakeEvent(1);
        queue->OnEvent(event);
        queueGone.Wait();
    });
    ASSERT_TRUE(test::WaitUntil([&] { return queue->GetQueuedCount() == 1; }));
    queue->Close();
    EXPECT_EQ(queue->GetQueuedCount(), 0u);
    queue.reset();
    queueGone.Open();
    poster.join();
}

TEST(EventQueue, SecondStartFails) {
    Sync::EventQueue queue;
    ASSERT_TRUE(queue.Start().IsOk());
    ErrInfo second = queue.Start();
    EXPECT_FALSE(second.IsOk());
    EXPECT_EQ(second.GetErrStr(), L"EventQueue already started");
    EXPECT_STREQ(second.GetMethod(), "Sync::EventQueue::Start");
    second.SetChecked();
    EXPECT_NE(queue.GetThreadId(), 0u);
    EXPECT_TRUE(queue.Stop(true).IsOk());
}

TEST(EventQueue, DelListenerOfUnknownListenerFails) {
    Sync::EventQueue queue;
    Recorder recorder, other;
    queue.AddListener(&recorder);
    ErrInfo result = queue.DelListener(&other);
    EXPECT_EQ(result.GetErrStr(), L"Can`t find listener for delete");
    result.SetChecked();
    EXPECT_TRUE(queue.DelListener(&recorder).IsOk());
    ErrInfo again = queue.DelListener(&recorder);
    EXPECT_FALSE(again.IsOk());
    again.SetChecked();
}

TEST(EventQueue, ListenerAddedTwiceGetsEveryEventTwice) {
    Sync::EventQueue queue;
    Recorder recorder;
    queue.AddListener(&recorder);
    queue.AddListener(&recorder);
    queue.OnEvent(MakeEvent(1));
    ASSERT_TRUE(queue.Start().IsOk());
    ASSERT_TRUE(recorder.WaitCount(2));
    EXPECT_TRUE(queue.Stop(true).IsOk());
    EXPECT_EQ(recorder.Ids(), (std::vector<int32_t>{1, 1}));
}

TEST(EventQueue, StartHandlerRunsOnWorkerBeforeAnyEvent) {
    Sync::EventQueue queue;
    Recorder recorder;
    std::vector<std::string> order;
    uint32_t handlerThread = 0;
    struct Marker : Sync::IEventListener {
        std::vector<std::string>* order;
        void OnEvent(const Sync::EventPtr&) override { order->push_back("event"); }
    } marker;
    marker.order = &order;
    queue.AddListener(&marker);
    queue.AddListener(&recorder);
    queue.SetThreadStartHandler([&] {
        order.push_back("start");
        handlerThread = os::GetCurrentThreadId();
    });
    queue.OnEvent(MakeEvent(1));
    EXPECT_EQ(queue.GetThreadId(), 0u);
    ASSERT_TRUE(queue.Start().IsOk());
    ASSERT_TRUE(recorder.WaitCount(1));
    EXPECT_EQ(queue.GetThreadId(), recorder.Threads()[0]);
    EXPECT_TRUE(queue.Stop(true).IsOk());
    EXPECT_EQ(queue.GetThreadId(), 0u);
    EXPECT_EQ(handlerThread, recorder.Threads()[0]);
    EXPECT_EQ(order, (std::vector<std::string>{"start", "event"}));
}

TEST(EventQueue, IdleEventArrivesAfterEachQuietTimeout) {
    Sync::EventQueue queue;
    Recorder recorder;
    queue.AddListener(&recorder);
    queue.SetTimeout(20, MakeEvent(kIdleId));
    ASSERT_TRUE(queue.Start().IsOk());
    EXPECT_TRUE(recorder.WaitIdCount(kIdleId, 3));
    EXPECT_TRUE(queue.Stop(true).IsOk());
}

TEST(EventQueue, NegativeTimeoutDeliversIdleEventWithoutWaiting) {
    Sync::EventQueue queue;
    Recorder recorder;
    queue.AddListener(&recorder);
    queue.SetTimeout(-1, MakeEvent(kIdleId));
    ASSERT_TRUE(queue.Start().IsOk());
    EXPECT_TRUE(recorder.WaitIdCount(kIdleId, 100));
    queue.OnEvent(MakeEvent(1));
    EXPECT_TRUE(recorder.WaitIdCount(1, 1));
    EXPECT_TRUE(queue.Stop(true).IsOk());
}

// An idle handler that queues an event must not block the worker.
TEST(EventQueue, IdleHandlerMayQueueEvents) {
    Sync::EventQueue queue;
    Recorder recorder;
    struct Requeue : Sync::IEventListener {
        Sync::EventQueue* queue;
        void OnEvent(const Sync::EventPtr& event) override {
            if (event->GetId() == kIdleId)
                queue->OnEvent(MakeEvent(1));
        }
    } requeue;
    requeue.queue = &queue;
    queue.AddListener(&requeue);
    queue.AddListener(&recorder);
    queue.SetTimeout(10, MakeEvent(kIdleId));
    ASSERT_TRUE(queue.Start().IsOk());
    EXPECT_TRUE(recorder.WaitIdCount(1, 2));
    EXPECT_TRUE(queue.Stop(true).IsOk());
}

// With the wait limit cut to a few milliseconds, a queue whose timeout is just above the limit never
// delivers the idle event, while one whose timeout is the limit itself delivers it after each wait.
TEST(EventQueue, TimeoutAboveLimitDeliversNoIdleEvent) {
    constexpr int32_t kLimitMs = 10;
    constexpr size_t kWaitsWatched = 10;
    Recorder atLimitRecorder, aboveLimitRecorder;
    Sync::EventQueue atLimit(kLimitMs), aboveLimit(kLimitMs);
    atLimit.AddListener(&atLimitRecorder);
    aboveLimit.AddListener(&aboveLimitRecorder);
    atLimit.SetTimeout(kLimitMs, MakeEvent(kIdleId));
    aboveLimit.SetTimeout(kLimitMs + 1, MakeEvent(kIdleId));
    ASSERT_TRUE(aboveLimit.Start().IsOk());
    ASSERT_TRUE(atLimit.Start().IsOk());
    // Each idle event of the one queue stands for at least one full wait of the other.
    EXPECT_TRUE(atLimitRecorder.WaitIdCount(kIdleId, kWaitsWatched));
    aboveLimit.OnEvent(MakeEvent(1));
    ASSERT_TRUE(aboveLimitRecorder.WaitCount(1));
    EXPECT_TRUE(aboveLimit.Stop(true).IsOk());
    EXPECT_TRUE(atLimit.Stop(true).IsOk());
    EXPECT_EQ(aboveLimitRecorder.Ids(), (std::vector<int32_t>{1}));
}

TEST(EventQueue, ThrowingListenerIsReportedAndDeliveryGoesOn) {
    test::LogCapture capture;
    Sync::EventQueue queue;
    struct Thrower : Sync::IEventListener {
        void OnEvent(const Sync::EventPtr& event) override {
            if (event->GetId() == 1)
                throw JSON::Exception("wrong type");
        }
    } thrower;
    Recorder recorder;
    queue.AddListener(&thrower);
    queue.AddListener(&recorder);
    queue.OnEvent(MakeEvent(1));
    queue.OnEvent(MakeEvent(2));
    ASSERT_TRUE(queue.Start().IsOk());
    ASSERT_TRUE(recorder.WaitCount(2));
    EXPECT_TRUE(queue.Stop(true).IsOk());
    EXPECT_TRUE(capture.WaitFor(L"Exception in the handling of event 1: wrong type"));
    EXPECT_EQ(capture.Count(L"Sync::EventQueue::ThreadProc"), 1u);
}

TEST(EventQueue, StopFromTheWorkerFails) {
    Sync::EventQueue queue;
    struct Stopper : Sync::IEventListener {
        Sync::EventQueue* queue;
        std::wstring text;
        void OnEvent(const Sync::EventPtr&) override {
            ErrInfo result = queue->Stop(true);
            text = result.GetErrStr();
            result.SetChecked();
        }
    } stopper;
    stopper.queue = &queue;
    Recorder recorder;
    queue.AddListener(&stopper);
    queue.AddListener(&recorder);
    queue.OnEvent(MakeEvent(1));
    queue.OnEvent(MakeEvent(2));
    ASSERT_TRUE(queue.Start().IsOk());
    ASSERT_TRUE(recorder.WaitCount(2));
    EXPECT_TRUE(queue.Stop(true).IsOk());
    EXPECT_EQ(stopper.text, L"EventQueue cannot be stopped from its own thread");
}

// The destructor waits for the event being delivered and delivers what was queued before it; once it
// has returned no worker is left to reach a listener.
TEST(EventQueue, DestructorStopsARunningWorker) {
    Recorder recorder;
    test::Gate delivering, release;
    struct Holder : Sync::IEventListener {
        test::Gate* delivering = nullptr;
        test::Gate* release = nullptr;
        void OnEvent(const Sync::EventPtr& event) override {
            if (event->GetId() != 1)
                return;
            delivering->Open();
            release->Wait();
        }
    } holder;
    holder.delivering = &delivering;
    holder.release = &release;
    auto queue = std::make_unique<Sync::EventQueue>();
    queue->AddListener(&holder);
    queue->AddListener(&recorder);
    ASSERT_TRUE(queue->Start().IsOk());
    queue->OnEvent(MakeEvent(1));
    EXPECT_TRUE(delivering.Wait());
    queue->OnEvent(MakeEvent(2));
    queue->OnEvent(MakeEvent(3));
    auto destroyer = std::async(std::launch::async, [&queue] { queue.reset(); });
    EXPECT_EQ(destroyer.wait_for(kHeldMs), std::future_status::timeout);
    release.Open();
    ASSERT_EQ(destroyer.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(recorder.Ids(), (std::vector<int32_t>{1, 2, 3}));
}

} // namespace
