/*
 * Checks the stages that work on the magnitudes of a frame: noise removal, echo removal, the
 * marking of spectral peaks, comfort noise and the sums of products. Tests with worked numbers pin
 * down what a stage does, and the others run a vector form and the scalar form on equal input and
 * ask for identical output and state. Noise suppression is called in the order remove, update,
 * apply gains, with the estimate and weights kept in the planes between frames. Where a vector
 * loop returns how many bins it did, the scalar loop finishes the rest.
 */
#include "../support/vector_forms.h"
#include "stages/comfort_noise.h"
#include "stages/echo_suppressor.h"
#include "stages/kernel_family.h"
#include "stages/noise_suppressor.h"
#include "stages/product_sums.h"
#include "stages/spectral_peaks.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace aec;
using namespace ectest;

constexpr int kBins = 64;

// The zero fill is the starting state, with no separate reset. The planes point into bytes, so
// bytes must stay declared first and a copy would share the storage of its source.
struct NoiseState {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(static_cast<size_t>(NoiseBytes(kBins)), 0);
    NoisePlanes planes = GetNoisePlanes(bytes.data(), kBins);
};

// The same seed gives the same frame, so a failure reported with its frame number can be repeated.
std::vector<int32_t> RandomMagnitudes(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> u(0, 50000);
    std::vector<int32_t> m(kBins);
    for (int32_t& v : m)
        v = u(rng);
    return m;
}

TEST(NoiseSuppression, LevelZeroLeavesTheMagnitudeUnchanged) {
    NoiseState s;
    const NoiseRow& row = GetNoiseRow(0);
    const std::vector<uint8_t> presence(kBins, 0);
    for (uint32_t f = 0; f < 50; ++f) {
        const std::vector<int32_t> mic = RandomMagnitudes(f);
        std::vector<int32_t> work(kBins);
        RemoveNoise(s.planes, mic.data(), kBins, row.factorA, work.data());
        // The estimate is updated after the removal, so a frame is reduced by what the frames
        // before it taught and not by its own content.
        UpdateNoiseEstimate(s.planes, mic.data(), kBins, {false, f % 2 == 0});
        ApplyNoiseGains(s.planes, row, f % 3 == 0, presence.data(), kBins, work.data());
        // The estimate and the weights go on moving over the 50 frames, yet at level 0 none of
        // this may reach the output, not even as a rounding error of 1.
        ASSERT_EQ(work, mic) << f;
    }
}

TEST(NoiseSuppression, SteadyNoiseIsRemovedDownToTheFloor) {
    NoiseState s;
    const NoiseRow& row = GetNoiseRow(7);
    const std::vector<uint8_t> presence(kBins, 0);
    const std::vector<int32_t> mic(kBins, 3000);
    std::vector<int32_t> work(kBins);
    for (int f = 0; f < 400; ++f) {
        // RemoveNoise writes work anew from mic in each frame, so the values checked after the
        // loop are those of the last frame alone.
        RemoveNoise(s.planes, mic.data(), kBins, row.factorA, work.data());
        UpdateNoiseEstimate(s.planes, mic.data(), kBins, {true, true});
        ApplyNoiseGains(s.planes, row, false, presence.data(), kBins, work.data());
    }
    EXPECT_NEAR(NoiseMagnitude(s.planes, 5), 3000, 3);
    // The floor level is -70 dB: 3000 x 10^(-70/20) is 0.95, hence the limit of 1 below.
    EXPECT_EQ(*s.planes.floorLevel, -7000);
    for (int32_t v : work)
        EXPECT_LE(v, 1) << "70 dB below 3000";
}

class NoiseGainsForms : public testing::TestWithParam<VectorForm> {};

// Frames of random magnitudes, estimates and presence flags over a count of bins that is not a multiple
// of any vector's lanes, with weights carried from frame to frame, extreme values and every row.
TEST_P(NoiseGainsForms, GiveTheScalarFormsValues) {
    const VectorForm c = GetParam();
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    constexpr int kOddBins = 1021;
    std::mt19937 rng(17);
    std::uniform_int_distribution<int32_t> magnitude(0, INT32_MAX);
    std::uniform_int_distribution<int32_t> small(0, 5000);
    std::uniform_int_distribution<int> flag(0, 3);
    // ApplyNoiseGains changes the weights kept in the planes, so each form needs a buffer of its
    // own; sharing one would let the first call alter the input of the second.
    std::vector<unsigned char> bytesA(static_cast<size_t>(NoiseBytes(kOddBins)), 0), bytesB(bytesA.size(), 0);
    const NoisePlanes scalar = GetNoisePlanes(bytesA.data(), kOddBins);
    const NoisePlanes vector = GetNoisePlanes(bytesB.data(), kOddBins);
    for (int frame = 0; frame < 40; ++frame) {
        const bool wide = frame % 2 == 0;
        std::vector<int32_t> work(kOddBins);
        std::vector<uint8_t> presence(kOddBins);
        for (int k = 0; k < kOddBins; ++k) {
            // The shift binds tighter than the conditional, so only the small values are moved up
            // by kNoiseFraction; the wide ones already span the positive 32-bit range.
            scalar.estimate[k] = vector.estimate[k] = wide ? magnitude(rng) : small(rng) << kNoiseFraction;
            work[static_cast<size_t>(k)] = wide ? magnitude(rng) : small(rng);
            // Two draws are made: the first gives 0 in one case of four, the second picks 0, 60,
            // 120 or 180. Presence is therefore also tested with nonzero values other than 1.
            presence[static_cast<size_t>(k)] = static_cast<uint8_t>(flag(rng) == 0 ? 0 : flag(rng) * 60);
        }
        // Set after the random fill so that they last: the largest magnitude, the largest estimate
        // and a magnitude of zero, each in its own bin.
        work[0] = INT32_MAX;
        scalar.estimate[1] = vector.estimate[1] = INT32_MAX;
        work[2] = 0;
        const NoiseRow& row = GetNoiseRow(frame % 8);
        std::vector<int32_t> expected = work;
        ApplyNoiseGains(KernelFamily::Scalar, scalar, row, frame % 3 == 0, presence.data(), kOddBins,
                        expected.data());
        ApplyNoiseGains(c.family, vector, row, frame % 3 == 0, presence.data(), kOddBins, work.data());
        ASSERT_EQ(work, expected) << "frame " << frame;
        // Weights that differ would only show in a later frame's output, so the state is compared
        // as well, while the frame that caused it is still known.
        ASSERT_EQ(bytesB, bytesA) << "frame " << frame;
    }
}

// Random values over the whole 32-bit range or of the usual size, with the extremes at the start.
std::vector<int32_t> FormValues(std::mt19937& rng, int count, bool wide, int shift) {
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> small(0, 5000);
    std::vector<int32_t> v(static_cast<size_t>(count));
    for (int32_t& x : v)
        x = wide ? any(rng) : small(rng) << shift;
    const int32_t extremes[] = {INT32_MAX, INT32_MIN, 0, -1, 1};
    std::copy(std::begin(extremes), std::end(extremes), v.begin());
    return v;
}

TEST_P(NoiseGainsForms, RemovalGivesTheScalarFormsValues) {
    const VectorForm c = GetParam();
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    constexpr int kOddBins = 1021;
    std::mt19937 rng(23);
    std::vector<unsigned char> bytes(static_cast<size_t>(NoiseBytes(kOddBins)), 0);
    const NoisePlanes planes = GetNoisePlanes(bytes.data(), kOddBins);
    for (int frame = 0; frame < 40; ++frame) {
        const bool wide = frame % 2 == 0;
        const std::vector<int32_t> estimate = FormValues(rng, kOddBins, wide, kNoiseFraction);
        std::copy(estimate.begin(), estimate.end(), planes.estimate);
        std::vector<int32_t> mic = FormValues(rng, kOddBins, wide, 0);
        // Reversing puts the five extremes of mic into the last five bins, exactly those that 127
        // groups of eight leave over, while the extremes of the estimate stay in the first group.
        std::reverse(mic.begin(), mic.end());
        // Every fifth frame replaces the row's factor with the largest int16_t, to take the
        // products as far as they can go.
        const int16_t factorA = frame % 5 == 4 ? INT16_MAX : GetNoiseRow(frame % 8).factorA;
        // Both outputs start at -7, so a bin that only one form writes shows up as a difference.
        std::vector<int32_t> expected(kOddBins, -7), work(kOddBins, -7);
        RemoveNoise(KernelFamily::Scalar, planes, mic.data(), kOddBins, factorA, expected.data());
        // Both forms read the same planes; the removal must leave them alone, or the second call
        // would start from other input.
        RemoveNoise(c.family, planes, mic.data(), kOddBins, factorA, work.data());
        ASSERT_EQ(work, expected) << "frame " << frame;
    }
}

TEST_P(NoiseGainsForms, EstimateUpdateGivesTheScalarFormsValues) {
    const VectorForm c = GetParam();
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    constexpr int kOddBins = 1021;
    std::mt19937 rng(29);
    std::vector<unsigned char> bytesA(static_cast<size_t>(NoiseBytes(kOddBins)), 0), bytesB(bytesA.size(), 0);
    const NoisePlanes scalar = GetNoisePlanes(bytesA.data(), kOddBins);
    const NoisePlanes vector = GetNoisePlanes(bytesB.data(), kOddBins);
    for (int frame = 0; frame < 40; ++frame) {
        const bool wide = frame % 2 == 0;
        // Estimates carried from frame to frame, replaced by fresh ones every fourth frame.
        if (frame % 4 == 0) {
            const std::vector<int32_t> estimate = FormValues(rng, kOddBins, wide, kNoiseFraction);
            std::copy(estimate.begin(), estimate.end(), scalar.estimate);
            // Both forms get the same fresh estimate; in the three frames that follow, each
            // continues from its own result, so a small deviation has time to show.
            std::copy(estimate.begin(), estimate.end(), vector.estimate);
        }
        std::vector<int32_t> mic = FormValues(rng, kOddBins, wide, 0);
        std::reverse(mic.begin(), mic.end());
        // The two flags run with periods of three and two, so four successive frames already bring
        // their four combinations.
        const NoiseCase nc{frame % 3 == 0, frame % 2 == 1};
        UpdateNoiseEstimate(KernelFamily::Scalar, scalar, mic.data(), kOddBins, nc);
        UpdateNoiseEstimate(c.family, vector, mic.data(), kOddBins, nc);
        ASSERT_EQ(bytesB, bytesA) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, NoiseGainsForms, EveryVectorForm(), VectorFormName);

class EchoFloorForms : public testing::TestWithParam<VectorForm> {};

// Every row in active and quiet frames, then (on x86) scales far beyond the rows', over random values
// of the whole 32-bit range or of the usual size with the extremes at the start.
TEST_P(EchoFloorForms, GiveTheScalarFormsValues) {
    const VectorForm c = GetParam();
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    constexpr int kOddBins = 1021;
    std::mt19937 rng(37);
    for (int frame = 0; frame < 32; ++frame) {
        const bool wide = frame % 2 == 0;
        const std::vector<int32_t> echo = FormValues(rng, kOddBins, wide, 0);
        std::vector<int32_t> mic = FormValues(rng, kOddBins, wide, 0);
        std::reverse(mic.begin(), mic.end());
        std::vector<int32_t> expected = FormValues(rng, kOddBins, wide, 0);
        // Rotating by two sends INT32_MAX and INT32_MIN to the end, where they meet the reversed
        // extremes of mic: the last bin holds INT32_MIN against a mic of INT32_MAX, the one before
        // it the reverse.
        std::rotate(expected.begin(), expected.begin() + 2, expected.end());
        std::vector<int32_t> work = expected;
        // Row 0 is left out. Rows repeat every seven frames, activity and value range every four,
        // so 28 of the 32 frames cover every combination.
        const EchoRow& row = GetEchoRow(1 + frame % 7);
        const bool active = frame % 4 < 2;
        HoldEchoFloor(KernelFamily::Scalar, row, active, echo.data(), mic.data(), kOddBins, expected.data());
        HoldEchoFloor(c.family, row, active, echo.data(), mic.data(), kOddBins, work.data());
        ASSERT_EQ(work, expected) << "frame " << frame;
    }
#if defined(__x86_64__) || defined(__i386__)
    // HoldEchoFloor takes its scale from the row, so these are passed straight to the loops: 2^21,
    // then the largest 32-bit value with either sign.
    for (const int64_t scale : {int64_t{1} << 21, int64_t{INT32_MAX}, -int64_t{INT32_MAX}}) {
        const std::vector<int32_t> echo = FormValues(rng, kOddBins, true, 0);
        const std::vector<int32_t> mic = FormValues(rng, kOddBins, true, 0);
        // Starting from INT32_MIN lets the computed floor show in the result instead of a larger
        // value that was already there.
        std::vector<int32_t> expected(kOddBins, INT32_MIN), work(kOddBins, INT32_MIN);
        EchoFloorScalar({echo.data(), mic.data(), scale, expected.data()}, 0, kOddBins);
        const EchoFloorBins b{echo.data(), mic.data(), scale, work.data()};
        // The vector loop runs first, as an argument, and returns how many bins it did; the scalar
        // loop goes on from there into the same output. Every family other than Avx takes the SSE2
        // loop here.
        EchoFloorScalar(
            b, c.family == KernelFamily::Avx ? EchoFloorAvx(b, kOddBins) : EchoFloorSse2(b, kOddBins),
            kOddBins);
        ASSERT_EQ(work, expected) << "scale " << scale;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(EveryForm, EchoFloorForms, EveryVectorForm(), VectorFormName);

TEST(EchoSuppression, RemovesTheScaledEstimateAndKeepsTheFloor) {
    const EchoRow& row = GetEchoRow(7);
    // 32767 is the largest 16-bit gain, a hair under 1.0, which the worked numbers below treat as
    // 1.0.
    std::vector<int16_t> gains(kBins, 32767);
    std::vector<int32_t> echo(kBins, 1000), work(kBins, 5000), mic(kBins, 5000);
    // The size comes in bytes, so dividing by 4 gives the count of int32_t values.
    std::vector<int32_t> scratch(static_cast<size_t>(EchoSuppressorScratchBytes(kBins) / 4));
    SuppressEcho(row, gains.data(), echo.data(), kBins, scratch.data(), work.data());
    for (int32_t v : work)
        EXPECT_EQ(v, 0) << "(6 + 6 x 1.0) x 1000 exceeds 5000";
    // The work values are all 0 at this point, so the 12 can only come from the floor: 4 x 1000 x
    // 10^(-50/20) is 12.6, cut to 12.
    HoldEchoFloor(row, true, echo.data(), mic.data(), kBins, work.data());
    for (int32_t v : work)
        EXPECT_EQ(v, 12) << "4 x 1000 at -50 dB, truncated";
    // Without a filter gain only factor 1 and the -30 dB gain floor apply.
    std::fill(gains.begin(), gains.end(), int16_t{0});
    std::fill(work.begin(), work.end(), 8000);
    SuppressEcho(row, gains.data(), echo.data(), kBins, scratch.data(), work.data());
    for (int32_t v : work)
        EXPECT_NEAR(v, 8000 - 6000 - 190, 2);
}

TEST(SpectralPeaks, MarksHarmonicsOnlyInActiveFrames) {
    std::vector<int32_t> m(kBins, 300);
    // Peaks at bins 4, 12, 20 and so on up to 60 stand 40 dB above the 300 around them.
    for (int k = 4; k < kBins; k += 8)
        m[static_cast<size_t>(k)] = 30000;
    // The fill of 7 is a value the marking never gives, so a bin it fails to write is noticed.
    std::vector<uint8_t> presence(kBins, 7);
    MarkSpectralPeaks(m.data(), kBins, true, presence.data());
    for (int k = 0; k < kBins; ++k)
        EXPECT_EQ(presence[static_cast<size_t>(k)], k % 8 == 4 ? 1 : 0) << k;
    MarkSpectralPeaks(m.data(), kBins, false, presence.data());
    // An inactive frame has to clear the marks of the frame before, not just add none.
    EXPECT_EQ(presence, std::vector<uint8_t>(kBins, 0));
}

TEST(ComfortNoise, RestartsFromTheSameSeedAndScalesWithTheLevel) {
    const int n = 2 * kBins;
    const std::vector<int32_t> noise(kBins, 0);
    std::vector<int32_t> shaped(kBins);
    // The scratch size is given in bytes, but the vector holds int64_t so that the storage is
    // aligned for 64-bit values.
    std::vector<int64_t> scratch(static_cast<size_t>(ComfortNoiseScratchBytes(kBins)) / sizeof(int64_t));
    std::vector<int16_t> a(static_cast<size_t>(n + 2)), b(a.size());
    uint32_t seed = 0;
    const ComfortNoiseSettings white0{0, 0, 0, 8691, 6809};
    const int expA = MakeComfortNoise(white0, noise.data(), kNoiseFraction, n, seed, shaped.data(),
                                      scratch.data(), a.data());
    EXPECT_NE(seed, 0u);
    // The first call moved the seed on, so it has to be set back for the second to repeat the same
    // spectrum.
    seed = 0;
    const int expB = MakeComfortNoise(white0, noise.data(), kNoiseFraction, n, seed, shaped.data(),
                                      scratch.data(), b.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(expA, expB);
    EXPECT_NE(a, std::vector<int16_t>(a.size(), 0)) << "small but not zero";
    // The output holds n + 2 values as pairs of real and imaginary part. Index 1 is the imaginary
    // part of bin 0 and index n the real part of the last bin, and both have to be zero.
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a[static_cast<size_t>(n)], 0);
    // Level 7 lies 35 dB above level 0: about 56 times the values, 5 to 6 steps of the exponent.
    seed = 0;
    const int exp7 = MakeComfortNoise({7, 0, 0, 8691, 6809}, noise.data(), kNoiseFraction, n, seed,
                                      shaped.data(), scratch.data(), b.data());
    // The exponent goes down as the values grow: a factor of 56 is 2 to the power 5.8, so a
    // difference of 5 to 7 is accepted.
    EXPECT_NEAR(expA - exp7, 6, 1);
    // Shaped only, without a noise estimate: silence.
    seed = 0;
    MakeComfortNoise({7, 1, 2, 8691, 6809}, noise.data(), kNoiseFraction, n, seed, shaped.data(),
                     scratch.data(), b.data());
    // The call before left values in b, so the zeros also show that silence is really written.
    EXPECT_EQ(b, std::vector<int16_t>(b.size(), 0));
}

// Each bin takes four successive generator values: white and shaped for the real part, then for the
// imaginary part; a frame moves the generator by four steps a bin.
TEST(ComfortNoise, TakesTheGeneratorValuesInOrder) {
    const int n = 2 * kBins;
    const std::vector<int32_t> noise(kBins, 0);
    std::vector<int32_t> shaped(kBins);
    std::vector<int64_t> scratch(static_cast<size_t>(ComfortNoiseScratchBytes(kBins)) / sizeof(int64_t));
    std::vector<int16_t> spectrum(static_cast<size_t>(n + 2));
    constexpr uint32_t kStart = 777;
    uint32_t seed = kStart;
    MakeComfortNoise({7, 0, 0, 8691, 6809}, noise.data(), kNoiseFraction, n, seed, shaped.data(),
                     scratch.data(), spectrum.data());
    // A second copy of the generator is started at the same value and replayed by hand, to know
    // which draw belongs to which output.
    uint32_t step = kStart;
    int checked = 0;
    for (int k = 0; k < kBins; ++k) {
        const int32_t whiteRe = NextNoiseValue(step);
        // The value for the shaped part is thrown away, but it has to be drawn or the later ones
        // would be out of step.
        NextNoiseValue(step);
        const int32_t whiteIm = NextNoiseValue(step);
        NextNoiseValue(step);
        for (const auto& [value, out] : {std::pair{whiteRe, 2 * k}, std::pair{whiteIm, 2 * k + 1}}) {
            // Index 1 is forced to zero and has no sign to compare. Small values are skipped
            // because scaling may round them to zero, which would lose their sign.
            if (out == 1 || std::abs(value) < 4096)
                continue;
            // Only the signs are compared, since the output is scaled and no longer equals the
            // drawn value.
            EXPECT_EQ(value > 0, spectrum[static_cast<size_t>(out)] > 0) << "value " << out;
            ++checked;
        }
    }
    // Guards against a test that passes because nearly everything was skipped: of the 127 values
    // that could be compared, more than 32 must have been.
    EXPECT_GT(checked, kBins / 2);
    // 64 bins at four draws each make 256 steps; equal states show that the call drew neither more
    // nor fewer.
    EXPECT_EQ(seed, step);
}

class ComfortNoiseForms : public testing::TestWithParam<VectorForm> {};

// Consecutive frames of every level, type and shaping, with noise estimates up to the largest, give the
// scalar form's spectra, exponents and generator states.
TEST_P(ComfortNoiseForms, GiveTheScalarFormsValues) {
    const VectorForm c = GetParam();
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    constexpr int kManyBins = 1536;
    const int n = 2 * kManyBins;
    std::mt19937 rng(23);
    std::uniform_int_distribution<int32_t> wide(0, INT32_MAX);
    std::uniform_int_distribution<int32_t> narrow(0, 1 << 20);
    std::vector<int32_t> shapedA(kManyBins), shapedB(kManyBins);
    std::vector<int64_t> scratch(static_cast<size_t>(ComfortNoiseScratchBytes(kManyBins)) / sizeof(int64_t));
    std::vector<int16_t> expected(static_cast<size_t>(n + 2)), actual(expected.size());
    // Each form keeps its own seed from frame to frame, so one draw too many in a single frame
    // would also shift the frames that follow.
    uint32_t seedA = 0;
    uint32_t seedB = 0;
    for (int frame = 0; frame < 48; ++frame) {
        std::vector<int32_t> noise(kManyBins);
        for (int32_t& v : noise)
            v = frame % 4 == 0 ? wide(rng) : narrow(rng);
        // The second and third settings run through their nine pairs in nine frames, while the
        // level changes with each frame and repeats after eight.
        const ComfortNoiseSettings settings{frame % 8, frame % 3, (frame / 3) % 3, 9714, 8618};
        const int expA = MakeComfortNoise(KernelFamily::Scalar, settings, noise.data(), kNoiseFraction, n,
                                          seedA, shapedA.data(), scratch.data(), expected.data());
        const int expB = MakeComfortNoise(c.family, settings, noise.data(), kNoiseFraction, n, seedB,
                                          shapedB.data(), scratch.data(), actual.data());
        ASSERT_EQ(expB, expA) << "frame " << frame;
        ASSERT_EQ(actual, expected) << "frame " << frame;
        ASSERT_EQ(seedB, seedA) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, ComfortNoiseForms, EveryVectorForm(), VectorFormName);

// The AVX2 loops of the echo removal against the scalar ones: filter gains, echo estimates, working
// magnitudes and smoothed levels over their whole ranges or of the usual size, every echoSupp row, over
// a count of bins that is not a multiple of eight, with the extremes at the start.
TEST(SuppressEchoAvx2, GivesTheScalarFormsValues) {
    if (!BestHasAvx2())
        GTEST_SKIP() << "the processor lacks AVX2";
    constexpr int kOddBins = 1021;
    std::mt19937 rng(43);
    std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> usual32(0, 1 << 20);
    std::uniform_int_distribution<int32_t> anyLevel(-12000, 12000);
    std::uniform_int_distribution<int32_t> any16(INT16_MIN, INT16_MAX);
    const int32_t extreme32[] = {INT32_MAX, INT32_MIN, 0, -1, 1, INT32_MAX, INT32_MIN, 4095};
    const int32_t extremeLevel[] = {INT32_MAX, INT32_MIN,   kLogMax, kLogMax - 1,
                                    kLogMin,   kLogMin - 1, 0,       -3000};
    const int16_t extremeGain[] = {INT16_MAX, INT16_MIN, 0, -1, 1, INT16_MAX, 0, 32};
    const LogTables log = GetLogTables();
    for (int frame = 0; frame < 28; ++frame) {
        const bool wide = frame % 2 == 0;
        const EchoRow& row = GetEchoRow(1 + frame % 7);
        std::vector<int16_t> gains(kOddBins);
        std::vector<int32_t> echo(kOddBins), work(kOddBins), levels(kOddBins);
        for (size_t k = 0; k < gains.size(); ++k) {
            // The value is an int here, so the absolute value of INT16_MIN is 32768 without
            // overflow; halving gives a usual range of 0 to 16384.
            gains[k] = static_cast<int16_t>(wide ? any16(rng) : std::abs(any16(rng)) / 2);
            echo[k] = wide ? any32(rng) : usual32(rng);
            work[k] = wide ? any32(rng) : usual32(rng);
            // The levels are drawn at random instead of taken from the first loop, so that the
            // removal also sees levels the smoothing might never produce.
            levels[k] = wide && frame % 4 == 0 ? any32(rng) : anyLevel(rng);
        }
        if (frame % 7 == 0) {
            std::copy(std::begin(extremeGain), std::end(extremeGain), gains.begin());
            std::copy(std::begin(extreme32), std::end(extreme32), echo.begin());
            // Copied in reverse so that the two arrays do not pair equal values: an echo of
            // INT32_MAX in bin 0 meets a work value of 4095.
            std::copy(std::rbegin(extreme32), std::rend(extreme32), work.begin());
            std::copy(std::begin(extremeLevel), std::end(extremeLevel), levels.begin());
        }
        std::vector<int32_t> expectedLevels(kOddBins), vectorLevels(kOddBins);
        EchoGainLevelsScalar(gains.data(), log, 0, kOddBins, expectedLevels.data());
        // The loop returns how many bins it did. 1021 is 127 x 8 + 5, so full groups of eight can
        // cover 1016 at most and the scalar loop does the others from that index on.
        const int levelsDone = EchoGainLevelsAvx2(gains.data(), kOddBins, log, vectorLevels.data());
        EchoGainLevelsScalar(gains.data(), log, levelsDone, kOddBins, vectorLevels.data());
        ASSERT_EQ(vectorLevels, expectedLevels) << "frame " << frame;

        // The removal works in place, so the untouched values are copied before either form runs.
        std::vector<int32_t> expected = work;
        RemoveEchoScalar(row, levels.data(), echo.data(), log, 0, kOddBins, expected.data());
        const int removalDone = RemoveEchoAvx2(row, levels.data(), echo.data(), kOddBins, log, work.data());
        RemoveEchoScalar(row, levels.data(), echo.data(), log, removalDone, kOddBins, work.data());
        ASSERT_EQ(work, expected) << "frame " << frame;
    }
}

// The whole step in both forms, through the smoothing across bins.
TEST(SuppressEchoAvx2, WholeStepGivesTheScalarFormsValues) {
    if (!BestHasAvx2())
        GTEST_SKIP() << "the processor lacks AVX2";
    constexpr int kOddBins = 1021;
    std::mt19937 rng(47);
    std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> any16(INT16_MIN, INT16_MAX);
    std::vector<int16_t> gains(kOddBins);
    std::vector<int32_t> echo(kOddBins), work(kOddBins);
    for (size_t k = 0; k < gains.size(); ++k) {
        gains[k] = static_cast<int16_t>(any16(rng));
        echo[k] = any32(rng);
        work[k] = any32(rng);
    }
    // One scratch buffer serves both calls in turn, so the second form starts with what the first
    // left there and must not depend on it.
    std::vector<unsigned char> scratch(static_cast<size_t>(EchoSuppressorScratchBytes(kOddBins)));
    std::vector<int32_t> expected = work;
    SuppressEcho(false, GetEchoRow(7), gains.data(), echo.data(), kOddBins, scratch.data(), expected.data());
    SuppressEcho(true, GetEchoRow(7), gains.data(), echo.data(), kOddBins, scratch.data(), work.data());
    EXPECT_EQ(work, expected);
}

struct ProductSumsCase {
    const char* name;
    int bins;
    bool largest; // every value INT32_MAX, the sums' largest carries
};

class ProductSumsAvx2 : public testing::TestWithParam<ProductSumsCase> {};

// The AVX2 sums against the scalar ones over whole-range values with the extremes at the start.
TEST_P(ProductSumsAvx2, GiveTheScalarFormsSums) {
    if (!BestHasAvx2())
        GTEST_SKIP() << "the processor lacks AVX2";
    const ProductSumsCase c = GetParam();
    std::mt19937 rng(53);
    std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
    // The square of 46341 is 2147488281, the first to exceed INT32_MAX, so a product kept in 32
    // bits would already fail there.
    const int32_t extremes[] = {INT32_MAX, INT32_MIN, 0, -1, 1, INT32_MAX, INT32_MAX - 1, 46341};
    for (int round = 0; round < 8; ++round) {
        // Each product of two such values is close to 2^62. Two still fit in a signed 64-bit sum
        // but three do not, and 1536 of them come to about 2^72.6, so the carry out of the low 64
        // bits matters.
        std::vector<int32_t> work(static_cast<size_t>(c.bins), INT32_MAX), mic(work.size(), INT32_MAX);
        if (!c.largest) {
            for (size_t k = 0; k < work.size(); ++k) {
                work[k] = any32(rng);
                mic[k] = any32(rng);
            }
            // The second bound is needed for the case of five bins, which is shorter than the list
            // of extremes.
            for (size_t k = 0; k < std::size(extremes) && k < work.size(); ++k) {
                work[k] = extremes[k];
                // The offset moves on by one in each of the eight rounds, so over the rounds an
                // extreme in work meets each of the eight in mic.
                mic[k] = extremes[(k + static_cast<size_t>(round)) % std::size(extremes)];
            }
        }
        const ProductSums expected = SumProducts(false, work.data(), mic.data(), c.bins);
        const ProductSums sums = SumProducts(true, work.data(), mic.data(), c.bins);
        // A plain truth check asks only for operator== of the sums' type, not for a way to print
        // it.
        ASSERT_TRUE(sums.cross == expected.cross) << "round " << round;
        ASSERT_TRUE(sums.power == expected.power) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProductSumsAvx2,
                         testing::Values(ProductSumsCase{"OddBins", 1021, false},
                                         ProductSumsCase{"FewerThanALane", 5, false},
                                         ProductSumsCase{"LargestValues", 1536, true}),
                         [](const testing::TestParamInfo<ProductSumsCase>& info) {
                             // The name becomes part of the test's name, so it has to be unique
                             // among the cases and made of letters and digits only.
                             return std::string(info.param.name);
                         });

} // namespace
