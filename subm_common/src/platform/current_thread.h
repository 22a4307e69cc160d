#pragma once

#include <cstdint>

namespace os {

// The calling thread's system id (the kernel thread id).
uint32_t GetCurrentThreadId();

// The calling thread's last system error code (errno).
uint32_t GetLastErrorCode();

// Sets the calling thread's priority level: +15 is time-critical (real-time FIFO scheduling), the levels
// -15, -2, -1, 0, +1 and +2 are nice values under normal scheduling, any other level is treated as 0.
// Returns 0, or the system error code when the system refuses (EPERM or EACCES without privilege).
uint32_t SetCurrentThreadPriorityLevel(int level);

} // namespace os
