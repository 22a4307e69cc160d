/*
 * Times one whole aec_Process call at two sample rates, and the engine's own real FFT as a forward
 * and inverse pair at five sizes. Instances, buffers and signals are prepared before the timed
 * loops, so the loops measure processing alone.
 */
#include "dsp/block_fft.h"
#include "dsp/real_fft.h"
#include "ec_wrapper.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One 20 ms frame through aec_Process with float samples, the voice client's formats; range(0) is the
// rate word's index.
void BM_ProcessFrame(benchmark::State& state) {
    // The two arrays are read with the same index and must stay in step: index 1 gives "-uwb" and
    // 960 samples, which is 48000 / 50.
    const char* rates[] = {"-wb", "-uwb"};
    const int frames[] = {320, 960};
    const int index = static_cast<int>(state.range(0));
    const std::vector<std::string> words = {rates[index], "-fpSin", "-fpRin", "-fpSout", "-echoSupp7"};
    aec_Instance* instance = ecw_Create(words);
    if (instance == nullptr) {
        state.SkipWithError("no instance");
        // SkipWithError does not leave the function, so without this return the null instance
        // would go on into the timed loop.
        return;
    }
    const int frame = frames[index];
    std::vector<float> mic(static_cast<size_t>(frame)), far(mic.size()), out(mic.size());
    for (int i = 0; i < frame; ++i) {
        far[static_cast<size_t>(i)] = 0.3f * std::sin(0.05f * static_cast<float>(i));
        mic[static_cast<size_t>(i)] =
            0.2f * std::sin(0.11f * static_cast<float>(i)) + 0.1f * far[static_cast<size_t>(i)];
    }
    // The same input is fed each time while the instance keeps its histories and stage states, so
    // the timing covers a running canceller and not repeated first frames.
    for (auto _ : state) {
        aec_Process(instance, mic.data(), far.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(index == 0 ? "16000 Hz" : "48000 Hz");
    ecw_Destroy(instance);
}
BENCHMARK(BM_ProcessFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RealFft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The spectrum replaces the samples in data, and n / 2 + 1 complex bins take n + 2 floats: 514
    // for n = 512.
    std::vector<float> data(static_cast<size_t>(n + 2)), work(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        data[static_cast<size_t>(i)] = std::sin(0.01f * static_cast<float>(i));
    for (auto _ : state) {
        aec::RealFftForward(n, data.data(), work.data());
        aec::RealFftInverse(n, data.data(), work.data());
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_RealFft)->Arg(512)->Arg(1024)->Arg(1536)->Arg(2048)->Arg(3072)->Unit(benchmark::kMicrosecond);

} // namespace
