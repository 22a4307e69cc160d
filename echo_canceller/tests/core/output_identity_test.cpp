#include "core/instance.h"
#include "platform/cpu_features.h"
#include "support/test_signals.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The engine's output bits over option sets at both voice rates, in every adaptive-filter form the
// processor allows (the other loops run the processor's best form, so the recorded hashes hold for
// their forms on other processors): a change of the code that moves one bit of one sample changes the
// hash.
namespace {

constexpr double kSeconds = 1.0;
constexpr double kNearFrom = 0.6; // double talk from here on
constexpr double kFarRms = 0.1;
constexpr double kNearRms = 0.05;
constexpr double kNoiseRms = 0.001;
constexpr int kPathDelayMs = 10;
constexpr int kPathLengthMs = 20;
constexpr double kPathGain = 0.25;
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

struct IdentityCase {
    const char* words;
    uint64_t hash;
};

// The hashes of the output that the engine gave when they were taken.
const IdentityCase kCases[] = {
    {"-wb -miclvl1 -micspeed1 -miclimits0 -echoSupp7", 4330154899328088422ull},
    {"-uwb -miclvl1 -micspeed1 -miclimits0 -echoSupp7", 11042798724678110214ull},
    {"-wb -echoSupp0 -arcLevel0 -noiseSupp0 -hdDepth0 -nlpProfile0 -nlpStrength0 -cngLevel0 -cngType1 "
     "-compProfile0 -hpf0 -miclvl0",
     12593719909872971058ull},
    {"-uwb -echoSupp3 -arcLevel3 -noiseSupp7 -ncSpeed1 -hdDepth2 -hdAlg1 -hdSpeed3 -compProfile2",
     16923748082397040228ull},
    {"-wb -echoSupp5 -arcLevel2 -nlpProfile3 -nlpStrength7 -cngLevel5 -cngType2 -cngShaping2 -hpf1",
     7358261930756685156ull},
    {"-uwb -echoSupp7 -nlpProfile2 -nlpStrength4 -cngType0 -compProfile6 -miclvl1 -miclimits3",
     10569730894438481531ull},
};

// FNV-1a over the bytes of the samples' bit patterns, lowest byte first.
uint64_t HashOf(const std::vector<float>& samples) {
    uint64_t h = kFnvOffset;
    for (const float v : samples) {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            h = (h ^ ((bits >> shift) & 0xFFu)) * kFnvPrime;
    }
    return h;
}

int RateOf(const std::string& words) {
    return words.rfind("-uwb", 0) == 0 ? 48000 : 16000;
}

struct Scene {
    std::vector<float> far;
    std::vector<float> mic;
};

// Far-end speech, its echo, near-end speech from kNearFrom on and a little noise.
Scene MakeScene(int rate) {
    const auto count = static_cast<size_t>(kSeconds * rate);
    Scene s;
    s.far = ectest::SpeechBursts(rate, count, kFarRms, 3);
    const std::vector<float> near = ectest::StartingAt(ectest::SpeechBursts(rate, count, kNearRms, 4),
                                                       static_cast<size_t>(kNearFrom * rate));
    s.mic =
        ectest::Sum(ectest::Sum(ectest::Echo(s.far, rate, kPathDelayMs, kPathLengthMs, kPathGain, 5), near),
                    ectest::WhiteNoise(count, kNoiseRms, 6));
    return s;
}

uint64_t OutputHash(const std::string& words, const Scene& s, uint32_t cpuFeatures) {
    ectest::Engine engine(words);
    EXPECT_NE(engine.Get(), nullptr) << words;
    if (engine.Get() == nullptr)
        return 0;
    engine.Get()->params.cpuFeatures = cpuFeatures;
    return HashOf(engine.Process(s.mic, s.far));
}

class OutputIdentity : public testing::TestWithParam<IdentityCase> {};

TEST_P(OutputIdentity, EveryFormGivesTheRecordedOutput) {
    const IdentityCase& c = GetParam();
    const Scene scene = MakeScene(RateOf(c.words));
    const uint32_t all = aec_GetCpuFeatures();
    for (uint32_t features = 0; features <= all; ++features) {
        if ((all & features) != features)
            continue;
        EXPECT_EQ(OutputHash(c.words, scene, features), c.hash) << c.words << " with features " << features;
    }
}

INSTANTIATE_TEST_SUITE_P(OptionSets, OutputIdentity, testing::ValuesIn(kCases));

} // namespace
