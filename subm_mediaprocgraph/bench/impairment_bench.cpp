// What the receiving side makes of an impaired network: one row per impairment, run on virtual time.
#include "support/impaired_stream.h"

#include <benchmark/benchmark.h>
#include <functional>

namespace {

using namespace mediatest;

constexpr int64_t kRunMs = 10000;
// Late, so that drift has had its effect, and in a packet that no loss pattern below hits.
constexpr uint64_t kImpulseAt = kStreamRate * 9 + kPacketFrames * 7 + 11;
// Over the 10000 ms run this adds up to 10 ms between the two clocks.
constexpr double kDriftPpm = 1000; // 0.1 %
constexpr double kSamplesPerMs = kStreamRate / 1000.0;

// Common starting point: an impairment is applied on top of it, so a row differs from the clean
// one only in the fields its lambda sets.
StreamScenario Base() {
    StreamScenario scenario;
    scenario.durationMs = kRunMs;
    scenario.signal = Tone;
    scenario.impulseAt = kImpulseAt;
    return scenario;
}

double CleanLatencyMs() {
    // The unimpaired stream is run once, on first use, and its latency kept. Run asks for it after
    // the timing loop, so the extra run does not count towards a row's time.
    static const double latency = RunStream(Base()).latencyMs;
    return latency;
}

void Run(benchmark::State& state, const std::function<void(StreamScenario&)>& impair) {
    StreamScenario scenario = Base();
    impair(scenario);
    // Overwritten by each iteration; with the single iteration set in Register, the counters
    // describe exactly one run.
    PlayoutReport report;
    for (auto _ : state)
        report = RunStream(scenario);
    if (!report.completed)
        state.SkipWithError("a datagram did not reach the receiver");
    state.counters["underruns"] = static_cast<double>(report.underruns);
    state.counters["inserted"] = static_cast<double>(report.inserted);
    state.counters["deleted"] = static_cast<double>(report.deleted);
    // Levels are reported in samples. At a rate of 48000, for example, 720 samples would show as
    // 15 ms.
    state.counters["levelMinMs"] = static_cast<double>(report.levelMin) / kSamplesPerMs;
    state.counters["levelMaxMs"] = static_cast<double>(report.levelMax) / kSamplesPerMs;
    state.counters["lost"] = static_cast<double>(report.concealed);
    state.counters["overflows"] = static_cast<double>(report.overflows);
    state.counters["latencyMs"] = report.latencyMs; // -1: the impulse was not played
    // Without a played impulse there is no latency to compare, so the column is left out instead
    // of showing a difference from -1.
    if (report.latencyMs >= 0)
        state.counters["addedMs"] = report.latencyMs - CleanLatencyMs();
}

void Register() {
    struct Row {
        const char* name;
        std::function<void(StreamScenario&)> impair;
    };
    // Loss takes the period first and then the number lost in it: Loss(200, 5) is the row of 5 in
    // 200.
    const Row rows[] = {
        {"clean", [](StreamScenario&) {}},
        {"loss_1_in_20_net_a", [](StreamScenario& s) { s.networkA = Impairment::Loss(20, 1); }},
        {"loss_1_in_20_both", [](StreamScenario& s) { s.networkA = s.networkB = Impairment::Loss(20, 1); }},
        {"burst_5_in_200_both",
         [](StreamScenario& s) { s.networkA = s.networkB = Impairment::Loss(200, 5); }},
        {"duplicate_1_in_5",
         [](StreamScenario& s) { s.networkA.duplicatePeriod = s.networkB.duplicatePeriod = 5; }},
        {"swap_1_in_10", [](StreamScenario& s) { s.networkA.swapPeriod = s.networkB.swapPeriod = 10; }},
        {"jitter_2ms",
         [](StreamScenario& s) {
             // The argument is in microseconds, 2000 for 2 ms. The second argument differs, so the
             // two networks are not set up alike.
             s.networkA = Impairment::Jitter(2000, 1), s.networkB = Impairment::Jitter(2000, 2);
         }},
        {"jitter_4ms",
         [](StreamScenario& s) {
             s.networkA = Impairment::Jitter(4000, 1), s.networkB = Impairment::Jitter(4000, 2);
         }},
        {"jitter_8ms",
         [](StreamScenario& s) {
             s.networkA = Impairment::Jitter(8000, 1), s.networkB = Impairment::Jitter(8000, 2);
         }},
        {"drift_+0.1%_tone", [](StreamScenario& s) { s.driftPpm = kDriftPpm; }},
        {"drift_-0.1%_tone", [](StreamScenario& s) { s.driftPpm = -kDriftPpm; }},
        {"drift_+0.1%_speech",
         [](StreamScenario& s) {
             // Same drift as the matching tone row, so a difference between the two comes from the
             // signal.
             s.driftPpm = kDriftPpm;
             s.signal = SpeechLike;
         }},
        {"drift_-0.1%_speech",
         [](StreamScenario& s) {
             s.driftPpm = -kDriftPpm;
             s.signal = SpeechLike;
         }},
    };
    // The lambda copies row.impair because the table is local and the benchmarks run after
    // Register has returned.
    for (const Row& row : rows)
        benchmark::RegisterBenchmark(row.name,
                                     [impair = row.impair](benchmark::State& state) { Run(state, impair); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
}

// Registers the rows during static initialisation, before the library runs its benchmarks. The
// comma turns the void call into a value that can initialise a constant.
const bool kRegistered = (Register(), true);

} // namespace
