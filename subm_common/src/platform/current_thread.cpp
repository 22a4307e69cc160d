#include "platform/current_thread.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace os {
namespace {

constexpr int kTimeCriticalLevel = 15;
// Real-time priority of time-critical threads: above ordinary real-time work, below the system's own.
constexpr int kTimeCriticalFifoPriority = 10;

int NiceValueForLevel(int level) {
    switch (level) {
    case -15:
        return 19;
    case -2:
        return 10;
    case -1:
        return 5;
    case 1:
        return -5;
    case 2:
        return -10;
    default:
        return 0;
    }
}

uint32_t SetTimeCritical() {
    sched_param param{};
    param.sched_priority = std::clamp(kTimeCriticalFifoPriority, sched_get_priority_min(SCHED_FIFO),
                                      sched_get_priority_max(SCHED_FIFO));
    return static_cast<uint32_t>(pthread_setschedparam(pthread_self(), SCHED_FIFO, &param));
}

uint32_t SetNiceLevel(int level) {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy != SCHED_OTHER) {
        param.sched_priority = 0;
        if (const int rc = pthread_setschedparam(pthread_self(), SCHED_OTHER, &param); rc != 0)
            return static_cast<uint32_t>(rc);
    }
    // On Linux a nice value set for a thread id applies to that thread alone.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), NiceValueForLevel(level)) != 0)
        return static_cast<uint32_t>(errno);
    return 0;
}

} // namespace

uint32_t GetCurrentThreadId() {
    // A thread's id never changes: ask the system once per thread.
    thread_local const auto id = static_cast<uint32_t>(gettid());
    return id;
}

uint32_t GetLastErrorCode() {
    return static_cast<uint32_t>(errno);
}

uint32_t SetCurrentThreadPriorityLevel(int level) {
    return level == kTimeCriticalLevel ? SetTimeCritical() : SetNiceLevel(level);
}

} // namespace os
