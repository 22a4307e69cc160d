/*
 * Times path normalizing, joining and case-blind comparison on fixed, typical inputs. Each result
 * goes through DoNotOptimize, so the work cannot be dropped as unused.
 */
#include "fs/normalize_path.h"
#include "fs/path.h"

#include <benchmark/benchmark.h>

namespace {

void BM_NormalizePlainPath(benchmark::State& state) {
    const std::wstring path = L"/home/operator/brevant/storage/ConversationInfo-12345.json";
    for (auto _ : state) {
        // NormalizePath changes its argument, so each iteration needs a fresh copy; the time of
        // that copy is part of the result.
        std::wstring copy = path;
        fs::NormalizePath(copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_NormalizePlainPath);

void BM_NormalizeDotsAndBackslashes(benchmark::State& state) {
    const std::wstring path = L"C:\\brevant\\.\\bin\\..\\storage\\\\edit\\..\\ConversationInfo-12345.json";
    for (auto _ : state) {
        std::wstring copy = path;
        fs::NormalizePath(copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_NormalizeDotsAndBackslashes);

void BM_JoinPath(benchmark::State& state) {
    const std::wstring directory = L"/home/operator/brevant/storage";
    for (auto _ : state)
        benchmark::DoNotOptimize(fs::JoinPath(directory, L"ConversationInfo-12345.json"));
}
BENCHMARK(BM_JoinPath);

void BM_CompareNoCase(benchmark::State& state) {
    // Apart from case, the names first differ at the last digit of the milliseconds (345 and 346),
    // so nearly the whole length has to be compared.
    for (auto _ : state)
        benchmark::DoNotOptimize(fs::CompareNoCase(L"brevant-desktop-2024-01-02 10_11_12.345.log",
                                                   L"Brevant-Desktop-2024-01-02 10_11_12.346.LOG"));
}
BENCHMARK(BM_CompareNoCase);

} // namespace
