/*
 * Covers three things needed before a device is opened: the sizes and validity of a wave format,
 * the choice between float and 16-bit, and the lookup of a device name by id. The choice is made
 * by briefly opening a virtual device in float and closing it again, so the caller gets back a
 * format and a closed device. The lookup runs over a fixed list of device hints. Each test builds
 * its own device or list, so none depends on another.
 */
#include "media/wave_device.h"

#include "support/fixed_device_hints.h"
#include "support/virtual_wave_device.h"

#include <gtest/gtest.h>

namespace {

using Media::WaveDirection;
using Media::WaveFormat;

// The expected sizes are plain numbers and not computed here, so an error in the format's
// arithmetic can't repeat itself in the expectation.
struct FormatCase {
    const char* name;
    WaveFormat format;
    uint32_t bits;
    uint32_t periodFrames;
    // Frames times channels times bytes per sample: 960 * 1 * 4 = 3840 for mono float at 48000 Hz.
    size_t periodBytes;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class WaveFormatSizes : public testing::TestWithParam<FormatCase> {};

TEST_P(WaveFormatSizes, PeriodOfTwentyMilliseconds) {
    const FormatCase& c = GetParam();
    EXPECT_TRUE(c.format.IsValid());
    EXPECT_EQ(c.format.BitsPerSample(), c.bits);
    EXPECT_EQ(c.format.PeriodFrames(), c.periodFrames);
    EXPECT_EQ(c.format.PeriodBytes(), c.periodBytes);
    // Four periods of 20 ms make a device buffer of 80 ms.
    EXPECT_EQ(c.format.periods, 4u);
}

// 44100 Hz gives 882 frames in 20 ms, and with 2 channels of 2 bytes that is 3528 bytes.
INSTANTIATE_TEST_SUITE_P(
    Formats, WaveFormatSizes,
    testing::Values(FormatCase{"float_48k_mono", Media::MakeFloat32Format(48000, 1), 32, 960, 3840},
                    FormatCase{"pcm16_16k_mono", Media::MakePcm16Format(16000, 1), 16, 320, 640},
                    FormatCase{"pcm16_44k_stereo", Media::MakePcm16Format(44100, 2), 16, 882, 3528},
                    FormatCase{"float_32k_stereo", Media::MakeFloat32Format(32000, 2), 32, 640, 5120}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(WaveFormat, InvalidFormats) {
    // Starts from a valid format and spoils one field, so the period count is the only possible
    // reason for the refusal.
    WaveFormat noPeriodsFormat = Media::MakeFloat32Format(48000, 1);
    noPeriodsFormat.periods = 0;
    WaveFormat tooManyPeriods = Media::MakeFloat32Format(48000, 1);
    tooManyPeriods.periods = Media::kMaxWavePeriods + 1;
    // The limits are overstepped by just one. At 49 Hz a 20 ms period would hold 49 * 20 / 1000 =
    // 0.98 frames, less than one whole frame.
    for (const WaveFormat& format :
         {WaveFormat{}, Media::MakeFloat32Format(0, 1), Media::MakeFloat32Format(48000, 0),
          Media::MakeFloat32Format(Media::kMaxWaveSampleRate + 1, 1),
          Media::MakeFloat32Format(48000, Media::kMaxWaveChannels + 1), Media::MakePcm16Format(49, 1),
          noPeriodsFormat, tooManyPeriods})
        EXPECT_FALSE(format.IsValid()) << format.sampleRate << " Hz, " << format.channels << " channels";
}

TEST(ChooseWaveFormat, FloatWhenTheDeviceTakesIt) {
    test::VirtualWaveDevice device(WaveDirection::Capture);
    // Starts as an error, so the OK checked below shows that the call has overwritten it.
    ErrInfo refusal = ERR_INFO("test");
    EXPECT_EQ(Media::ChooseWaveFormat(device, 16000, 1, refusal), Media::MakeFloat32Format(16000, 1));
    EXPECT_TRUE(refusal.IsOk());
    EXPECT_EQ(device.OpenedFormat(), Media::MakeFloat32Format(16000, 1));
    // The opened format shows that float was really tried on the device, yet the device is handed
    // back closed.
    EXPECT_FALSE(device.IsOpen());
}

TEST(ChooseWaveFormat, Pcm16WithTheRefusalWhenFloatIsRefused) {
    test::VirtualWaveDevice device(WaveDirection::Playback, {.acceptsFloat = false}, L"NoFloat");
    ErrInfo refusal = ERR_INFO("test");
    EXPECT_EQ(Media::ChooseWaveFormat(device, 48000, 2, refusal), Media::MakePcm16Format(48000, 2));
    // The reason for refusing float is passed on together with the fallback format, so the caller
    // can log it.
    EXPECT_EQ(refusal.GetErrStr(), L"Device: 'NoFloat'; Error: Invalid argument");
    refusal.SetChecked();
    // No open succeeded, so the 16-bit format is returned without having been tried on the device.
    EXPECT_EQ(device.OpenCount(), 0);
    EXPECT_FALSE(device.IsOpen());
}

TEST(ProbeWaveFormat, LeavesAnOpenDeviceOpen) {
    test::VirtualWaveDevice device(WaveDirection::Capture);
    ASSERT_TRUE(device.Open(Media::MakePcm16Format(16000, 1), nullptr).IsOk());
    // The probe fails because the device is already in use. It may close only what it opened
    // itself, or it would cut off the running user.
    EXPECT_FALSE(Media::ProbeWaveFormat(device, Media::MakeFloat32Format(16000, 1)).SetChecked().IsOk());
    EXPECT_TRUE(device.IsOpen());
}

struct NameCase {
    const char* name;
    WaveDirection direction;
    // The id is made from this name, while the lookup returns the name expected below.
    std::wstring idOf;
    std::wstring expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class FindWaveDeviceName : public testing::TestWithParam<NameCase> {};

TEST_P(FindWaveDeviceName, FirstDeviceOfTheDirectionWithTheId) {
    // The two flags say whether a device can be used for input and for output, in that order.
    test::FixedDeviceHints hints({{L"hw:CARD=Mic", true, false},
                                  {L"hw:CARD=Speaker", false, true},
                                  {L"hw:CARD=Both", true, true},
                                  {L"hw:CARD=Both", true, true}});
    const NameCase& c = GetParam();
    EXPECT_EQ(Media::FindWaveDeviceName(c.direction, Media::AudioDeviceId(c.idOf), hints), c.expected);
}

// A device that exists but only works in the other direction counts as not found. Such ids, like
// unknown ones, give "Default", which is itself not in the list.
INSTANTIATE_TEST_SUITE_P(
    Lookups, FindWaveDeviceName,
    testing::Values(
        NameCase{"capture_device", WaveDirection::Capture, L"hw:CARD=Mic", L"hw:CARD=Mic"},
        NameCase{"playback_device", WaveDirection::Playback, L"hw:CARD=Speaker", L"hw:CARD=Speaker"},
        NameCase{"output_only_for_capture", WaveDirection::Capture, L"hw:CARD=Speaker", L"Default"},
        NameCase{"input_only_for_playback", WaveDirection::Playback, L"hw:CARD=Mic", L"Default"},
        NameCase{"default", WaveDirection::Capture, L"Default", L"Default"},
        NameCase{"unknown", WaveDirection::Playback, L"gone", L"Default"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

} // namespace
