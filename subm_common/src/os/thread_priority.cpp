/*
 * Turns a kind and delta, or a priority class, into one of seven levels and applies it to the
 * calling thread.
 */
#include "os/thread_priority.h"

#include "platform/current_thread.h"

namespace os {

int ThreadPriorityLevel(int kind, int delta) {
    const int base = kind == 1 ? 2 : (kind == 2 ? kPriorityTimeCritical : 0);
    // Widened so that no delta can overflow the sum.
    const int64_t sum = int64_t{base} + delta;
    // Sums between the named levels fall back toward 0: kind 2 with delta -1 gives 14, which
    // becomes 2, and kind 0 with delta -14 becomes -2.
    if (sum >= kPriorityTimeCritical)
        return kPriorityTimeCritical;
    if (sum >= 2)
        return 2;
    if (sum <= -kPriorityTimeCritical)
        return -kPriorityTimeCritical;
    if (sum <= -2)
        return -2;
    return static_cast<int>(sum);
}

int PriorityClassLevel(int priorityClass) {
    static constexpr int kLevels[] = {-15, -2, -1, 0, 1, 2, kPriorityTimeCritical};
    return priorityClass >= 0 && priorityClass < 7 ? kLevels[priorityClass] : 0;
}

uint32_t SetCurrentThreadPriority(int kind, int delta) {
    return SetCurrentThreadPriorityLevel(ThreadPriorityLevel(kind, delta));
}

} // namespace os
