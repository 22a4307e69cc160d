#pragma once

#include <cstdint>

namespace os {

// The monotonic performance counter in ticks; 0 when it cannot be read. Takes no lock.
uint64_t GetTicks();

// Ticks per second, read once and kept; 0 when there is no counter.
uint64_t GetTickFrequency();

} // namespace os
