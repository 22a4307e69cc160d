#pragma once

#include <chrono>
#include <functional>

namespace test {

// How long a test waits for something that should happen at once on an idle machine.
inline constexpr std::chrono::milliseconds kWaitDeadline = std::chrono::seconds(20);

// Waits until done holds, looking again every poll; false once the deadline has passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kWaitDeadline,
               std::chrono::milliseconds poll = std::chrono::milliseconds(1));

} // namespace test
