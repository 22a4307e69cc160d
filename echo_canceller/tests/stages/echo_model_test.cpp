#include "stages/echo_model.h"

#include "dsp/log_domain.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace aec;

constexpr int kBins = 16;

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
    int32_t previous = MagToLog(m.Step(20000, decay));
    EXPECT_GT(previous, -1000);
    for (int f = 0; f < 8; ++f) {
        const int32_t now = MagToLog(m.Step(0, decay));
        EXPECT_NEAR(previous - now, c.fall, 2) << "frame " << f;
        previous = now;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EchoModelDecay,
                         testing::Values(DecayCase{256, 7, 60}, DecayCase{200, 7, 80}, DecayCase{256, 3, 60},
                                         DecayCase{511, 5, 32}, DecayCase{0, 1, 80}));

TEST(EchoModel, FastRateAppliesOnceTheLevelsDrawApartBelowEchoSupp5) {
    EXPECT_EQ(GetEchoDecay(256, 4).fast, 128);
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

} // namespace
