#include "sync/concurrent_queue.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(ConcurrentQueue, PushFrontPopBackIsFirstInFirstOut) {
    ConcurrentQueue<std::shared_ptr<int>> queue;
    EXPECT_TRUE(queue.PushFront(std::make_shared<int>(1)));
    EXPECT_FALSE(queue.PushFront(std::make_shared<int>(2)));
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_EQ(*queue.PopBack(), 1);
    EXPECT_EQ(*queue.PopBack(), 2);
    EXPECT_FALSE(queue.PopBack());
}

TEST(ConcurrentQueue, PushBackPopFrontAndPutBackAtTheHead) {
    ConcurrentQueue<std::shared_ptr<int>> queue;
    EXPECT_TRUE(queue.PushBack(std::make_shared<int>(1)));
    queue.PushBack(std::make_shared<int>(2));
    std::shared_ptr<int> head = queue.PopFront();
    EXPECT_EQ(*head, 1);
    queue.PushFront(head);
    EXPECT_EQ(*queue.PopFront(), 1);
    EXPECT_EQ(*queue.PopFront(), 2);
    EXPECT_FALSE(queue.PopFront());
}

TEST(ConcurrentQueue, ClosedQueueDropsAndReleasesPushes) {
    ConcurrentQueue<std::shared_ptr<int>> queue;
    queue.PushFront(std::make_shared<int>(1));
    queue.SetClosed(true);
    auto item = std::make_shared<int>(2);
    std::weak_ptr<int> watch = item;
    EXPECT_FALSE(queue.PushFront(std::move(item)));
    EXPECT_FALSE(queue.PushBack(std::make_shared<int>(3)));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(queue.Size(), 1u);
    queue.SetClosed(false);
    EXPECT_FALSE(queue.PushFront(std::make_shared<int>(4)));
    EXPECT_EQ(queue.Size(), 2u);
}

TEST(ConcurrentQueue, ClearReleasesEveryElement) {
    ConcurrentQueue<std::shared_ptr<int>> queue;
    auto item = std::make_shared<int>(1);
    std::weak_ptr<int> watch = item;
    queue.PushFront(std::move(item));
    queue.Clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(queue.Size(), 0u);
}

} // namespace
