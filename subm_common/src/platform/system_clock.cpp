/*
 * Reads the real-time clock and gives it either as one count of 100-ns intervals or as calendar
 * fields.
 */
#include "platform/system_clock.h"

#include <ctime>

namespace os {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochOffset100Ns = 116444736000000000ull;

} // namespace

uint64_t GetSystemTime100Ns() {
    timespec now{};
    // Times before 1970 are refused, as a negative count would wrap in the unsigned sum.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0)
        return 0;
    // One and a half seconds after the start of 1970 gives 10000000 + 5000000 + the offset,
    // 116444736015000000.
    return static_cast<uint64_t>(now.tv_sec) * 10000000 + static_cast<uint64_t>(now.tv_nsec) / 100 +
           kEpochOffset100Ns;
}

bool GetCalendarNow(bool local, cmn::DateTime& out) {
    out = cmn::DateTime();
    timespec now{};
    tm parts{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    if ((local ? localtime_r(&now.tv_sec, &parts) : gmtime_r(&now.tv_sec, &parts)) == nullptr)
        return false;
    // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    out.year = static_cast<uint16_t>(parts.tm_year + 1900);
    out.month = static_cast<uint16_t>(parts.tm_mon + 1);
    out.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    out.day = static_cast<uint16_t>(parts.tm_mday);
    out.hour = static_cast<uint16_t>(parts.tm_hour);
    out.minute = static_cast<uint16_t>(parts.tm_min);
    out.second = static_cast<uint16_t>(parts.tm_sec);
    // tm holds no fraction of a second; this one comes from the same clock reading.
    out.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return true;
}

} // namespace os
