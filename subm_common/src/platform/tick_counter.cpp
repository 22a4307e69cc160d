/*
 * Counts monotonic time in nanoseconds, so a tick is 1 ns whenever the clock can be read.
 */
#include "platform/tick_counter.h"

#include <ctime>

namespace os {
namespace {

constexpr uint64_t kNsPerSecond = 1000000000;

uint64_t ReadFrequency() {
    timespec now{};
    return clock_gettime(CLOCK_MONOTONIC, &now) == 0 ? kNsPerSecond : 0;
}

} // namespace

uint64_t GetTicks() {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    // 2 s and 5 ns give 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t GetTickFrequency() {
    static const uint64_t frequency = ReadFrequency();
    return frequency;
}

} // namespace os
