/*
 * Plays a synthetic stream over two simulated networks and judges the playout report. Scenario
 * builds the input from one impairment for each network, RunStream plays it, and the tests compare
 * the counters, latency and output with fixed bounds or with an unimpaired run from Clean. The
 * drift suite instead gives the sender a clock error and checks that the buffer level is brought
 * back into its band.
 */
#include "support/impaired_stream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace mediatest;

constexpr int64_t kRunMs = 800;
// Long enough for the clock error to matter: 1000 ppm over 6000 ms adds up to 6 ms of surplus or
// missing sound.
constexpr int64_t kDriftRunMs = 6000;
constexpr uint64_t kImpulseAt = kStreamRate / 2; // half a second in
constexpr double kMaxSwapDelayMs = 2.0;
constexpr double kDriftPpm = 1000;            // 0.1 %
constexpr int64_t kLongestExcursionMs = 2500; // a control window and a stage window, and some
constexpr int64_t kPacket = kPacketFrames;
constexpr int64_t kMaxPeriod = 2 * kPacket; // the longest interval the buffer repeats or removes

// Each scenario gets the same tone and impulse position, so the runs of one length differ only in
// their impairments and can be compared sample by sample.
StreamScenario Scenario(const Impairment& a, const Impairment& b, int64_t durationMs = kRunMs) {
    StreamScenario scenario;
    scenario.networkA = a;
    scenario.networkB = b;
    scenario.durationMs = durationMs;
    scenario.signal = Tone;
    scenario.impulseAt = kImpulseAt;
    return scenario;
}

PlayoutReport Clean() {
    return RunStream(Scenario({}, {}));
}

TEST(ImpairedStream, CleanRunPlaysTheImpulseWithoutUnderrun) {
    const PlayoutReport clean = Clean();
    ASSERT_TRUE(clean.completed);
    EXPECT_EQ(clean.underruns, 0u);
    EXPECT_EQ(clean.concealed, 0u);
    EXPECT_GT(clean.latencyMs, 0.0);
}

// The impairment hits one network at a time, first A and then B, so the other still delivers each
// packet. The output must equal the clean run exactly; a merely similar sound or a concealed gap
// fails.
TEST(ImpairedStream, LossOnOneNetworkOnlyPlaysAsWithoutLoss) {
    const PlayoutReport clean = Clean();
    ASSERT_TRUE(clean.completed);
    Impairment duplicates;
    duplicates.duplicatePeriod = 5;
    const std::vector<Impairment> cases = {Impairment::Loss(7, 1), Impairment::Loss(50, 5), duplicates};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        for (bool onA : {true, false}) {
            const PlayoutReport lossy = RunStream(onA ? Scenario(cases[i], {}) : Scenario({}, cases[i]));
            ASSERT_TRUE(lossy.completed);
            EXPECT_EQ(lossy.concealed, 0u);
            EXPECT_EQ(lossy.output, clean.output);
        }
    }
}

TEST(ImpairedStream, AdjacentSwapsLoseNothingAndAddAtMostTwoMs) {
    const PlayoutReport clean = Clean();
    for (uint32_t period : {10u, 3u}) {
        SCOPED_TRACE("every " + std::to_string(period));
        const PlayoutReport swapped =
            RunStream(Scenario(Impairment::Swaps(period), Impairment::Swaps(period)));
        ASSERT_TRUE(swapped.completed);
        EXPECT_EQ(swapped.dropped, 0u);
        EXPECT_EQ(swapped.concealed, 0u);
        EXPECT_EQ(swapped.underruns, 0u);
        EXPECT_LE(swapped.latencyMs - clean.latencyMs, kMaxSwapDelayMs);
    }
}

TEST(ImpairedStream, JitterBelowRecvDelayCausesNoUnderrun) {
    const StreamScenario base = Scenario({}, {});
    // One millisecond less than the receive delay, in microseconds: a delay of 5 ms would give
    // 4000 us, and the loop would try 2000 and 4000.
    const int64_t belowDelayUs = base.delay * 1000 - 1000;
    for (int64_t us : {belowDelayUs / 2, belowDelayUs}) {
        SCOPED_TRACE(std::to_string(us) + " us");
        const PlayoutReport jittered =
            RunStream(Scenario(Impairment::Jitter(us, 1), Impairment::Jitter(us, 2)));
        ASSERT_TRUE(jittered.completed);
        EXPECT_EQ(jittered.underruns, 0u);
        EXPECT_EQ(jittered.streamStops, 0u);
    }
}

// The lengths in pulls of the runs of levels outside [low, high] that ended.
std::vector<int64_t> Excursions(const std::vector<int64_t>& levels, int64_t low, int64_t high) {
    std::vector<int64_t> runs;
    int64_t run = 0;
    for (int64_t level : levels) {
        // Both bounds belong to the band, so a level equal to low or high ends a run.
        const bool outside = level < low || level > high;
        if (outside) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    // A run still open at the end is left out, since its full length is unknown. With the band [4,
    // 6], the levels 5, 9, 9, 5, 9 give one run of 2.
    return runs;
}

struct DriftCase {
    const char* name;
    double ppm;
    bool stretchOnPull;
};

class ImpairedStreamDrift : public testing::TestWithParam<DriftCase> {};

TEST_P(ImpairedStreamDrift, WithPausesReturnsIntoTheBandWithoutOverflowOrUnderrun) {
    const DriftCase& c = GetParam();
    StreamScenario scenario = Scenario({}, {}, kDriftRunMs);
    scenario.stretchOnPull = c.stretchOnPull;
    scenario.driftPpm = c.ppm;
    scenario.signal = SpeechLike;
    const PlayoutReport drifted = RunStream(scenario);
    ASSERT_TRUE(drifted.completed);
    EXPECT_EQ(drifted.overflows, 0u);
    EXPECT_EQ(drifted.underruns, 0u);
    // A faster sender fills the buffer, so frames have to be deleted; a slower one drains it, so
    // frames have to be inserted. Requiring more than zero shows that the correction really ran.
    EXPECT_GT(c.ppm > 0 ? drifted.deleted : drifted.inserted, 0u);
    // Levels after a pull, a packet below what the buffer held; a correction waits for a whole
    // window's peak to leave the band, so the level may stray by up to a period beyond it.
    const int64_t low = scenario.delay * kPacket - kPacket;
    // Counted in packets, the band runs from delay - 1 to delayMax. With two packets of slack, the
    // checks on the extremes below allow delay - 3 to delayMax + 2.
    const int64_t high = scenario.delayMax * kPacket;
    // Runs are counted in pulls and the limit in milliseconds, so one pull counts as one
    // millisecond. A run left open at the end is not seen here, but the checks on the lowest and
    // highest level still bound it.
    for (int64_t run : Excursions(drifted.levels, low, high))
        EXPECT_LE(run, kLongestExcursionMs);
    EXPECT_GE(drifted.levelMin, low - kMaxPeriod);
    EXPECT_LE(drifted.levelMax, high + kMaxPeriod);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImpairedStreamDrift,
                         testing::Values(DriftCase{"SenderFaster", kDriftPpm, false},
                                         DriftCase{"SenderSlower", -kDriftPpm, false},
                                         DriftCase{"SenderFasterAdaptOnPull", kDriftPpm, true}),
                         [](const testing::TestParamInfo<DriftCase>& info) { return info.param.name; });

} // namespace
