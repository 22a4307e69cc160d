/*
 * Converts between counter ticks and time through MulDivU64, which supplies the truncation, the
 * clamping and the result for a zero divisor.
 */
#include "os/ticks.h"

#include "os/mul_div.h"

namespace os {
namespace {

constexpr uint64_t kMsPerSecond = 1000;
constexpr uint64_t kUsPerSecond = 1000000;

// Values of 2^63 or more become 2^63 - 1, so the clock functions never return a negative time.
int64_t ClampToSigned(uint64_t v) {
    constexpr uint64_t kMax = uint64_t{1} << 63;
    return static_cast<int64_t>(v < kMax ? v : kMax - 1);
}

} // namespace

uint64_t MsToTicks(uint64_t ms, uint64_t frequency) {
    return MulDivU64(ms, frequency, kMsPerSecond);
}
uint64_t MsToTicks(uint64_t ms) {
    return MsToTicks(ms, GetTickFrequency());
}

uint64_t SecToTicks(uint64_t s, uint64_t frequency) {
    // Dividing by 1 leaves a plain product, used here for its clamping.
    return MulDivU64(s, frequency, 1);
}
uint64_t SecToTicks(uint64_t s) {
    return SecToTicks(s, GetTickFrequency());
}

uint64_t TicksToMs(uint64_t ticks, uint64_t frequency) {
    // At a frequency of 10000, 15 ticks are 15000 / 10000, which truncates to 1 ms.
    return MulDivU64(ticks, kMsPerSecond, frequency);
}
uint64_t TicksToMs(uint64_t ticks) {
    return TicksToMs(ticks, GetTickFrequency());
}

int64_t NowMicroseconds() {
    return ClampToSigned(MulDivU64(GetTicks(), kUsPerSecond, GetTickFrequency()));
}

int64_t NowMilliseconds() {
    return ClampToSigned(TicksToMs(GetTicks()));
}

} // namespace os
