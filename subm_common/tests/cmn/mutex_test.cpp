/*
 * Checks the annotated mutex wrappers with real threads: waiting on a condition variable,
 * unlocking early and locking recursively.
 */
#include "cmn/mutex.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

class Counter {
public:
    void Add() {
        cmn::LockGuard lock(_mutex);
        ++_value;
        _changed.notify_all();
    }
    bool WaitFor(int value) {
        cmn::UniqueLock lock(_mutex);
        // wait_for takes the standard lock inside the wrapper. It calls the predicate with the
        // mutex held, but the analysis looks at the lambda on its own and cannot see that.
        return _changed.wait_for(lock.Std(), 30s,
                                 [&]() NO_THREAD_SAFETY_ANALYSIS { return _value >= value; });
    }

private:
    cmn::Mutex _mutex;
    std::condition_variable _changed;
    int _value GUARDED_BY(_mutex) = 0;
};

TEST(Mutex, WaiterSeesEveryAddOfOtherThreads) {
    Counter counter;
    std::thread a([&] {
        for (int i = 0; i < 1000; ++i)
            counter.Add();
    });
    std::thread b([&] {
        for (int i = 0; i < 1000; ++i)
            counter.Add();
    });
    EXPECT_TRUE(counter.WaitFor(2000));
    a.join();
    b.join();
}

TEST(Mutex, UnlockedUniqueLockLetsAnotherThreadIn) {
    cmn::Mutex mutex;
    cmn::UniqueLock lock(mutex);
    lock.Unlock();
    std::thread other([&] { cmn::LockGuard inner(mutex); });
    // Returns only if Unlock really let the mutex go.
    other.join();
    lock.Lock();
}

TEST(RecursiveMutex, SameThreadTakesItTwice) {
    cmn::RecursiveMutex mutex;
    cmn::LockGuard outer(mutex);
    EXPECT_TRUE(mutex.try_lock());
    // Balances try_lock; the outer guard releases its own level.
    mutex.unlock();
}

} // namespace
