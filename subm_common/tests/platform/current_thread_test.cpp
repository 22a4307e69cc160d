/*
 * Checks the calling thread's id, last error code, nice value and scheduling policy against what
 * the kernel reports. Tests that change priority do so on a short-lived thread and read the result
 * back there. Raising priority depends on the privileges of the process, so those tests accept
 * either the full effect or a refusal that changes nothing.
 */
#include "platform/current_thread.h"

#include "os/my_thread.h"
#include "os/thread_priority.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Linux keeps a nice value for each thread, so passing the thread id reads this thread's value and
// not the main thread's.
int CurrentNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

int CurrentPolicy() {
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    return policy;
}

// Priority changes stay on a thread of their own so that no other test sees them.
void OnFreshThread(const std::function<void()>& body) {
    // Joining before returning lets the body capture the caller's locals by reference.
    std::thread(body).join();
}

TEST(CurrentThread, IdIsKernelThreadId) {
    EXPECT_EQ(os::GetCurrentThreadId(), static_cast<uint32_t>(gettid()));
    uint32_t other = 0;
    OnFreshThread([&] { other = os::GetCurrentThreadId(); });
    EXPECT_NE(other, os::GetCurrentThreadId());
}

TEST(CurrentThread, LastErrorCodeIsErrno) {
    errno = ENOENT;
    EXPECT_EQ(os::GetLastErrorCode(), static_cast<uint32_t>(ENOENT));
}

struct NiceCase {
    int level;
    int nice;
};

class LowerPriority : public testing::TestWithParam<NiceCase> {};

TEST_P(LowerPriority, SetsNiceValueOfCallingThreadOnly) {
    const int before = CurrentNice();
    OnFreshThread([] {
        EXPECT_EQ(os::SetCurrentThreadPriorityLevel(GetParam().level), 0u);
        EXPECT_EQ(CurrentNice(), GetParam().nice);
    });
    EXPECT_EQ(CurrentNice(), before);
}

// Levels below normal map to higher nice values, and raising the nice value needs no privilege, so
// these cases must succeed for an ordinary user.
INSTANTIATE_TEST_SUITE_P(Levels, LowerPriority,
                         testing::Values(NiceCase{-15, 19}, NiceCase{-2, 10}, NiceCase{-1, 5}));

TEST(CurrentThread, RaisedPrioritySucceedsOrReportsRefusal) {
    OnFreshThread([] {
        const int before = CurrentNice();
        const uint32_t rc = os::SetCurrentThreadPriorityLevel(2);
        if (rc == 0) {
            EXPECT_EQ(CurrentNice(), -10);
        } else {
            // The kernel may refuse a lower nice value with either code, and the thread must then
            // keep the value it had.
            EXPECT_TRUE(rc == EACCES || rc == EPERM) << rc;
            EXPECT_EQ(CurrentNice(), before);
        }
    });
}

TEST(CurrentThread, TimeCriticalIsFifoOrReportsRefusal) {
    OnFreshThread([] {
        // Kind 2 with delta 0 is level 15, which asks for real-time scheduling and not just a nice
        // value.
        const uint32_t rc = os::SetCurrentThreadPriority(2, 0);
        if (rc == 0) {
            EXPECT_EQ(CurrentPolicy(), SCHED_FIFO);
            // Back to normal scheduling.
            EXPECT_EQ(os::SetCurrentThreadPriority(0, 0), 0u);
            EXPECT_EQ(CurrentPolicy(), SCHED_OTHER);
        } else {
            EXPECT_EQ(rc, static_cast<uint32_t>(EPERM));
            EXPECT_EQ(CurrentPolicy(), SCHED_OTHER);
        }
    });
}

// Records the nice value its thread runs at.
class NiceProbe final : public os::MyThread {
public:
    explicit NiceProbe(int priorityClass) { _priorityClass = priorityClass; }
    // Stopped here because Run is virtual: once this destructor ends, the object is no longer a
    // NiceProbe.
    ~NiceProbe() override { Stop(1); }
    int32_t Run() override { return CurrentNice(); }
};

// Class 1 is level -2, which gives nice 10, and class 0 is level -15, which gives nice 19. Run
// returns the value, so GetResult is read after Stop.
TEST(CurrentThread, WorkerThreadRunsAtItsPriorityClass) {
    NiceProbe lowest(1);
    ASSERT_TRUE(lowest.Start(0));
    lowest.Stop(1);
    EXPECT_EQ(lowest.GetResult(), 10);

    NiceProbe idle(0);
    ASSERT_TRUE(idle.Start(0));
    idle.Stop(1);
    EXPECT_EQ(idle.GetResult(), 19);
}

} // namespace
