/*
 * Runs the hub through its life, from construction over Start, Stop and Deinit to destruction, and
 * checks what becomes of events and calls at each stage. The fixture builds an unstarted hub on a
 * temporary directory, and handlers write to a shared, locked recorder. Send runs handlers on the
 * calling thread; Post and calls made from other threads go through one queue to the hub thread.
 * Tests therefore wait on a count, promise, future or log line before judging queued work. Gates
 * and a shortened reply timeout force orderings that would otherwise depend on scheduling.
 */
#include "core/base_brain.h"

#include "env/environment.h"
#include "json/json_exception.h"
#include "log/debug_log.h"
#include "platform/current_thread.h"
#include "storage/key_storage_self_check.h"
#include "storage/test_records.h"
#include "support/gate.h"
#include "support/hub_config.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "sync/do_void_func_event.h"
#include "sync/event_ids.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Upper bound for waits that are expected to succeed. A passing test returns as soon as the
// condition holds, so the length costs time only on failure.
constexpr auto kDeadline = 60s;
// Ids of the generic hub tests; the program uses none of them.
constexpr int32_t kTestEventId = 5;
constexpr int32_t kOtherTestEventId = 12;
constexpr int32_t kUnhandledTestEventId = 13;

using test::Gate;

// Records what the hub's handlers saw, with the threads they ran on. Notifies under the lock, so a
// waiter that returns never races with the notification.
struct Seen {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> items;
    // Parallel to items: entry i is the thread that added items[i]. Both vectors grow in one
    // locked step, so their indexes keep matching.
    std::vector<uint32_t> threads;

    // Notifies under the lock: a waiter that has seen its count may destroy this at once.
    void Add(int item) {
        std::lock_guard lock(mutex);
        items.push_back(item);
        threads.push_back(os::GetCurrentThreadId());
        cv.notify_all();
    }
    // Returns false when the deadline passes first. More than n items also satisfy it, so tests
    // compare the exact contents afterwards.
    bool WaitCount(size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, kDeadline, [&] { return items.size() >= n; });
    }
    // Returns a copy, so the caller can compare it without holding the lock while handlers go on
    // adding.
    std::vector<int> Items() {
        std::lock_guard lock(mutex);
        return items;
    }
};

class BaseBrainTest : public ::testing::Test {
protected:
    Core::BaseBrainConfig Config() { return test::HubConfigIn(_dir.WPath()); }
    void SetUp() override {
        ASSERT_TRUE(_dir.IsValid());
        // The hub is built but neither initialised nor started, so each test picks the stage at
        // which it subscribes, posts or starts.
        _hub = std::make_unique<Core::BaseBrain>(Config(), Core::StorageServices{});
    }
    // A test that stops the hub itself is not stopped again: its stopping handlers refer to locals
    // that are gone by now.
    void TearDown() override {
        // Empty after a test that destroyed the hub itself.
        if (!_hub)
            return;
        // The id is 0 both before Start and after Stop, so this also passes over a hub that was
        // never started.
        if (_hub->GetHubThreadId() != 0)
            _hub->Stop();
        // Also runs after a test that has already called Deinit, so a second call has to be
        // harmless.
        _hub->Deinit();
    }
    // Waits until everything posted so far has been delivered.
    void Drain() {
        // Works because the queue keeps its order: this function runs only after everything queued
        // before it. The ASSERT below leaves only Drain when it fails, not the calling test.
        std::promise<void> done;
        _hub->DoVoidFuncAsync([&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(kDeadline), std::future_status::ready);
    }

    // Declared first and so destroyed last, after the hub whose directories lie in it.
    test::TempDir _dir;
    // Before the hub: handlers that record into it may run until the hub is stopped and gone.
    Seen _seen;
    std::unique_ptr<Core::BaseBrain> _hub;
};

TEST_F(BaseBrainTest, CreatesStorageBackupAndOperationLogDirectories) {
    namespace sfs = std::filesystem;
    // The constructor alone makes these directories, as neither Init nor Start has run here.
    EXPECT_TRUE(sfs::is_directory(_dir.File("storage")));
    EXPECT_TRUE(sfs::is_directory(_dir.File("storage/backup")));
    EXPECT_TRUE(sfs::is_directory(_dir.File("operation_log")));
    EXPECT_FALSE(sfs::exists(_dir.File("storage-edit")));
    EXPECT_EQ(_hub->GetStorageDirectory(), _dir.WFile(L"storage"));
}

TEST_F(BaseBrainTest, HandlersRunInOrderOnHubThreadForPostAndCallerThreadForSend) {
    _hub->Subscribe(kTestEventId, [&](const Sync::Event&) { _seen.Add(1); });
    _hub->Subscribe(kTestEventId, [&](const Sync::Event&) { _seen.Add(2); });
    // Nobody subscribed to this id, so it must add nothing; otherwise the expected list below
    // would be longer.
    _hub->Send(std::make_shared<Sync::Event>(kUnhandledTestEventId));
    // Send works before Init and Start because it needs no hub thread. It gives the first 1, 2 in
    // the list, and the later Post gives the second pair.
    _hub->Send(std::make_shared<Sync::Event>(kTestEventId));
    ASSERT_TRUE(_hub->Init().IsOk());
    ASSERT_TRUE(_hub->Start().IsOk());
    _hub->Post(std::make_shared<Sync::Event>(kTestEventId));
    ASSERT_TRUE(_seen.WaitCount(4));
    std::lock_guard lock(_seen.mutex);
    EXPECT_EQ(_seen.items, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(_seen.threads[0], os::GetCurrentThreadId());
    EXPECT_EQ(_seen.threads[1], os::GetCurrentThreadId());
    EXPECT_EQ(_seen.threads[2], _hub->GetHubThreadId());
    EXPECT_EQ(_seen.threads[3], _hub->GetHubThreadId());
    EXPECT_NE(_hub->GetHubThreadId(), os::GetCurrentThreadId());
}

TEST_F(BaseBrainTest, EventsPostedBeforeStartComeFirstThenStarted) {
    _hub->Subscribe(kTestEventId, [&](const Sync::Event&) { _seen.Add(5); });
    _hub->Subscribe(Sync::kBrainStartedEventId, [&](const Sync::Event&) { _seen.Add(0); });
    _hub->Post(std::make_shared<Sync::Event>(kTestEventId));
    _hub->Post(std::make_shared<Sync::Event>(kTestEventId));
    // Start puts its own event behind the two already waiting, which gives 5, 5, 0.
    _hub->Start();
    ASSERT_TRUE(_seen.WaitCount(3));
    EXPECT_EQ(_seen.Items(), (std::vector<int>{5, 5, 0}));
}

TEST_F(BaseBrainTest, StopDeliversQueuedEventsThenStoppingOnCallerAndDropsLaterPosts) {
    _hub->Subscribe(kTestEventId, [&](const Sync::Event&) { _seen.Add(5); });
    _hub->Subscribe(Sync::kBrainStoppingEventId, [&](const Sync::Event&) { _seen.Add(3); });
    _hub->Start();
    for (int i = 0; i < 100; ++i)
        _hub->Post(std::make_shared<Sync::Event>(kTestEventId));
    // Stop returns only after the queue is delivered and the stopping handlers have run on this
    // thread. The 100 fives are thus followed by a single 3, and no wait is needed before
    // comparing.
    _hub->Stop();
    // Dropped, as the hub has stopped; a delivery would show as a 5 after the 3.
    _hub->Post(std::make_shared<Sync::Event>(kTestEventId));
    std::vector<int> expected(100, 5);
    expected.push_back(3);
    std::lock_guard lock(_seen.mutex);
    EXPECT_EQ(_seen.items, expected);
    EXPECT_EQ(_seen.threads.back(), os::GetCurrentThreadId());
    EXPECT_EQ(_hub->GetHubThreadId(), 0u);
}

TEST_F(BaseBrainTest, StoreCheckFollowsTheHubThread) {
    test::LogCapture capture;
    // Text of the condition the store reports as broken when it is used on a thread other than the
    // one it belongs to.
    const std::wstring report = L"_storageQueueThreadId == cur_thread_id";
    // Done before Start, when the test thread may still use the store; it must not add to the
    // count checked below.
    _hub->_keyStorage->Set(L"A", test::MakeCounter(1), nullptr);
    _hub->Start();
    // Makes sure the hub thread is up and handling work before the store is touched from here.
    Drain();
    // The check only reports: the record is still returned, and the count becomes 1. After Stop
    // the same call adds nothing, so the count stays 1.
    EXPECT_TRUE(_hub->_keyStorage->Get(L"A"));
    EXPECT_EQ(capture.Count(report), 1u);
    _hub->Stop();
    EXPECT_TRUE(_hub->_keyStorage->Get(L"A"));
    EXPECT_EQ(capture.Count(report), 1u);
}

TEST_F(BaseBrainTest, DoVoidFuncSyncOnHubThreadRunsInline) {
    _hub->Start();
    std::promise<bool> ranBeforeReturn;
    _hub->DoVoidFuncAsync([&] {
        bool ran = false;
        // Has to run in place. If it were queued, the hub thread would be waiting for work that
        // only it can do.
        _hub->DoVoidFuncSync([&] { ran = true; });
        ranBeforeReturn.set_value(ran);
    });
    auto future = ranBeforeReturn.get_future();
    ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(future.get());
}

TEST_F(BaseBrainTest, DoVoidFuncSyncFromOtherThreadReturnsAfterItRanOnHubThread) {
    _hub->Start();
    // A plain variable is enough, since the call below returns after the function has finished.
    uint32_t ranOn = 0;
    _hub->DoVoidFuncSync([&] { ranOn = os::GetCurrentThreadId(); });
    EXPECT_EQ(ranOn, _hub->GetHubThreadId());
}

TEST_F(BaseBrainTest, DoVoidFuncSyncBeforeStartWaitsForTheHubThread) {
    std::atomic<uint32_t> ranOn{0};
    // Needs a thread of its own, because the call blocks until the hub thread exists and the test
    // thread has to go on to Start.
    auto caller = std::async(std::launch::async, [&] {
        _hub->DoVoidFuncSync([&] { ranOn = os::GetCurrentThreadId(); });
        return os::GetCurrentThreadId();
    });
    // A timeout is the expected result here: the caller is still blocked.
    EXPECT_EQ(caller.wait_for(50ms), std::future_status::timeout);
    _hub->Start();
    ASSERT_EQ(caller.wait_for(kDeadline), std::future_status::ready);
    const uint32_t callerThread = caller.get();
    EXPECT_EQ(ranOn.load(), _hub->GetHubThreadId());
    EXPECT_NE(ranOn.load(), callerThread);
}

TEST_F(BaseBrainTest, DoVoidFuncSyncGivesUpFunctionNotStartedInTime) {
    test::LogCapture capture;
    _hub->Start();
    Gate busy, release;
    // Keeps the hub thread occupied until release opens, so that the next queued function cannot
    // start.
    _hub->DoVoidFuncAsync([&] {
        busy.Open();
        release.Wait();
    });
    // Without this wait the hub thread might not be occupied yet when the short timeout is set.
    ASSERT_TRUE(busy.Wait());
    _hub->SetReplyTimeoutForTest(50ms);
    std::atomic<bool> ran{false};
    // Returns after about 50 ms with the function still unstarted, and the call is withdrawn.
    _hub->DoVoidFuncSync([&] { ran = true; });
    EXPECT_TRUE(capture.WaitFor(L"Reply timeout"));
    EXPECT_EQ(capture.Count(L"Core::BaseBrain::DoVoidFuncSync"), 1u);
    release.Open();
    _hub->SetReplyTimeoutForTest(Core::BaseBrain::kReplyTimeout);
    // Passes through the queue behind the withdrawn call. Had that call still been due to run, it
    // would have run by now, which gives the check of ran its meaning.
    Drain();
    EXPECT_FALSE(ran);
}

// Counterpart of the test above: once a function has begun, the timeout is only logged and the
// caller keeps waiting. Returning early would let the function go on using locals of a caller that
// has left.
TEST_F(BaseBrainTest, DoVoidFuncSyncWaitsForFunctionRunningPastTheDeadline) {
    test::LogCapture capture;
    _hub->Start();
    _hub->SetReplyTimeoutForTest(50ms);
    Gate started, release;
    std::atomic<bool> finished{false};
    auto caller = std::async(std::launch::async, [&] {
        _hub->DoVoidFuncSync([&] {
            started.Open();
            release.Wait();
            finished = true;
        });
    });
    ASSERT_TRUE(started.Wait());
    ASSERT_TRUE(capture.WaitFor(L"Reply timeout"));
    // A wait of zero just polls: the timeout has been reported, yet the call has not returned.
    EXPECT_EQ(caller.wait_for(0ms), std::future_status::timeout);
    release.Open();
    ASSERT_EQ(caller.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(finished);
}

TEST_F(BaseBrainTest, DoVoidFuncSyncAfterStopReturnsAtOnceWithoutRunning) {
    test::LogCapture capture;
    _hub->Start();
    _hub->Stop();
    bool ran = false;
    auto caller = std::async(std::launch::async, [&] { _hub->DoVoidFuncSync([&] { ran = true; }); });
    ASSERT_EQ(caller.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(ran);
    // Shows that the call was turned away at once and did not sit out the reply timeout.
    EXPECT_EQ(capture.Count(L"Reply timeout"), 0u);
}

TEST_F(BaseBrainTest, StopWithoutStartReleasesWaitingCaller) {
    bool ran = false;
    auto caller = std::async(std::launch::async, [&] { _hub->DoVoidFuncSync([&] { ran = true; }); });
    // Proves that the call is already queued. Otherwise Stop could come first, and this would only
    // repeat the case of a call made after Stop.
    ASSERT_TRUE(test::WaitUntil([&] { return _hub->QueuedEventCountForTest() == 1; }));
    EXPECT_EQ(caller.wait_for(0ms), std::future_status::timeout);
    // No hub thread ever existed to run the queue, so Stop itself must let the caller go; the
    // function is dropped.
    _hub->Stop();
    ASSERT_EQ(caller.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(ran);
}

TEST_F(BaseBrainTest, DestructionWithoutStartReleasesWaitingCaller) {
    bool ran = false;
    // The caller keeps its own pointer: the test clears _hub while the caller runs.
    Core::BaseBrain* hub = _hub.get();
    auto caller = std::async(std::launch::async, [&ran, hub] { hub->DoVoidFuncSync([&] { ran = true; }); });
    // The hub may go only once the caller is inside it, waiting for its queued call.
    ASSERT_TRUE(test::WaitUntil([&] { return _hub->QueuedEventCountForTest() == 1; }));
    EXPECT_EQ(caller.wait_for(0ms), std::future_status::timeout);
    // Also leaves _hub empty, which makes TearDown return early.
    _hub.reset();
    ASSERT_EQ(caller.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(ran);
}

TEST_F(BaseBrainTest, ThrowingHandlerIsReportedAndTheHubGoesOn) {
    test::LogCapture capture;
    _hub->Subscribe(kTestEventId, [](const Sync::Event&) { throw JSON::Exception("member missing"); });
    _hub->Subscribe(kOtherTestEventId, [&](const Sync::Event&) { _seen.Add(6); });
    _hub->Start();
    _hub->Post(std::make_shared<Sync::Event>(kTestEventId));
    // Arrives only if the hub thread outlived the exception from the event before it.
    _hub->Post(std::make_shared<Sync::Event>(kOtherTestEventId));
    ASSERT_TRUE(_seen.WaitCount(1));
    EXPECT_TRUE(capture.WaitFor(L"Exception in the handling of event " + std::to_wstring(kTestEventId) +
                                L": member missing"));
}

TEST_F(BaseBrainTest, ThrowingSyncFunctionStillReleasesItsCaller) {
    test::LogCapture capture;
    _hub->Start();
    // An int is not derived from std::exception and carries no message, hence the fixed text
    // expected in the log.
    auto caller = std::async(std::launch::async, [&] { _hub->DoVoidFuncSync([] { throw 42; }); });
    ASSERT_EQ(caller.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(capture.WaitFor(L"unknown exception"));
    bool ran = false;
    // A second call that runs shows that the hub thread is still serving the queue.
    _hub->DoVoidFuncSync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(BaseBrainTest, ThrowingStoppingHandlerDoesNotLeaveStop) {
    test::LogCapture capture;
    // Stopping handlers run on the thread that calls Stop, so an uncaught exception would come out
    // in this test.
    _hub->Subscribe(Sync::kBrainStoppingEventId, [](const Sync::Event&) { throw JSON::Exception("late"); });
    _hub->Start();
    _hub->Stop();
    EXPECT_TRUE(capture.WaitFor(L"event " + std::to_wstring(Sync::kBrainStoppingEventId) + L": late"));
}

TEST_F(BaseBrainTest, StopOnHubThreadIsRefused) {
    test::LogCapture capture;
    _hub->Subscribe(kTestEventId, [&](const Sync::Event&) {
        // Must return without stopping anything: the hub thread cannot wait for its own end. The 5
        // recorded next shows that it did return.
        _hub->Stop();
        _seen.Add(5);
    });
    _hub->Start();
    _hub->Post(std::make_shared<Sync::Event>(kTestEventId));
    ASSERT_TRUE(_seen.WaitCount(1));
    EXPECT_TRUE(capture.WaitFor(L"Stop called on the hub thread"));
    EXPECT_NE(_hub->GetHubThreadId(), 0u);
    // The hub still delivers after the refusal; the real stop is left to TearDown.
    Drain();
}

// Writes its id to the list when destroyed, which makes the order of deletion visible. The list
// must outlive the controller.
struct Recorder : Core::BaseController {
    Recorder(int32_t id, std::vector<int32_t>* deleted) : BaseController(id), _deleted(deleted) {}
    ~Recorder() override { _deleted->push_back(GetId()); }
    std::vector<int32_t>* _deleted;
};

TEST_F(BaseBrainTest, DeinitDeletesControllersInIdOrderAndDropsHandlers) {
    std::vector<int32_t> deleted;
    // Added as 2, then 1, so the expected 1, 2 can only come from the order of ids. The hub takes
    // over these raw pointers and deletes them in Deinit.
    _hub->_controllers[2] = new Recorder(2, &deleted);
    _hub->_controllers[1] = new Recorder(1, &deleted);
    int calls = 0;
    _hub->Subscribe(kTestEventId, [&](const Sync::Event&) { ++calls; });
    _hub->Deinit();
    EXPECT_EQ(deleted, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(_hub->_controllers.empty());
    // Send would call the handler on this thread before returning, so the zero below is final.
    _hub->Send(std::make_shared<Sync::Event>(kTestEventId));
    EXPECT_EQ(calls, 0);
}

TEST_F(BaseBrainTest, DestructionLogsAtLevelOne) {
    test::LogCapture capture;
    std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog();
    // The log is shared by the whole process, so the old level is kept and put back at the end.
    const int32_t level = log->SetLoggingLevel(1);
    _hub.reset();
    EXPECT_TRUE(capture.WaitFor(L"BaseBrain object deleted"));
    log->SetLoggingLevel(level);
}

} // namespace
