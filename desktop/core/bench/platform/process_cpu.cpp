/*
 * Adds up the user and system processor time that getrusage reports for the process.
 */
#include "platform/process_cpu.h"

#include <sys/resource.h>

namespace os {
namespace {

constexpr double kUsPerSecond = 1e6;

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / kUsPerSecond;
}

} // namespace

double ProcessCpuSeconds() {
    rusage usage{};
    // A failed call yields 0, which callers cannot tell from a real reading.
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

} // namespace os
