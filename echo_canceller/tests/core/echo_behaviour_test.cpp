/*
 * Runs whole engine instances and checks what comes out: how far echo is lowered, whether a reset
 * brings back the starting state, whether the filter state stays put, the companding gain and the
 * limits of the microphone gain. EchoScene makes the far-end and microphone signals, ProcessAll
 * feeds them through frame by frame, and Erle compares the energy going in with the energy coming
 * out. The tone and levelling tests build their own input and give silence as the far end. An
 * instance carries its state from one frame to the next, so results depend on all the frames
 * before.
 */
#include "aec.h"
#include "core/instance.h"
#include "ec_wrapper.h"
#include "stages/adaptive_filter.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 320;

// Far-end white noise at -20 dBFS, its echo through 10 ms of delay and a decaying random response of
// 60 ms, and near-end noise at -60 dBFS.
struct EchoScene {
    std::vector<float> far;
    std::vector<float> mic;

    // mic takes its size from far, so far has to stay declared first: members are initialised in
    // the order of declaration.
    explicit EchoScene(int frames) : far(static_cast<size_t>(frames * kFrame)), mic(far.size()) {
        // The fixed seed makes the scene repeatable. The far end, the response and the near-end
        // noise draw from this one generator in turn, so reordering the steps changes the signals.
        std::mt19937 rng(17);
        std::normal_distribution<float> n(0.0f, 1.0f);
        for (float& v : far)
            v = 0.1f * n(rng);
        // 70 ms is 1120 taps: the first 160 stay zero as the delay, and the other 960 are noise
        // that has decayed to about 0.008 of its start by the last tap.
        std::vector<float> h(static_cast<size_t>(kRate * 70 / 1000), 0.0f);
        for (size_t i = kRate / 100; i < h.size(); ++i)
            h[i] = 0.12f * n(rng) * std::exp(-static_cast<float>(i - kRate / 100) / 200.0f);
        for (size_t t = 0; t < mic.size(); ++t) {
            float acc = 0.001f * n(rng);
            // k <= t keeps t - k from wrapping below zero in the first 1119 samples, where the
            // response reaches back before the signal starts.
            for (size_t k = 0; k < h.size() && k <= t; ++k)
                acc += h[k] * far[t - k];
            mic[t] = acc;
        }
    }
};

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find(' ', at);
        // After the last word find gives npos; the count end - at is then larger than what is
        // left, and substr stops at the end of the line.
        words.push_back(line.substr(at, end - at));
        at = end == std::string::npos ? line.size() : end + 1;
    }
    return words;
}

const char* const kProduction = "-wb -fpSin -fpRin -fpSout -miclvl1 -micspeed1 -miclimits0 -echoSupp7";
const char* const kTransparent = "-wb -fpSin -fpRin -fpSout -echoSupp0 -arcLevel0 -noiseSupp0 -hdDepth0 "
                                 "-nlpProfile0 -nlpStrength0 -cngType1 -compProfile0 -hpf0 -miclvl0";

std::vector<float> ProcessAll(aec_Instance* instance, const EchoScene& s) {
    // Samples after the last whole frame would stay 0 here; scenes are built from whole frames, so
    // there are none.
    std::vector<float> out(s.mic.size());
    for (size_t at = 0; at + kFrame <= s.mic.size(); at += kFrame)
        aec_Process(instance, s.mic.data() + at, s.far.data() + at, out.data() + at);
    return out;
}

// Echo return loss enhancement after 2 s, with the output's delay of N - frame samples.
double Erle(const EchoScene& s, const std::vector<float>& out) {
    // 1024 - 320 = 704 samples: out[t + 704] belongs to mic[t].
    const size_t delay = 1024 - kFrame;
    double in = 0.0, left = 0.0;
    // The first 32000 samples are left out to give the filter time to adapt. A scene of 150 frames
    // has 48000 samples, so t runs from 32000 to 47295; a scene of 100 frames or fewer would leave
    // nothing to measure.
    for (size_t t = 2 * kRate; t + delay < s.mic.size(); ++t) {
        in += static_cast<double>(s.mic[t]) * s.mic[t];
        left += static_cast<double>(out[t + delay]) * out[t + delay];
    }
    // The floor keeps the division finite when the output is pure silence.
    return 10.0 * std::log10(in / std::max(left, 1e-30));
}

// The transparent instance is the yardstick: it has to pass the echo at 0 dB within 1 dB, so that
// the 15 dB margin measures suppression and not a level error common to both.
TEST(EchoBehaviour, ProductionOptionsSuppressEchoFarBeyondTransparent) {
    const EchoScene scene(150);
    aec_Instance* production = ecw_Create(Words(kProduction));
    aec_Instance* transparent = ecw_Create(Words(kTransparent));
    ASSERT_NE(production, nullptr);
    ASSERT_NE(transparent, nullptr);
    const double erleProduction = Erle(scene, ProcessAll(production, scene));
    const double erleTransparent = Erle(scene, ProcessAll(transparent, scene));
    ecw_Destroy(production);
    ecw_Destroy(transparent);
    EXPECT_NEAR(erleTransparent, 0.0, 1.0);
    EXPECT_GT(erleProduction, erleTransparent + 15.0);
}

TEST(EchoBehaviour, ResetGivesIdenticalOutputForIdenticalInput) {
    const EchoScene scene(60);
    // Half-duplex and companding are switched on as well, so that their states also have to return
    // to the start.
    aec_Instance* instance = ecw_Create(Words(std::string(kProduction) + " -hdDepth2 -hdAlg1 -compProfile2"));
    ASSERT_NE(instance, nullptr);
    const std::vector<float> first = ProcessAll(instance, scene);
    aec_Reset(instance);
    const std::vector<float> second = ProcessAll(instance, scene);
    ecw_Destroy(instance);
    // The comparison is bit for bit: any state that survives the reset and reaches the output,
    // such as the comfort noise seed, makes it fail.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST(EchoBehaviour, EchoSuppressionOffLeavesTheFilterStateAlone) {
    const EchoScene scene(20);
    aec_Instance* instance = ecw_Create(Words("-wb -fpSin -fpRin -fpSout -echoSupp0"));
    ASSERT_NE(instance, nullptr);
    // The size comes from the capacity, not the working configuration, so the comparison covers
    // the planes that 16000 Hz leaves unused too.
    const aec_Capacity& cap = instance->params.capacity;
    const auto* state = static_cast<const unsigned char*>(instance->filterState);
    const size_t bytes =
        static_cast<size_t>(aec::FilterStateFloats(cap.row.fftSize / 2, cap.maxPartitions)) * 4;
    // A copy is needed because state points into the live instance.
    const std::vector<unsigned char> before(state, state + bytes);
    ProcessAll(instance, scene);
    EXPECT_EQ(std::vector<unsigned char>(state, state + bytes), before);
    ecw_Destroy(instance);
}

// The gain of a steady mid-band tone through the transparent stages with one companding profile.
double ToneGain(const std::string& extra) {
    // extra comes last and may name an option already in kTransparent; the later word has to win
    // for -compProfile6 to take effect.
    aec_Instance* instance = ecw_Create(Words(std::string(kTransparent) + " " + extra));
    std::vector<float> in(kFrame), silence(kFrame, 0.0f), out(kFrame);
    double energyIn = 0.0, energyOut = 0.0;
    // The phase runs on across frames, so the tone has no jumps. The first 10 frames, 3200
    // samples, cover the output delay and settling; for a steady tone the other 20 need no
    // alignment.
    for (int f = 0; f < 30; ++f) {
        for (int i = 0; i < kFrame; ++i)
            in[static_cast<size_t>(i)] = 0.05f * std::sin(0.7f * static_cast<float>(f * kFrame + i));
        aec_Process(instance, in.data(), silence.data(), out.data());
        if (f < 10)
            continue;
        for (int i = 0; i < kFrame; ++i) {
            energyIn += in[static_cast<size_t>(i)] * in[static_cast<size_t>(i)];
            energyOut += out[static_cast<size_t>(i)] * out[static_cast<size_t>(i)];
        }
    }
    ecw_Destroy(instance);
    return 10.0 * std::log10(energyOut / energyIn);
}

TEST(EchoBehaviour, CompandingProfile6RaisesTheOutputBy9Db) {
    // 23088 / 8192 is about 2.818, or 9.0 dB. Subtracting the gain of profile 0 cancels whatever
    // the other stages add.
    EXPECT_NEAR(ToneGain("-compProfile6") - ToneGain("-compProfile0"), 20.0 * std::log10(23088.0 / 8192.0),
                0.1);
}

struct Levelling {
    std::vector<int> steps;
    static void Record(void* user, int zero, int step) {
        EXPECT_EQ(zero, 0);
        static_cast<Levelling*>(user)->steps.push_back(step);
    }
};

// Loud speech bursts with pauses push the levelling down, whispers push it up; the internal gain keeps
// within -12 .. +12 dB, and external levelling only asks the host.
TEST(EchoBehaviour, MicrophoneGainStaysWithinItsLimits) {
    for (float amplitude : {1.9f, 0.02f}) {
        aec_Instance* instance =
            ecw_Create(Words("-wb -fpSin -fpRin -fpSout -miclvl1 -micspeed1 -miclimits0"));
        ASSERT_NE(instance, nullptr);
        std::vector<float> in(kFrame), silence(kFrame, 0.0f), out(kFrame);
        int lowest = 0, highest = 0;
        for (int f = 0; f < 500; ++f) {
            // 25 frames of tone and 15 of silence, 0.5 s and 0.3 s, repeated over 10 s.
            const bool talking = f % 40 < 25;
            for (int i = 0; i < kFrame; ++i)
                in[static_cast<size_t>(i)] =
                    talking ? amplitude * std::sin(0.3f * static_cast<float>(f * kFrame + i)) : 0.0f;
            aec_Process(instance, in.data(), silence.data(), out.data());
            lowest = std::min<int>(lowest, instance->micGainDb);
            highest = std::max<int>(highest, instance->micGainDb);
        }
        ecw_Destroy(instance);
        EXPECT_GE(lowest, -12);
        EXPECT_LE(highest, 12);
        if (amplitude > 0.5f)
            EXPECT_EQ(lowest, -12) << "loud speech reaches the lower limit";
        else
            EXPECT_EQ(highest, 12) << "quiet speech reaches the upper limit";
    }

    aec_Config config = aec_GetDefaultConfig();
    Levelling levelling;
    config.callback = &Levelling::Record;
    config.user = &levelling;
    aec_MemTab memTab{};
    ASSERT_EQ(aec_QueryMemory(&memTab, &config), 2);
    // The engine works inside these two vectors, so they have to outlive the instance, as does
    // levelling, which the callback writes to.
    std::vector<unsigned char> b0(memTab.entries[0].size), b1(memTab.entries[1].size);
    memTab.entries[0].base = b0.data();
    memTab.entries[1].base = b1.data();
    aec_Instance* external = aec_Init(&memTab, 2, &config);
    ASSERT_NE(external, nullptr);
    std::vector<int16_t> in(160), silence(160, 0), out(160);
    for (int f = 0; f < 200; ++f) {
        for (int i = 0; i < 160; ++i)
            in[static_cast<size_t>(i)] = f % 40 < 25 ? static_cast<int16_t>(30000 * std::sin(0.3 * i)) : 0;
        aec_Process(external, in.data(), silence.data(), out.data());
        ASSERT_EQ(external->micGainDb, 0);
    }
    // Without this check, a callback that was never called would let the loop below pass with
    // nothing to test.
    ASSERT_FALSE(levelling.steps.empty());
    for (int step : levelling.steps)
        EXPECT_TRUE(step == -2 || step == -1 || step == 1 || step == 2) << step;
}

TEST(EchoBehaviour, WithoutLevellingTheGainStaysZero) {
    aec_Instance* instance = ecw_Create(Words("-wb -fpSin -fpRin -fpSout -miclvl0"));
    std::vector<float> in(kFrame), silence(kFrame, 0.0f), out(kFrame);
    for (int f = 0; f < 120; ++f) {
        for (int i = 0; i < kFrame; ++i)
            in[static_cast<size_t>(i)] = f % 40 < 25 ? 0.9f * std::sin(0.3f * static_cast<float>(i)) : 0.0f;
        aec_Process(instance, in.data(), silence.data(), out.data());
        ASSERT_EQ(instance->micGainDb, 0);
    }
    ecw_Destroy(instance);
}

} // namespace
