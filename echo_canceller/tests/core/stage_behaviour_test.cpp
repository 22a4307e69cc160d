#include "../support/test_signals.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Whole-engine behaviour of each suppression and level stage, seen on Sout.
namespace {

using namespace ectest;

constexpr int kRate = 16000;
constexpr size_t kSecond = kRate;

// Every stage off; a test turns on the stages it looks at.
const std::string kStagesOff = "-wb -echoSupp0 -arcLevel0 -noiseSupp0 -hdDepth0 -nlpProfile0 -nlpStrength0 "
                               "-cngLevel0 -cngType1 -compProfile0 -hpf0 -miclvl0";
// The voice client's options.
const std::string kProduction = "-wb -miclvl1 -micspeed1 -miclimits0 -echoSupp7";

constexpr double kFarRms = 0.1;
constexpr double kNearRms = 0.05;
constexpr double kNoiseRms = 0.001;

// Far-end speech, its echo 6 dB down through a 60 ms room, near-end noise at -60 dBFS and, when asked,
// near-end speech from 1.5 s on.
struct EchoScene {
    std::vector<float> far;
    std::vector<float> near;
    std::vector<float> mic;

    explicit EchoScene(bool withNear, size_t count = 3 * kSecond)
        : far(SpeechBursts(kRate, count, kFarRms, 1)),
          near(withNear ? StartingAt(SpeechBursts(kRate, count, kNearRms, 2), kSecond * 3 / 2)
                        : std::vector<float>(count, 0.0f)),
          mic(Sum(Sum(Echo(far, kRate, 10, 60, 0.25, 7), WhiteNoise(count, kNoiseRms, 9)), near)) {}
};

// Output below the microphone in dB over the last 1.5 s of a far-end-only scene.
double EchoLossDb(const std::string& words) {
    static const EchoScene scene(false);
    Engine engine(words);
    const std::vector<float> out = engine.Process(scene.mic, scene.far);
    const size_t from = kSecond * 3 / 2;
    return LevelDb(scene.mic, from, scene.mic.size()) - LevelDb(out, from, out.size());
}

// The same over the last 2 s of 10 s, for the slow ARC gains.
double LongEchoLossDb(const std::string& words) {
    static const EchoScene scene(false, 10 * kSecond);
    Engine engine(words);
    const std::vector<float> out = engine.Process(scene.mic, scene.far);
    const size_t from = 8 * kSecond;
    return LevelDb(scene.mic, from, scene.mic.size()) - LevelDb(out, from, out.size());
}

// Output below the microphone for stationary noise at -54 dBFS alone, over its last half second.
double NoiseLossDb(const std::string& words) {
    const std::vector<float> mic = WhiteNoise(2 * kSecond, 0.002, 5);
    Engine engine(words);
    const std::vector<float> out = engine.Process(mic, std::vector<float>(mic.size(), 0.0f));
    const size_t from = kSecond * 3 / 2;
    return LevelDb(mic, from, mic.size()) - LevelDb(out, from, out.size());
}

// The gain of quiet near-end speech (no echo) while loud noise plays at the far end.
double UnderFarNoiseGainDb(const std::string& words) {
    const std::vector<float> far = WhiteNoise(2 * kSecond, kFarRms, 3);
    const std::vector<float> mic = SpeechBursts(kRate, 2 * kSecond, 0.01, 4);
    Engine engine(words);
    return GainOfDb(mic, engine.Process(mic, far), kSecond, mic.size());
}

// The gain of quiet speech with pauses over the last 2 s of 10 s, the far end silent.
double QuietSpeechGainDb(const std::string& words) {
    const std::vector<float> mic = SpeechBursts(kRate, 10 * kSecond, 0.01, 4);
    Engine engine(words);
    const std::vector<float> out = engine.Process(mic, std::vector<float>(mic.size(), 0.0f));
    return GainOfDb(mic, out, 8 * kSecond, mic.size());
}

// A 1 kHz tone (on a bin of the 16 kHz transform) fades in from -55 to -30 dBFS over 4 s, slowly enough
// for the noise estimate to follow it in quiet frames, holds for 4 s and then steps up 14 dB (5 times)
// for 0.6 s. The gain of the stepped-up tone over its last 0.3 s.
double SteppedToneGainDb(const std::string& words) {
    constexpr double kFromDb = -55.0;
    constexpr double kHoldDb = -30.0;
    constexpr double kStepDb = 14.0;
    constexpr size_t kFade = 4 * kSecond;
    constexpr size_t kHold = 4 * kSecond;
    constexpr size_t kStep = kSecond * 6 / 10;
    constexpr double kToneHz = 1000.0;
    std::vector<float> mic = Tone(kRate, kFade + kHold + kStep, kToneHz);
    for (size_t i = 0; i < mic.size(); ++i) {
        const double fade = static_cast<double>(std::min(i, kFade)) / static_cast<double>(kFade);
        const double db = kFromDb + (kHoldDb - kFromDb) * fade + (i >= kFade + kHold ? kStepDb : 0.0);
        mic[i] = static_cast<float>(mic[i] * std::pow(10.0, db / 20.0));
    }
    Engine engine(words);
    const std::vector<float> out = engine.Process(mic, std::vector<float>(mic.size(), 0.0f));
    return GainOfDb(mic, out, mic.size() - kStep / 2, mic.size());
}

const std::string kEcho4 = kStagesOff + " -echoSupp4";

TEST(StageBehaviour, DoubleTalkKeepsTheNearEndSpeech) {
    const EchoScene scene(true);
    Engine engine(kProduction + " -miclvl0"); // the microphone gain would raise the speech
    const std::vector<float> out = engine.Process(scene.mic, scene.far);
    EXPECT_GT(GainOfDb(scene.near, out, kSecond * 7 / 4, out.size()), -5.0);
}

TEST(StageBehaviour, StationaryNoiseIsReducedByAboutTheFloor) {
    const double loss = NoiseLossDb(kStagesOff + " -noiseSupp3");
    EXPECT_GT(loss, 14.0) << "the floor of an active frame is 20 dB";
    EXPECT_LT(loss, 40.0) << "and of a quiet one 40 dB";
    EXPECT_NEAR(NoiseLossDb(kStagesOff), 0.0, 1.0);
}

TEST(StageBehaviour, FarEndAloneTheNlpDoublesTheSuppressionInDb) {
    const double suppression = EchoLossDb(kEcho4 + " -nlpStrength7");
    EXPECT_NEAR(EchoLossDb(kEcho4 + " -nlpProfile1 -nlpStrength7"), 2.0 * suppression, 6.0);
}

TEST(StageBehaviour, FarEndAloneTheNlpGoesNoDeeperThanTheStrengthAllows) {
    const double suppression = EchoLossDb(kEcho4 + " -nlpStrength7");
    EXPECT_NEAR(EchoLossDb(kEcho4 + " -nlpProfile1 -nlpStrength1"), suppression + 15.0, 4.0);
    EXPECT_NEAR(EchoLossDb(kEcho4 + " -nlpProfile1 -nlpStrength0"), suppression, 1.0);
}

TEST(StageBehaviour, ComfortNoiseFillsWhatTheNlpTakes) {
    const std::string nlp = kStagesOff + " -echoSupp7 -nlpProfile1 -nlpStrength4";
    EXPECT_LT(EchoLossDb(nlp + " -cngLevel7 -cngType2"), EchoLossDb(nlp) - 20.0);
}

// noiseSupp 5 takes 3 noise estimates from the working spectrum and, with the gains, up to 3 more: the tone
// at 5 times its estimate would be left only the floor of an active frame, over 40 dB down. Where the tone
// stands out as a spectral peak the gains take only 1 more, which leaves a fifth of it.
TEST(StageBehaviour, NoiseGainsSpareAToneThatRisesAsASpectralPeak) {
    EXPECT_NEAR(SteppedToneGainDb(kStagesOff + " -noiseSupp5"), -14.0, 6.0);
}

TEST(StageBehaviour, ArcRaisesTheEchoEstimateAndWithItTheFloor) {
    EXPECT_LT(LongEchoLossDb(kStagesOff + " -echoSupp2 -arcLevel3"),
              LongEchoLossDb(kStagesOff + " -echoSupp2") - 2.5);
}

TEST(StageBehaviour, HalfDuplexLowersTheNearEndUnderALoudFarEnd) {
    EXPECT_NEAR(UnderFarNoiseGainDb(kStagesOff), 0.0, 1.0);
    EXPECT_LT(UnderFarNoiseGainDb(kStagesOff + " -hdDepth3"), -15.0);
}

TEST(StageBehaviour, MicrophoneLevellingRaisesQuietSpeech) {
    EXPECT_NEAR(QuietSpeechGainDb(kStagesOff), 0.0, 1.0);
    EXPECT_GT(QuietSpeechGainDb(kStagesOff + " -miclvl1 -micspeed1"), 8.0) << "the gain reaches +12 dB";
}

} // namespace
