/*
 * Checks that queued functions run on another thread, in queue order when one thread queues them.
 * Each item carries a pointer to a shared Recorder; the worker appends the item's index under the
 * mutex, and the test waits on the condition variable until enough have arrived.
 */
#include "os/work_item.h"

#include "platform/current_thread.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Recorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> order;
    uint32_t threadId = 0;

    // The predicate is checked before the first wait, so items that ran earlier still count. After
    // 30 seconds it gives up and returns false instead of hanging the test.
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() >= count; });
    }
};

struct Item {
    Recorder* recorder;
    int index;
};

void RecordItem(void* context) {
    auto* item = static_cast<Item*>(context);
    std::lock_guard lock(item->recorder->mutex);
    item->recorder->order.push_back(item->index);
    item->recorder->threadId = os::GetCurrentThreadId();
    // Notifying with the mutex held keeps the waiter from returning and destroying the condition
    // variable during this call.
    item->recorder->cv.notify_all();
}

TEST(WorkItem, RunsItemsInOrderOnAnotherThread) {
    Recorder recorder;
    Item items[] = {{&recorder, 0}, {&recorder, 1}, {&recorder, 2}};
    for (Item& item : items)
        ASSERT_TRUE(os::QueueWorkItem(RecordItem, &item));
    ASSERT_TRUE(recorder.WaitFor(3));
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.order, (std::vector<int>{0, 1, 2}));
    EXPECT_NE(recorder.threadId, os::GetCurrentThreadId());
}

TEST(WorkItem, RefusesMissingFunction) {
    EXPECT_FALSE(os::QueueWorkItem(nullptr, nullptr));
}

TEST(WorkItem, QueuesFromSeveralThreads) {
    Recorder recorder;
    std::vector<Item> items;
    for (int i = 0; i < 40; ++i)
        items.push_back({&recorder, i});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Thread t queues t, t + 4, t + 8 and so on, so the four threads cover the 40 items
            // without overlap.
            for (int i = t; i < 40; i += 4)
                os::QueueWorkItem(RecordItem, &items[static_cast<size_t>(i)]);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(recorder.WaitFor(40));
}

} // namespace
