/*
 * Times conversion between wide text and UTF-8 in both directions, and the formatting of one log
 * line. The conversions also report throughput, counted in UTF-8 bytes.
 */
#include "text/format.h"
#include "text/utf8.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ToUtf8(benchmark::State& state) {
    const std::wstring text(static_cast<size_t>(state.range(0)), L'\u0416');
    for (auto _ : state)
        benchmark::DoNotOptimize(cmn::ToUtf8(text));
    // U+0416 takes two bytes in UTF-8, so 64 characters count as 128 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_ToUtf8)->Arg(64)->Arg(4096);

void BM_FromUtf8(benchmark::State& state) {
    const std::string bytes = cmn::ToUtf8(std::wstring(static_cast<size_t>(state.range(0)), L'\u0416'));
    for (auto _ : state)
        benchmark::DoNotOptimize(cmn::FromUtf8(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FromUtf8)->Arg(64)->Arg(4096);

void BM_FormatLogLine(benchmark::State& state) {
    const std::wstring name = L"DesktopIntercomClientNetmanager";
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Format(L"%ls: socket %d state %08X sent %lld", name, 17, 0xABCDu, int64_t{123456789}));
}
BENCHMARK(BM_FormatLogLine);

} // namespace
