/*
 * Times the clock reads and the arithmetic that converts their values, one call per iteration.
 */
#include "os/mul_div.h"
#include "os/ticks.h"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

void BM_GetTicks(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(os::GetTicks());
}
BENCHMARK(BM_GetTicks);

void BM_TicksToMs(benchmark::State& state) {
    uint64_t ticks = os::GetTicks();
    for (auto _ : state) {
        benchmark::DoNotOptimize(os::TicksToMs(ticks));
        // A new argument each time keeps the compiler from computing the conversion once and
        // reusing it.
        ++ticks;
    }
}
BENCHMARK(BM_TicksToMs);

void BM_NowMicroseconds(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(os::NowMicroseconds());
}
BENCHMARK(BM_NowMicroseconds);

void BM_MulDiv64(benchmark::State& state) {
    // Starts from a real tick count, so the operands have a realistic size.
    int64_t counter = static_cast<int64_t>(os::GetTicks());
    for (auto _ : state) {
        benchmark::DoNotOptimize(os::MulDiv64(counter, 48000, 1000000000));
        ++counter;
    }
}
BENCHMARK(BM_MulDiv64);

} // namespace
