/*
 * Tests the system wave device directly, below the reader and writer. One parameterised suite
 * opens and closes the null PCM in several formats, single tests cover format choice and error
 * texts, and a last suite starts the device and watches its callback. That callback runs on the
 * device's own thread and reports to the test through atomics. The expected order is Open, Start,
 * Stop, Close, and the lifecycle test steps out of that order on purpose.
 */
#include "media/wave_device.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <atomic>
#include <gtest/gtest.h>

// The only PCM every machine has is ALSA's "null" device, which takes any format and is not paced:
// these tests open, configure and close it; timing is tested on the virtual device.
namespace {

using Media::WaveDirection;
using Media::WaveFormat;

constexpr wchar_t kNullPcm[] = L"null";

struct OpenCase {
    const char* name;
    WaveDirection direction;
    WaveFormat format;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on a
// failure, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class AlsaNullOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(AlsaNullOpen, OpensAndCloses) {
    const std::shared_ptr<Media::IWaveDevice> device =
        Media::CreateSystemWaveDevice(GetParam().direction, kNullPcm);
    EXPECT_EQ(device->Direction(), GetParam().direction);
    EXPECT_EQ(device->Name(), kNullPcm);
    ErrInfo result = device->Open(GetParam().format, nullptr);
    ASSERT_TRUE(result.IsOk()) << result.ToString(true);
    EXPECT_TRUE(device->IsOpen());
    device->Close();
    EXPECT_FALSE(device->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AlsaNullOpen,
    testing::Values(
        OpenCase{"capture_float_48k_mono", WaveDirection::Capture, Media::MakeFloat32Format(48000, 1)},
        OpenCase{"playback_float_48k_mono", WaveDirection::Playback, Media::MakeFloat32Format(48000, 1)},
        OpenCase{"capture_pcm16_16k_mono", WaveDirection::Capture, Media::MakePcm16Format(16000, 1)},
        OpenCase{"playback_pcm16_44k_stereo", WaveDirection::Playback, Media::MakePcm16Format(44100, 2)},
        OpenCase{"playback_float_32k_stereo", WaveDirection::Playback, Media::MakeFloat32Format(32000, 2)}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(AlsaWaveDevice, NullDeviceTakesFloat) {
    const std::shared_ptr<Media::IWaveDevice> device =
        Media::CreateSystemWaveDevice(WaveDirection::Capture, kNullPcm);
    // Starts out as an error, so the IsOk check below proves that ChooseWaveFormat overwrote it.
    // The device must still be closed afterwards: choosing a format may not leave it open.
    ErrInfo refusal = ERR_INFO("test");
    EXPECT_EQ(Media::ChooseWaveFormat(*device, 48000, 1, refusal), Media::MakeFloat32Format(48000, 1));
    EXPECT_TRUE(refusal.IsOk());
    EXPECT_FALSE(device->IsOpen());
}

// The same failure is expected in two places: the returned error carries the system's text and the
// name of the failing call, and the log receives ALSA's own message.
TEST(AlsaWaveDevice, UnknownPcmFailsWithAlsaTextAndLogsAlsaMessage) {
    test::LogCapture log;
    const std::shared_ptr<Media::IWaveDevice> device =
        Media::CreateSystemWaveDevice(WaveDirection::Playback, L"brevant_no_such_pcm");
    ErrInfo result = device->Open(Media::MakeFloat32Format(48000, 1), nullptr);
    result.SetChecked();
    EXPECT_EQ(result.GetErrStr(),
              L"Device: 'brevant_no_such_pcm'; Error: No such file or directory (snd_pcm_open)");
    EXPECT_FALSE(device->IsOpen());
    EXPECT_TRUE(log.WaitFor(L"Unknown PCM brevant_no_such_pcm"));
}

// Walks one device through calls in the wrong state. Start before Open fails; a rate of 0 is
// refused and leaves the device closed, which the successful Open after it shows; a second Open
// fails without disturbing the first. Stop without Start and a repeated Close are harmless.
TEST(AlsaWaveDevice, LifecycleErrors) {
    const std::shared_ptr<Media::IWaveDevice> device =
        Media::CreateSystemWaveDevice(WaveDirection::Capture, kNullPcm);
    EXPECT_EQ(device->Start().SetChecked().GetErrStr(), L"Device: 'null'; Error: Device is not open");
    EXPECT_EQ(device->Open(Media::MakeFloat32Format(0, 1), nullptr).SetChecked().GetErrStr(),
              L"Device: 'null'; Error: Invalid format");
    ASSERT_TRUE(device->Open(Media::MakePcm16Format(16000, 1), nullptr).IsOk());
    EXPECT_EQ(device->Open(Media::MakePcm16Format(16000, 1), nullptr).SetChecked().GetErrStr(),
              L"Device: 'null'; Error: Device is already open");
    EXPECT_TRUE(device->Stop().IsOk());
    device->Close();
    device->Close();
    EXPECT_FALSE(device->IsOpen());
}

class AlsaNullRun : public testing::TestWithParam<WaveDirection> {};

// The null device is never busy, so its thread moves periods as fast as it can.
TEST_P(AlsaNullRun, PeriodsFlowOnTheDeviceThreadUntilStop) {
    const WaveFormat format = Media::MakeFloat32Format(48000, 1);
    const std::shared_ptr<Media::IWaveDevice> device = Media::CreateSystemWaveDevice(GetParam(), kNullPcm);
    std::atomic<int> calls{0};
    // Written on the device thread and read on the test thread, hence atomic. The callback only
    // records what it saw, and the checks are made at the end on the test thread.
    std::atomic<bool> stopped{false}, late{false}, wrongSize{false}, onTestThread{false};
    const std::thread::id testThread = std::this_thread::get_id();
    ASSERT_TRUE(device
                    ->Open(format,
                           [&](uint8_t*, size_t bytes) {
                               // The test sets stopped once Stop has returned, so a callback that
                               // sees it true ran too late: Stop must not return while periods can
                               // still arrive.
                               late = late || stopped;
                               wrongSize = wrongSize || bytes != format.PeriodBytes();
                               onTestThread = onTestThread || std::this_thread::get_id() == testThread;
                               ++calls;
                           })
                    .IsOk());
    // The second round shows that a stopped device can be started again without being reopened.
    for (int run = 1; run <= 2; ++run) {
        // Must be cleared before Start, or the first callbacks of the second run would count as
        // late.
        stopped = false;
        // The count carries on across runs, so each run waits for ten calls beyond its own
        // starting point: if the first ended at 500, the second waits for 510.
        const int before = calls;
        ASSERT_TRUE(device->Start().IsOk());
        EXPECT_TRUE(device->IsStarted());
        ASSERT_TRUE(test::WaitUntil([&] { return calls >= before + 10; }));
        ASSERT_TRUE(device->Stop().IsOk());
        stopped = true;
        EXPECT_FALSE(device->IsStarted());
        EXPECT_TRUE(device->Stop().IsOk());
    }
    device->Close();
    EXPECT_FALSE(late);
    EXPECT_FALSE(wrongSize);
    EXPECT_FALSE(onTestThread);
}

INSTANTIATE_TEST_SUITE_P(Directions, AlsaNullRun,
                         testing::Values(WaveDirection::Capture, WaveDirection::Playback),
                         [](const testing::TestParamInfo<WaveDirection>& info) {
                             return std::string(info.param == WaveDirection::Capture ? "capture"
                                                                                     : "playback");
                         });

} // namespace
