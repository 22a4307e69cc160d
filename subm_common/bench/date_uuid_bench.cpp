/*
 * Times the small text helpers for dates, numbers and UUIDs, each writing into a stack buffer that
 * is reused by all iterations.
 */
#include "cmn/date_time.h"
#include "cmn/uint_to_text.h"
#include "cmn/uuid.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FormatLogDateTime(benchmark::State& state) {
    cmn::DateTime now;
    // The clock is read once, so the loop times formatting alone.
    now.SetLocalNow();
    wchar_t out[cmn::DateTime::kTextSize];
    for (auto _ : state) {
        benchmark::DoNotOptimize(now.FormatDateTime(out, L'/', L':', L' '));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatLogDateTime);

void BM_SetLocalNow(benchmark::State& state) {
    cmn::DateTime now;
    for (auto _ : state) {
        now.SetLocalNow();
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_SetLocalNow);

void BM_UIntToDec(benchmark::State& state) {
    wchar_t out[cmn::kUIntDecTextSize];
    uint64_t value = 1234567890123ull;
    for (auto _ : state) {
        // Counting up gives each iteration a new 13-digit number to convert.
        benchmark::DoNotOptimize(cmn::UIntToDec(value++, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UIntToDec);

void BM_NewUuidText(benchmark::State& state) {
    cmn::Uuid id;
    wchar_t out[cmn::kUuidTextSize];
    for (auto _ : state) {
        cmn::NewUuid(id);
        // Creating the UUID and turning it into text are timed together.
        benchmark::DoNotOptimize(cmn::UuidToString(id, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NewUuidText);

} // namespace
