/*
 * Checks a mutex that is made on first use and shared by reference counting. AddRef comes before
 * Mutex, and Release gives the reference back. The first use leaves one extra reference in the
 * count, so paired calls settle at 1 and the mutex stays alive.
 */
#include "cmn/lazy_global_mutex.h"

#include <array>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <thread>

namespace {

// Static instances: the mutexes they make live until the process ends, as in the program.
constinit LazyGlobalMutex g_fresh[16];
constinit LazyGlobalMutex g_paired;

TEST(LazyGlobalMutex, ConcurrentFirstUsersMakeOneMutex) {
    for (LazyGlobalMutex& lock : g_fresh) {
        // The latch lets both threads go together so that their first AddRef calls compete. An
        // instance can be first used only once, hence the array of fresh ones.
        std::latch start(2);
        std::array<std::mutex*, 2> seen{};
        auto user = [&](size_t i) {
            start.arrive_and_wait();
            lock.AddRef();
            seen[i] = &lock.Mutex();
        };
        std::thread first(user, 0);
        std::thread second(user, 1);
        first.join();
        second.join();
        EXPECT_EQ(seen[0], seen[1]);
        // Two AddRef calls plus the extra reference.
        EXPECT_EQ(lock.GetUsers(), 3);
    }
}

TEST(LazyGlobalMutex, ReleaseAfterPairedCallsNeverDestroys) {
    g_paired.AddRef();
    std::mutex* const made = &g_paired.Mutex();
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(g_paired.AddRef());
        EXPECT_EQ(&g_paired.Mutex(), made);
        std::lock_guard guard(g_paired.Mutex());
        // The guard still holds the mutex here and unlocks it afterwards, so this Release must not
        // destroy it.
        EXPECT_FALSE(g_paired.Release());
    }
    // Pairs the AddRef made before the loop, taking the count from 2 to 1.
    EXPECT_FALSE(g_paired.Release());
    EXPECT_EQ(g_paired.GetUsers(), 1);
    EXPECT_EQ(&g_paired.Mutex(), made);
}

TEST(LazyGlobalMutex, GuardsConcurrentUsers) {
    static constinit LazyGlobalMutex lock;
    constexpr int kThreads = 8;
    constexpr int kRounds = 1000;
    int counter = 0;
    std::latch start(kThreads);
    std::array<std::thread, kThreads> threads;
    for (std::thread& t : threads) {
        t = std::thread([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                lock.AddRef();
                {
                    std::lock_guard guard(lock.Mutex());
                    ++counter;
                }
                lock.Release();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
    EXPECT_EQ(lock.GetUsers(), 1);
}

} // namespace
