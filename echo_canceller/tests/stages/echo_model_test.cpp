/*
 * Drives the echo model with made-up reference frames and checks how its estimate fades. The decay
 * tests go through Model, which owns the storage, resets it once and carries the state from one
 * Step to the next, so the number and order of steps decide the result. The last test starts the
 * scalar and the AVX2 update from the same state and compares the stored planes and the estimates
 * after each frame, bit for bit. Levels and rates are in hundredths of a dB.
 */
#include "stages/echo_model.h"

#include "dsp/log_domain.h"
#include "stages/kernel_family.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using namespace aec;

constexpr int kBins = 16;

// The planes point into bytes, so bytes has to stay declared before them, and a copied Model would
// still work on the storage of the first one.
struct Model {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(static_cast<size_t>(EchoModelBytes(kBins)));
    EchoModelPlanes planes = GetEchoModelPlanes(bytes.data(), kBins);
    Model() { ResetEchoModel(planes, kBins); }
    int32_t Step(int32_t ref, EchoDecay decay) {
        std::vector<int32_t> r(kBins, ref), estimate(kBins);
        UpdateEchoModel(planes, r.data(), kBins, decay, estimate.data());
        return estimate[3];
    }
};

struct DecayCase {
    int tailMs;
    int echoSupp;
    int fall; // hundredths of a dB per frame
};

void PrintTo(const DecayCase& c, std::ostream* os) {
    *os << c.tailMs << " ms, echoSupp " << c.echoSupp;
}

class EchoModelDecay : public testing::TestWithParam<DecayCase> {};

// After one loud reference frame the estimate falls by the slow rate while the two levels stay close.
TEST_P(EchoModelDecay, FallsByTheTailsRateAfterOneLoudFrame) {
    const DecayCase& c = GetParam();
    const EchoDecay decay = GetEchoDecay(c.tailMs, c.echoSupp);
    Model m;
    // The loud frame has to leave the estimate above -10 dB, so that the eight falls measured
    // below have room: at 80 per frame they take up 6.4 dB.
    int32_t previous = MagToLog(m.Step(20000, decay));
    EXPECT_GT(previous, -1000);
    for (int f = 0; f < 8; ++f) {
        const int32_t now = MagToLog(m.Step(0, decay));
        EXPECT_NEAR(previous - now, c.fall, 2) << "frame " << f;
        previous = now;
    }
}

// 256 ms falls by 60 with echoSupp 7 and 3 alike, so echoSupp does not change the slow rate there;
// a tail of 0 gets the same 80 as 200 ms.
INSTANTIATE_TEST_SUITE_P(Table, EchoModelDecay,
                         testing::Values(DecayCase{256, 7, 60}, DecayCase{200, 7, 80}, DecayCase{256, 3, 60},
                                         DecayCase{511, 5, 32}, DecayCase{0, 1, 80}));

TEST(EchoModel, FastRateAppliesOnceTheLevelsDrawApartBelowEchoSupp5) {
    EXPECT_EQ(GetEchoDecay(256, 4).fast, 128);
    // Here the fast rate equals the slow rate of 256 ms, 60, so levels drawing apart no longer
    // speed up the fall.
    EXPECT_EQ(GetEchoDecay(256, 5).fast, 60);
    EXPECT_EQ(GetEchoDecay(200, 2).fast, 171);
    EXPECT_EQ(GetEchoDecay(200, 2).slow, 80);
}

TEST(EchoModel, ConstantReferenceDecaysToTheFloor) {
    Model m;
    const EchoDecay decay = GetEchoDecay(256, 7);
    int32_t estimate = 0;
    for (int f = 0; f < 1500; ++f)
        estimate = m.Step(10000, decay);
    EXPECT_EQ(estimate, 0);
}

// The AVX2 update against the scalar one: magnitudes, means and levels over their whole ranges or of the
// usual size, every decay, over a count of bins that is not a multiple of eight, with the extremes at
// the start.
TEST(EchoModelAvx2, GivesTheScalarFormsValues) {
    if (!BestHasAvx2())
        GTEST_SKIP() << "the processor lacks AVX2";
    constexpr int kOddBins = 1021;
    std::mt19937 rng(41);
    std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> usual32(0, 1 << 17);
    std::uniform_int_distribution<int32_t> any16(INT16_MIN, INT16_MAX);
    std::vector<unsigned char> scalarBytes(static_cast<size_t>(EchoModelBytes(kOddBins)));
    std::vector<unsigned char> vectorBytes(scalarBytes.size());
    const EchoModelPlanes scalar = GetEchoModelPlanes(scalarBytes.data(), kOddBins);
    const EchoModelPlanes vector = GetEchoModelPlanes(vectorBytes.data(), kOddBins);
    ResetEchoModel(scalar, kOddBins);
    // These meet extremeMean bin by bin: INT32_MAX against INT32_MIN gives a difference of 2^32 -
    // 1, which a signed 32-bit value cannot hold.
    const int32_t extremeRef[] = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0, -1, 33791, 33792};
    const int32_t extremeMean[] = {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0};
    const int16_t extremeLevel[] = {INT16_MIN, INT16_MAX, INT16_MAX, INT16_MIN, -10000, 9633, 0, -9029};
    for (int frame = 0; frame < 24; ++frame) {
        const bool wide = frame % 2 == 0;
        std::vector<int32_t> ref(kOddBins);
        for (int k = 0; k < kOddBins; ++k) {
            ref[static_cast<size_t>(k)] = wide ? any32(rng) : usual32(rng);
            // Odd frames keep the means and levels that the last update left, so carried state is
            // compared as well.
            if (wide) {
                scalar.mean[k] = any32(rng);
                scalar.level1[k] = static_cast<int16_t>(any16(rng));
                scalar.level2[k] = static_cast<int16_t>(any16(rng));
            }
        }
        if (frame % 6 == 0) {
            std::copy(std::begin(extremeRef), std::end(extremeRef), ref.begin());
            std::copy(std::begin(extremeMean), std::end(extremeMean), scalar.mean);
            std::copy(std::begin(extremeLevel), std::end(extremeLevel), scalar.level1);
            std::copy(std::rbegin(extremeLevel), std::rend(extremeLevel), scalar.level2);
        }
        // Both vectors have the same size, so the assignment fills the existing storage and the
        // pointers in vector stay valid.
        vectorBytes = scalarBytes;
        const EchoDecay decay = GetEchoDecay(frame * 23, frame % 8);
        std::vector<int32_t> expected(kOddBins), estimate(kOddBins);
        UpdateEchoModel(false, scalar, ref.data(), kOddBins, decay, expected.data());
        UpdateEchoModel(true, vector, ref.data(), kOddBins, decay, estimate.data());
        ASSERT_EQ(vectorBytes, scalarBytes) << "frame " << frame;
        ASSERT_EQ(estimate, expected) << "frame " << frame;
    }
}

} // namespace
