#include "platform/sleep.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace os {
namespace {

constexpr uint64_t kNsPerUs = 1000;
constexpr uint64_t kNsPerSecond = 1000000000;

// Sleeps until now + ns on CLOCK_MONOTONIC; a signal does not cut the sleep short.
void SleepNanoseconds(uint64_t ns) {
    if (ns == 0) {
        sched_yield();
        return;
    }
    timespec deadline{};
    if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0)
        return;
    const uint64_t total = static_cast<uint64_t>(deadline.tv_nsec) + ns % kNsPerSecond;
    deadline.tv_sec += static_cast<time_t>(ns / kNsPerSecond + total / kNsPerSecond);
    deadline.tv_nsec = static_cast<long>(total % kNsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // namespace

bool Sleep(int ms) {
    SleepNanoseconds(ms > 0 ? static_cast<uint64_t>(ms) * 1000 * kNsPerUs : 0);
    return true;
}

void SleepMicroseconds(uint64_t us) {
    // Beyond this the sleep would outlast any uptime; the cap keeps the nanosecond count in range.
    constexpr uint64_t kMaxUs = uint64_t{1} << 50;
    SleepNanoseconds((us < kMaxUs ? us : kMaxUs) * kNsPerUs);
}

} // namespace os
