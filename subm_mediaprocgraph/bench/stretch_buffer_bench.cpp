// One 1 ms push and pull at 48000 Hz with the receiver's delays (15 and 30 ms), and the searches that a
// correction runs over a full ring.
#include "rtp/stretch_buffer.h"
#include "rtp/stretch_search.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr unsigned kRate = 48000;
constexpr size_t kFrame = 48;
// 50 ms at 48000 Hz, which equals the capacity of 45 plus the reserve of 5 below, taken in
// milliseconds.
constexpr size_t kFullRing = 2400;

dsp::StretchBufferConfig ReceiverConfig() {
    dsp::StretchBufferConfig config;
    config.controlWindow = 1000;
    config.stageWindow = 1000;
    config.capacity = 45;
    config.minLevel = 15;
    config.maxLevel = 30;
    config.reserve = 5;
    config.minPeriod = 0.5f;
    config.maxPeriod = 2.0f;
    config.silenceThresholdDb = -50.0f;
    config.periodPeakThresholdDb = -20.0f;
    return config;
}

// A sine of amplitude 0.5 with a period of 109 samples, about 440 Hz. A frame of 48 samples covers
// less than half a period, so pushing it repeatedly gives a jump at each frame border, not a
// continuous tone.
std::vector<float> Tone(size_t n) {
    std::vector<float> samples(n);
    for (size_t i = 0; i < n; ++i) {
        samples[i] =
            0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 109.0));
    }
    return samples;
}

std::shared_ptr<dsp::StretchBuffer> SteadyBuffer(const std::vector<float>& frame) {
    auto buffer = dsp::CreateStretchBuffer(ReceiverConfig(), kRate, L"Bench", true);
    // Puts the input one frame ahead; the loops then push and pull equal amounts, so this lead
    // does not grow from their calls.
    buffer->Push(frame.data(), frame.size());
    return buffer;
}

// Returns seconds, the unit that SetIterationTime expects.
template <typename Op> double Seconds(Op&& op) {
    const auto start = std::chrono::steady_clock::now();
    op();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PushThenPull1ms(benchmark::State& state) {
    const std::vector<float> frame = Tone(kFrame);
    std::vector<float> out(kFrame);
    auto buffer = SteadyBuffer(frame);
    for (auto _ : state) {
        buffer->Push(frame.data(), kFrame);
        buffer->Pull(out.data(), kFrame);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PushThenPull1ms);

// Push and pull timed apart (the clock reads are included in each).
void BM_Push1ms(benchmark::State& state) {
    const std::vector<float> frame = Tone(kFrame);
    std::vector<float> out(kFrame);
    auto buffer = SteadyBuffer(frame);
    for (auto _ : state) {
        state.SetIterationTime(Seconds([&] { buffer->Push(frame.data(), kFrame); }));
        // Not timed, but needed: without it the input would pile up from one iteration to the
        // next.
        buffer->Pull(out.data(), kFrame);
    }
}
BENCHMARK(BM_Push1ms)->UseManualTime();

void BM_Pull1ms(benchmark::State& state) {
    const std::vector<float> frame = Tone(kFrame);
    std::vector<float> out(kFrame);
    auto buffer = SteadyBuffer(frame);
    for (auto _ : state) {
        // Supplies the frame that the timed pull takes, outside the measured span.
        buffer->Push(frame.data(), kFrame);
        state.SetIterationTime(Seconds([&] { buffer->Pull(out.data(), kFrame); }));
        benchmark::DoNotOptimize(out.data());
    }
}
// Reports the times handed to SetIterationTime instead of the library's own measurement of the
// whole loop body.
BENCHMARK(BM_Pull1ms)->UseManualTime();

// The scans of a correction over a full ring of tone without silence.
void BM_SearchesOverFullRing(benchmark::State& state) {
    const std::vector<float> held = Tone(kFullRing);
    // The data lies in one piece, as in a ring that does not wrap, so the second span is empty.
    // The spans only view held, which must outlive them.
    const dsp::SampleRing::Spans spans{std::span<const float>(held), {}};
    // 24 and 96 samples are 0.5 and 2 ms, the period range of ReceiverConfig, and -50 dB is its
    // silence threshold.
    const dsp::IntervalLimits limits{240, 24, 96, dsp::DbToLinear(-50), 0.0001f};
    for (auto _ : state) {
        // Both searches read const samples, so each iteration scans the same data; the reported
        // time is their sum.
        benchmark::DoNotOptimize(dsp::FindSilenceToDelete(spans, limits));
        benchmark::DoNotOptimize(dsp::FindPeriod(spans, limits, true));
    }
}
BENCHMARK(BM_SearchesOverFullRing);

} // namespace
