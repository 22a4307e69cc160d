#pragma once

#include <cstdint>

namespace os {

// Thread priority levels: -15 idle, -2 lowest, -1 below normal, 0 normal, +1 above normal, +2 highest,
// +15 time-critical.
constexpr int kPriorityTimeCritical = 15;

// Sets the calling thread's priority: kind 1 starts from +2 (highest), kind 2 from +15 (time-critical),
// any other kind from 0; delta is added and the sum mapped onto a level (ThreadPriorityLevel). Returns 0,
// or the system error code when the system refuses; the thread then keeps the priority it had.
uint32_t SetCurrentThreadPriority(int kind, int delta);

// The level that SetCurrentThreadPriority(kind, delta) sets.
int ThreadPriorityLevel(int kind, int delta);

// The level of a worker thread's priority class: 0 to 6 give -15, -2, -1, 0, +1, +2, +15; any other
// class gives 0.
int PriorityClassLevel(int priorityClass);

} // namespace os
