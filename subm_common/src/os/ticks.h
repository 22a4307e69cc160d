#pragma once

#include "platform/tick_counter.h"

#include <cstdint>

namespace os {

// Conversions between ticks of the performance counter and time units. Each multiply-divide uses a
// 128-bit intermediate and truncates; a result beyond 64 bits is clamped to UINT64_MAX. A frequency of
// 0 gives 0 from every conversion that divides by it. The forms without a frequency use
// GetTickFrequency. None takes a lock or allocates.
uint64_t MsToTicks(uint64_t ms, uint64_t frequency);
uint64_t MsToTicks(uint64_t ms);
uint64_t SecToTicks(uint64_t s, uint64_t frequency);
uint64_t SecToTicks(uint64_t s);
uint64_t TicksToMs(uint64_t ticks, uint64_t frequency);
uint64_t TicksToMs(uint64_t ticks);

// The counter in microseconds and in milliseconds; 0 without a counter.
int64_t NowMicroseconds();
int64_t NowMilliseconds();

} // namespace os
