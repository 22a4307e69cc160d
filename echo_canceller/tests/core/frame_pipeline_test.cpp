/*
 * Drives the engine one frame at a time and checks samples, reported levels and some instance
 * fields for inputs at the edges: zeros, non-finite and huge floats, full-scale integers, a very
 * low tone and a delayed reference. Config builds the option word, EngineMemory turns it into a
 * live instance, and the tests then hand raw buffers to aec_Process. That call takes bare
 * pointers, so the length and element type of each buffer have to match the rate mode and format
 * chosen in Config.
 */
#include "aec.h"
#include "core/instance.h"
#include "core/memory_layout.h"
#include "dsp/spectrum.h"
#include "options/option_word.h"
#include "support/engine_memory.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using namespace aec;

// Puts one format code into the near-end, far-end and output fields alike, so a test can use a
// single sample type for all three buffers.
uint64_t Formats(uint64_t word, uint32_t format) {
    return SetField(SetField(SetField(word, kSinFormat, format), kRinFormat, format), kSoutFormat, format);
}

aec_Config Config(int rateMode, uint32_t format, int16_t delayMs = 0) {
    aec_Config c = aec_GetDefaultConfig();
    c.options = Formats(SetField(c.options, kRateMode, static_cast<uint64_t>(rateMode)), format);
    c.refDelayMs = delayMs;
    return c;
}

// Comfort noise shaped by the noise estimate alone: silence in gives silence out.
aec_Config WithoutWhiteNoise(aec_Config c) {
    c.options = SetField(c.options, kCngType, 1);
    return c;
}

class ZeroFrame : public testing::TestWithParam<uint32_t> {};

TEST_P(ZeroFrame, GivesTheSilentLevel) {
    EngineMemory m(WithoutWhiteNoise(Config(1, GetParam())));
    ASSERT_NE(m.instance, nullptr);
    // Four-byte elements are large enough for all three formats, and all-zero bytes mean zero in
    // each of them, so one buffer serves every parameter.
    std::vector<int32_t> zeros(320, 0);
    // The fill value 7 marks bytes the engine has not written, and the 16 extra bytes catch a
    // write past the largest frame.
    std::vector<unsigned char> out(4 * 320 + 16, 7);
    ASSERT_EQ(aec_Process(m.instance, zeros.data(), zeros.data(), out.data()), 1);
    EXPECT_EQ(aec_GetStatus(m.instance)->micLevel, -12000);
    // In 16-bit format 640 of the 1296 bytes must be zero and the other 656 still 7. In the
    // four-byte formats 1280 are zero and only the last 16 keep the 7.
    const size_t written = 320 * (GetParam() == kFormat16Bit ? 2 : 4);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < written ? 0 : 7) << i;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ZeroFrame, testing::Values(kFormat16Bit, kFormat32Bit, kFormatFloat));

TEST(FramePipeline, FrameLengthFollowsTheRate) {
    const int frames[] = {160, 320, 441, 640, 882, 960};
    for (int mode = 0; mode < 6; ++mode) {
        EngineMemory m(Config(mode, kFormatFloat));
        ASSERT_NE(m.instance, nullptr);
        EXPECT_EQ(aec_GetParams(m.instance)->working.row.frame, frames[mode]) << mode;
    }
}

// The reference level of the last frame, read from the scratch block.
int32_t ReferenceLevel(aec_Instance* instance) {
    // The buffer addresses are worked out again from the scratch base and the current parameters,
    // so call this straight after aec_Process, before anything changes the parameters or reuses
    // the scratch.
    const FrameBuffers b = LayoutScratch(instance->scratchBase, instance->params);
    return SpectrumLevel(b.refMagnitude, instance->params.working.row.fftSize / 2);
}

TEST(FramePipeline, ReferenceDelayPostponesTheReference) {
    for (int16_t delayMs : {int16_t{0}, int16_t{20}}) {
        EngineMemory m(Config(1, kFormat16Bit, delayMs));
        ASSERT_NE(m.instance, nullptr);
        // 20 ms at 16000 Hz is 320 samples, exactly one frame, so the delayed click has to show up
        // one call later.
        EXPECT_EQ(aec_GetParams(m.instance)->working.delaySamples, delayMs == 0 ? 0 : 320);
        std::vector<int16_t> silence(320, 0), click(320, 0), out(320);
        click[160] = 20000;
        aec_Process(m.instance, silence.data(), click.data(), out.data());
        const int32_t first = ReferenceLevel(m.instance);
        aec_Process(m.instance, silence.data(), silence.data(), out.data());
        const int32_t second = ReferenceLevel(m.instance);
        if (delayMs == 0) {
            EXPECT_GT(first, -12000);
        } else {
            EXPECT_EQ(first, -12000) << "320 samples later";
            EXPECT_GT(second, -12000);
        }
    }
}

TEST(FramePipeline, NonFiniteFloatInputIsSilence) {
    // White comfort noise would put small values into the output, and the exact comparison with
    // zero below would fail.
    EngineMemory m(WithoutWhiteNoise(Config(1, kFormatFloat)));
    ASSERT_NE(m.instance, nullptr);
    std::vector<float> in(320, 0.0f), out(320);
    in[10] = std::numeric_limits<float>::quiet_NaN();
    in[20] = std::numeric_limits<float>::infinity();
    in[30] = -std::numeric_limits<float>::infinity();
    // Several frames are run because a NaN that got into a filter or overlap history would still
    // spoil later output.
    for (int f = 0; f < 5; ++f) {
        aec_Process(m.instance, in.data(), in.data(), out.data());
        EXPECT_EQ(aec_GetStatus(m.instance)->micLevel, -12000);
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
    }
}

TEST(FramePipeline, HugeFloatInputIsHeldAtTwiceFullScale) {
    EngineMemory m(Config(1, kFormatFloat));
    ASSERT_NE(m.instance, nullptr);
    std::vector<float> in(320), out(320);
    float peak = 0;
    for (int f = 0; f < 8; ++f) {
        // A square wave with 40 samples per half period. Both values are finite, so this exercises
        // the range limit and not the handling of NaN or infinity.
        for (int i = 0; i < 320; ++i)
            in[i] = (i / 40) % 2 ? 1e30f : -3e38f;
        aec_Process(m.instance, in.data(), in.data(), out.data());
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
    }
    // Limiting the signal to 1.0 would fail the first bound. The second leaves room above 2.0 for
    // overshoot from the processing.
    EXPECT_GT(peak, 1.0f);
    EXPECT_LT(peak, 3.0f);
}

TEST(FramePipeline, FullScale16BitInputSaturates) {
    EngineMemory m(Config(0, kFormat16Bit));
    ASSERT_NE(m.instance, nullptr);
    std::vector<int16_t> in(160), silence(160, 0), out(160);
    int peak = 0;
    for (int f = 0; f < 8; ++f) {
        for (int i = 0; i < 160; ++i)
            in[i] = (i / 20) % 2 ? int16_t{32767} : int16_t{-32768};
        aec_Process(m.instance, in.data(), silence.data(), out.data());
        // Widening to int first matters: the magnitude of -32768 is 32768, which int16_t cannot
        // hold.
        for (int16_t v : out)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    EXPECT_GT(peak, 30000);
}

// A 15.625 Hz tone at 8000 Hz lies in bin 1 and spreads into bins 0 and 2: the high-pass filter removes
// it, clearing bin 0 alone does not.
TEST(FramePipeline, HighPassClearsTheLowestBins) {
    for (int hpf : {0, 1}) {
        aec_Config c = Config(0, kFormatFloat);
        // The same tone goes to the microphone and the reference, so echo suppression has to be
        // off or it could remove the tone and hide what the filter does.
        c.options = SetField(SetField(c.options, kHpf, static_cast<uint64_t>(hpf)), kEchoSupp, 0);
        EngineMemory m(c);
        ASSERT_NE(m.instance, nullptr);
        std::vector<float> in(160), out(160);
        double energy = 0;
        for (int f = 0; f < 20; ++f) {
            // The phase counts from the first frame, which keeps the tone continuous across frame
            // borders. A jump there would spread energy into other bins.
            for (int i = 0; i < 160; ++i)
                in[i] = 0.5f * static_cast<float>(
                                   std::sin(2.0 * std::numbers::pi * 15.625 * (160 * f + i) / 8000.0));
            aec_Process(m.instance, in.data(), in.data(), out.data());
            // The first ten frames are left out so that the onset of the tone does not count.
            if (f >= 10)
                for (float v : out)
                    energy += v * v;
        }
        // A sine of amplitude 0.5 has an RMS of about 0.35. The filter must bring it below 0.007,
        // while without the filter it must stay above 0.175.
        const double rms = std::sqrt(energy / (160 * 10));
        if (hpf)
            EXPECT_LT(rms, 0.35 * 0.02);
        else
            EXPECT_GT(rms, 0.35 * 0.5);
    }
}

TEST(FramePipeline, ResetClearsHistoriesAndLevels) {
    EngineMemory m(WithoutWhiteNoise(Config(1, kFormat16Bit)));
    ASSERT_NE(m.instance, nullptr);
    std::vector<int16_t> tone(320), silence(320, 0), out(320);
    for (int i = 0; i < 320; ++i)
        tone[i] = static_cast<int16_t>(10000 * std::sin(0.3 * i));
    for (int f = 0; f < 3; ++f)
        aec_Process(m.instance, tone.data(), tone.data(), out.data());
    aec_Reset(m.instance);
    // The reset value -10000 differs from the -12000 measured for a silent frame, so this shows
    // that the levels were reset and not merely computed from silence.
    EXPECT_EQ(aec_GetStatus(m.instance)->micLevel, -10000);
    EXPECT_EQ(m.instance->micLevel, -10000);
    EXPECT_EQ(m.instance->outLevel, -10000);
    EXPECT_EQ(m.instance->micGainDb, 0);
    // Any tone left in the overlap or filter histories would leak into this frame and break the
    // exact match with silence.
    aec_Process(m.instance, silence.data(), silence.data(), out.data());
    EXPECT_EQ(out, silence);
    EXPECT_EQ(aec_GetStatus(m.instance)->micLevel, -12000);
}

} // namespace
