#pragma once

#include "support/wait_until.h"

#include <chrono>
#include <functional>

namespace test {

// Waits until done holds, running the calling thread's Qt events meanwhile; false after the deadline.
bool WaitProcessingEvents(const std::function<bool()>& done,
                          std::chrono::milliseconds deadline = kWaitDeadline);

} // namespace test
