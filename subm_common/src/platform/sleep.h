#pragma once

#include <cstdint>

namespace os {

// Sleeps ms milliseconds on the monotonic clock; 0 or less only yields. Always true.
bool Sleep(int ms);

// Sleeps at least us microseconds on the monotonic clock (waits well below a millisecond work); 0 yields.
void SleepMicroseconds(uint64_t us);

} // namespace os
