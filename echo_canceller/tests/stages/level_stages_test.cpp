/*
 * Checks the stages that turn levels into decisions and gains: activity, companding, half duplex,
 * reference presence, NLP attenuation, microphone gain and the raising of the echo estimate. Most
 * tests build a state by hand, feed it one level per frame and count the frames until the answer
 * changes, so each call depends on the ones before it. The last tests run a vector form and the
 * scalar form on equal input and ask for identical results. Levels are in hundredths of a dB, so
 * -6000 stands for -60 dB.
 */
#include "../support/vector_forms.h"
#include "stages/activity.h"
#include "stages/arc.h"
#include "stages/companding.h"
#include "stages/kernel_family.h"
#include "stages/mic_levelling.h"
#include "stages/nlp_attenuation.h"
#include "stages/reference_detector.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace aec;
using namespace ectest;

TEST(Activity, ToneIsInactiveTwelveFramesAfterItStops) {
    ActivityPair pair{kTrackerFloor, kTrackerFloor};
    // Fifty loud frames settle the pair first; the count of 11 active frames below starts from
    // that settled state.
    for (int f = 0; f < 50; ++f)
        ASSERT_TRUE(UpdateActivity(pair, -2000)) << f;
    for (int f = 1; f <= 11; ++f)
        EXPECT_TRUE(UpdateActivity(pair, -12000)) << f;
    EXPECT_FALSE(UpdateActivity(pair, -12000));
}

TEST(Activity, QuietSteadyLevelIsInactiveAndTestingMovesNothing) {
    ActivityPair pair{kTrackerFloor, kTrackerFloor};
    EXPECT_FALSE(UpdateActivity(pair, -5600));
    // A single update has already taken fast to -5600, so a TestActivity that stored its level
    // would leave -5000 there and fail the next line.
    EXPECT_TRUE(TestActivity(pair, -5000));
    EXPECT_EQ(pair.fast, -5600);
    // The border between quiet and active lies between the -5600 rejected above and this -5499.
    EXPECT_TRUE(UpdateActivity(pair, -5499));
}

TEST(Companding, FixedProfilesIgnoreTheLevel) {
    for (int32_t level : {-12000, -4000, -2000, -1, 500}) {
        EXPECT_EQ(CompandingGain(0, level), 8192);
        // Against the 8192 of profile 0, 11572 is 1.41 times as much (3 dB), 23088 is 2.82 times
        // (9 dB) and 32767 is 4 times (12 dB), the most an int16_t can hold.
        EXPECT_EQ(CompandingGain(4, level), 11572);
        EXPECT_EQ(CompandingGain(6, level), 23088);
        EXPECT_EQ(CompandingGain(7, level), 32767);
    }
}

TEST(Companding, AdaptiveProfilesRaiseQuietOutputOnly) {
    for (int profile = 1; profile <= 3; ++profile) {
        EXPECT_EQ(CompandingGain(profile, -12000), 8192) << "below -45 dB counts as -45 dB";
        EXPECT_NEAR(CompandingGain(profile, 0), 8192, 5) << "0 dB counts as -0.01 dB";
        // The curve starts at 8192, climbs to a plateau that covers at least -35 to -26 dB, and
        // comes back to about 8192 at 0 dB. The plateau is the largest gain, so the loop below
        // starts from it and may only go down.
        const int16_t flat = CompandingGain(profile, -3000);
        EXPECT_EQ(CompandingGain(profile, -3500), flat);
        EXPECT_EQ(CompandingGain(profile, -2600), flat);
        EXPECT_NEAR(CompandingGain(profile, -2500), flat, 2);
        int16_t previous = flat;
        for (int32_t level = -2500; level < 0; level += 37) {
            const int16_t g = CompandingGain(profile, level);
            EXPECT_LE(g, previous) << level;
            previous = g;
        }
        // Profile 1 is compared with the constant 8192 of profile 0, profiles 2 and 3 with the
        // plateau of the one before.
        EXPECT_GT(flat, CompandingGain(profile - 1 > 0 ? profile - 1 : 0, -3000));
    }
}

TEST(HalfDuplex, CurvesStartAtNoAttenuationAndFallWithTheDifference) {
    for (int32_t d = -3000; d < 6000; d += 50)
        EXPECT_EQ(HalfDuplexCurve(0, d), 0);
    for (int depth = 1; depth <= 3; ++depth) {
        EXPECT_EQ(HalfDuplexCurve(depth, 1499), 0);
        // Starting from 0 also rules out a positive value, which would amplify instead of
        // attenuate.
        int32_t previous = 0;
        for (int32_t d = 1500; d < 6000; d += 7) {
            const int32_t a = HalfDuplexCurve(depth, d);
            EXPECT_LE(a, previous) << depth << " " << d;
            previous = a;
        }
        // At a difference of 60 dB each depth has to lie strictly below the one before; for depth
        // 1 that means below the constant 0 of depth 0.
        EXPECT_LT(HalfDuplexCurve(depth, 6000), HalfDuplexCurve(depth - 1, 6000));
    }
}

TEST(HalfDuplex, DepthZeroGivesFullGain) {
    // The state is filled by position, so a field added or moved in ReferenceDetectorState changes
    // what these numbers set.
    ReferenceDetectorState s{{kTrackerFloor, kTrackerFloor}, 0, -6000, -6000, 0, {-10000, -3000, -6000}};
    for (int f = 0; f < 20; ++f) {
        const ReferenceResult r = UpdateReference(s, -1000, -6000, {0, 0, 1});
        EXPECT_EQ(r.hdGain, 0x7FFF);
        EXPECT_TRUE(r.present);
    }
    // The same state goes on with a greater depth, and a single frame has to be enough to bring
    // the gain below full.
    const ReferenceResult deep = UpdateReference(s, -1000, -6000, {3, 0, 3});
    EXPECT_LT(deep.hdGain, 0x7FFF);
}

TEST(ReferenceDetector, PresenceHangsOverForThreeFrames) {
    ReferenceDetectorState s{{kTrackerFloor, kTrackerFloor}, 0, -6000, -6000, 0, {-10000, -3000, -6000}};
    for (int f = 0; f < 10; ++f)
        ASSERT_TRUE(UpdateReference(s, -2000, -6000, {}).present);
    int present = 0;
    // The loop condition makes the update, so the first absent frame ends the count without being
    // counted. The limit of 20 only keeps a detector that never lets go from looping for ever.
    for (int f = 0; f < 20 && UpdateReference(s, -12000, -6000, {}).present; ++f)
        ++present;
    EXPECT_EQ(present, 11 + 2) << "the pair stays active for 11 frames, the hangover two more";
}

TEST(NlpAttenuation, StrengthZeroAllowsNoNlpAttenuation) {
    AttenuationState s{{kTrackerFloor, kTrackerFloor}, 0, 0, -6000};
    std::mt19937 rng(3);
    // C++ does not fix which of the two draws is made first, which does no harm here because every
    // mix of the flags has to give 0.
    for (int f = 0; f < 500; ++f)
        EXPECT_EQ(UpdateAttenuation(s, rng() % 2, rng() % 3 == 0, -3000, 0), 0);
}

TEST(NlpAttenuation, FarEndAloneLetsTheNlpActToTheLimitAndTalkReleasesItAtOnce) {
    AttenuationState s{{kTrackerFloor, kTrackerFloor}, 0, 0, -6000};
    // Forty frames with the second flag false bring the state to 2, where the requested -9000 is
    // cut to the limit while -2000, which is above it, passes unchanged.
    for (int f = 0; f < 40; ++f)
        UpdateAttenuation(s, true, false, -9000, 4);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(UpdateAttenuation(s, true, false, -9000, 4), AttenuationLimit(4));
    EXPECT_EQ(UpdateAttenuation(s, true, false, -2000, 4), -2000) << "a shallower NLP gain is kept";

    EXPECT_EQ(UpdateAttenuation(s, true, true, -3000, 4), 0) << "the first frame of talk releases";
    for (int f = 0; f < 20; ++f)
        EXPECT_EQ(UpdateAttenuation(s, true, true, -3000, 4), 0);
    EXPECT_EQ(s.state, 3);

    // Heard alone again, the far end lets the NLP deepen by 12 dB per frame.
    std::vector<int32_t> db;
    for (int f = 0; f < 8; ++f)
        db.push_back(UpdateAttenuation(s, true, false, -9000, 4));
    // The release is not undone at once: the first frame still gives 0, then five steps of 1200
    // reach -6000, where the value stays although -9000 is asked for.
    EXPECT_EQ(db, (std::vector<int32_t>{0, -1200, -2400, -3600, -4800, -6000, -6000, -6000}));
}

TEST(MicLevelling, GainStaysWithinEachLimit) {
    struct Limit {
        int limits;
        int low;
        int high;
    };
    for (const Limit l : {Limit{0, -12, 12}, Limit{1, -12, 18}, Limit{2, -12, 24}, Limit{3, -18, 24}}) {
        int16_t gain = 0;
        // Forty steps are enough for the widest range: from 24 down to -18 is 42, and a result of
        // -2 moves the gain by 3, so 14 steps get there.
        for (int i = 0; i < 40; ++i)
            gain = NextMicGain(gain, 2, l.limits);
        EXPECT_EQ(gain, l.high);
        for (int i = 0; i < 40; ++i)
            gain = NextMicGain(gain, -2, l.limits);
        EXPECT_EQ(gain, l.low);
        EXPECT_EQ(NextMicGain(gain, 0, l.limits), gain);
    }
    EXPECT_EQ(NextMicGain(0, -1, 0), -1);
    EXPECT_EQ(NextMicGain(0, 1, 0), 1);
    EXPECT_EQ(NextMicGain(0, -2, 0), -3);
}

MicLevellingState FreshLevelling() {
    // Filled by position with both trackers at their floor, and returned by value so that each
    // case starts without any speech heard.
    return {0, kTrackerFloor, kTrackerFloor, -6000, -6000, 0, 0, 0, 0};
}

// Speech followed by a pause gives a result once the period has run out: loud speech lowers the gain,
// quiet speech raises it, and nothing comes without a pause.
TEST(MicLevelling, ResultsFollowSpeechThenPause) {
    struct Case {
        int32_t speech;
        int expected;
    };
    for (const Case c : {Case{-300, -2}, Case{-800, -1}, Case{-2500, 2}}) {
        MicLevellingState s = FreshLevelling();
        int result = 0;
        // The loop stops at the first result, so one given during speech is kept and caught by the
        // check below.
        for (int f = 0; f < 30 && result == 0; ++f)
            result = LevellingResult(s, {c.speech, c.speech, true, true});
        EXPECT_EQ(result, 0) << "speech alone";
        // The result may come in any of three pause frames; stopping there keeps a later 0 from
        // overwriting it.
        for (int f = 0; f < 3 && result == 0; ++f)
            result = LevellingResult(s, {-7000, -7000, false, true});
        EXPECT_EQ(result, c.expected) << c.speech;
    }
}

TEST(Arc, RaisesTheEchoEstimateWhereTheFilterGainIsHigh) {
    constexpr int kBins = 4;
    std::vector<unsigned char> bytes(static_cast<size_t>(ArcBytes(kBins)), 0);
    const ArcPlanes planes = GetArcPlanes(bytes.data(), kBins);
    const int16_t gains[kBins] = {0, 4000, 20000, 32767};
    // The gains are smoothed over frames, so they get 3000 frames to settle before the estimate is
    // scaled.
    for (int f = 0; f < 3000; ++f)
        UpdateArcGains(planes, gains, kBins, true, 3);
    std::vector<int32_t> echo(kBins, 1000);
    ScaleByArc(planes, kBins, echo.data());
    EXPECT_EQ(echo[0], 1000);
    EXPECT_EQ(echo[1], 1000) << "a raised gain below 1.0 leaves the estimate";
    // Each estimate starts at 1000, so these bounds ask for factors above 4.5 and 7.5.
    EXPECT_GT(echo[2], 4500);
    EXPECT_GT(echo[3], 7500);
}

class ArcForms : public testing::TestWithParam<VectorForm> {};

// Random estimates and gains over their whole ranges or of the usual size, over a count of bins that is
// not a multiple of any vector's lanes, with the extremes of both at the start.
TEST_P(ArcForms, GiveTheScalarFormsValues) {
    const VectorForm c = GetParam();
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    // 1021 is prime: groups of eight leave 5 bins over and groups of sixteen leave 13, so the
    // remainder is tested too.
    constexpr int kOddBins = 1021;
    std::mt19937 rng(31);
    std::uniform_int_distribution<int32_t> anyEcho(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> usualEcho(0, 50000);
    std::uniform_int_distribution<int32_t> anyGain(INT16_MIN, INT16_MAX);
    std::uniform_int_distribution<int32_t> usualGain(4096, 4 * 4096);
    std::vector<unsigned char> bytes(static_cast<size_t>(ArcBytes(kOddBins)), 0);
    const ArcPlanes planes = GetArcPlanes(bytes.data(), kOddBins);
    // Estimate and gain meet bin by bin: first the four corners of both ranges, then products
    // close to zero on either side.
    const int32_t extremeEcho[] = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0, -1, 4095, -4097};
    const int16_t extremeGain[] = {INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN, INT16_MAX, 1, 1, 1};
    for (int frame = 0; frame < 20; ++frame) {
        const bool wide = frame % 2 == 0;
        std::vector<int32_t> echo(kOddBins);
        for (int k = 0; k < kOddBins; ++k) {
            echo[static_cast<size_t>(k)] = wide ? anyEcho(rng) : usualEcho(rng);
            planes.gain[k] = static_cast<int16_t>(wide ? anyGain(rng) : usualGain(rng));
        }
        std::copy(std::begin(extremeEcho), std::end(extremeEcho), echo.begin());
        std::copy(std::begin(extremeGain), std::end(extremeGain), planes.gain);
        // ScaleByArc works in place, so the copy has to be taken after the extremes are in and
        // before either form runs.
        std::vector<int32_t> expected = echo;
        ScaleByArc(KernelFamily::Scalar, planes, kOddBins, expected.data());
        ScaleByArc(c.family, planes, kOddBins, echo.data());
        ASSERT_EQ(echo, expected) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, ArcForms, EveryVectorForm(), VectorFormName);

// The AVX2 update against the scalar one: smoothed gains and filter gains over their whole 16-bit
// ranges or of the usual size, every rate and raise, over a count of bins that is not a multiple of
// eight, with the extremes at the start.
TEST(ArcGainsAvx2, GivesTheScalarFormsValues) {
    if (!BestHasAvx2())
        GTEST_SKIP() << "the processor lacks AVX2";
    constexpr int kOddBins = 1021;
    std::mt19937 rng(37);
    std::uniform_int_distribution<int32_t> anyGain(INT16_MIN, INT16_MAX);
    std::uniform_int_distribution<int32_t> usualGain(0, INT16_MAX);
    std::vector<unsigned char> scalarBytes(static_cast<size_t>(ArcBytes(kOddBins)), 0);
    // Both buffers start at zero because they are compared whole, including bytes that neither
    // update may write.
    std::vector<unsigned char> vectorBytes(scalarBytes.size(), 0);
    const ArcPlanes scalar = GetArcPlanes(scalarBytes.data(), kOddBins);
    const ArcPlanes vector = GetArcPlanes(vectorBytes.data(), kOddBins);
    // The first two bins put opposite ends of the range against each other, a difference of 65535
    // that does not fit in 16 bits.
    const int16_t extremeSmoothed[] = {INT16_MIN, INT16_MAX, INT16_MIN, INT16_MAX, 0, -33, -34, 32767};
    const int16_t extremeFilter[] = {INT16_MAX, INT16_MIN, INT16_MIN, INT16_MAX, 0, 0, 1, 32767};
    for (int frame = 0; frame < 24; ++frame) {
        const bool wide = frame % 2 == 0;
        std::vector<int16_t> filterGains(kOddBins);
        for (int k = 0; k < kOddBins; ++k) {
            filterGains[static_cast<size_t>(k)] = static_cast<int16_t>(wide ? anyGain(rng) : usualGain(rng));
            if (wide)
                scalar.smoothed[k] = static_cast<int16_t>(anyGain(rng));
        }
        if (frame % 6 == 0) {
            std::copy(std::begin(extremeSmoothed), std::end(extremeSmoothed), scalar.smoothed);
            std::copy(std::begin(extremeFilter), std::end(extremeFilter), filterGains.begin());
        }
        // Only the smoothed gains are made equal; the other plane has to match because each form
        // wrote it itself.
        std::copy_n(scalar.smoothed, kOddBins, vector.smoothed);
        const bool active = frame % 3 != 0;
        // Three and five have no common factor, so within 15 frames each level meets both active
        // and inactive frames.
        const int arcLevel = frame % 5 - 1; // -1 .. 3, clamped by the update
        UpdateArcGains(false, scalar, filterGains.data(), kOddBins, active, arcLevel);
        UpdateArcGains(true, vector, filterGains.data(), kOddBins, active, arcLevel);
        ASSERT_EQ(vectorBytes, scalarBytes) << "frame " << frame;
    }
}

} // namespace
