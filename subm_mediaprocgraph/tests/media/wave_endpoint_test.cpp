/*
 * Checks format fallback, device selection and the start and stop cycle through a fixture that
 * holds either a reader or a writer and passes each call to the one it holds. Init tries the
 * device's formats, Start opens the device with the format found, and SetDevice replaces the
 * device and restarts it if it was running. The tests judge all this from the virtual devices
 * themselves: how many were made, how often each was opened and in which format. Options for a
 * device have to be set before the endpoint that uses it is made.
 */
#include "media/audio_reader.h"
#include "media/audio_writer.h"
#include "support/log_capture.h"
#include "support/virtual_wave_factory.h"

#include <gtest/gtest.h>

// What the capture reader and the playback writer share, run on both over virtual devices.
namespace {

using Media::AudioDevice;
using Media::AudioFormat;
using Media::WaveDirection;

constexpr uint32_t kBufferMs = 20;
constexpr uint32_t kFifoMs = 100;
constexpr AudioFormat kChainFormat{1, 48000, 32};
constexpr wchar_t kDefault[] = L"Default";
constexpr wchar_t kHeadset[] = L"Headset";

struct Kind {
    const char* name;
    WaveDirection direction;
    int32_t deviceType;
    // The name of the open call as it appears in the log lines and error texts compared below.
    const wchar_t* openCall;
};

void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.name;
}

class WaveEndpointTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override { Make(); }

    // Kept apart from SetUp so that a test can change the factory's options and build the endpoint
    // anew. Both pointers are cleared first, so exactly one is set afterwards; the calls below
    // choose their target by testing the reader.
    void Make() {
        _reader.reset();
        _writer.reset();
        if (GetParam().direction == WaveDirection::Capture)
            _reader = std::make_unique<Media::WaveAudioReader>(_factory.Factory(), _hints);
        else
            _writer = std::make_unique<Media::WaveAudioWriter>(_factory.Factory(), _hints);
    }
    ErrInfo Init(const AudioFormat& format) {
        // Only the writer has a queue, so the queue length is left out for the reader.
        return _reader ? _reader->Init(format, kBufferMs) : _writer->Init(format, kFifoMs, kBufferMs);
    }
    ErrInfo Start() { return _reader ? _reader->Start() : _writer->Start(); }
    ErrInfo Stop() { return _reader ? _reader->Stop() : _writer->Stop(); }
    bool IsRunning() { return _reader ? _reader->IsRunning() : _writer->IsRunning(); }
    ErrInfo SetDevice(const std::wstring& name) {
        // The device type follows the kind under test, so the same name can be selected for input
        // or for output.
        const AudioDevice device(name, GetParam().deviceType);
        return _reader ? _reader->SetDevice(device) : _writer->SetDevice(device);
    }
    std::shared_ptr<test::VirtualWaveDevice> Device(const std::wstring& name) {
        return _factory.Device(name);
    }

    // The factory and the hints are declared before the endpoints that are built from them, and so
    // are destroyed after them.
    test::VirtualWaveFactory _factory;
    test::FixedDeviceHints _hints{{{L"Mic", true, false}, {L"Speaker", false, true}, {kHeadset, true, true}}};
    std::unique_ptr<Media::WaveAudioReader> _reader;
    std::unique_ptr<Media::WaveAudioWriter> _writer;
};

TEST_P(WaveEndpointTest, OpensFloatWhenTheDeviceTakesIt) {
    ASSERT_TRUE(Init(kChainFormat).IsOk());
    ASSERT_TRUE(Start().IsOk());
    EXPECT_TRUE(IsRunning());
    EXPECT_EQ(Device(kDefault)->OpenedFormat(), Media::MakeFloat32Format(48000, 1));
    EXPECT_TRUE(Device(kDefault)->IsStarted());
    EXPECT_TRUE(Stop().IsOk());
    // Stop releases the device completely and doesn't merely pause it.
    EXPECT_FALSE(Device(kDefault)->IsOpen());
}

TEST_P(WaveEndpointTest, FallsBackTo16BitAndLogsTheRefusalOnce) {
    // SetUp has already made an endpoint with a float-capable device, so it is built again to pick
    // up the new option.
    _factory.SetOptions(kDefault, {.acceptsFloat = false});
    Make();
    test::LogCapture log;
    ASSERT_TRUE(Init({1, 16000, 32}).IsOk());
    ASSERT_TRUE(Start().IsOk());
    EXPECT_EQ(Device(kDefault)->OpenedFormat(), Media::MakePcm16Format(16000, 1));
    const std::wstring line = std::wstring(L"GetBitFormatSupported(). ") + GetParam().openCall +
                              L" Error: Device: 'Default'; Error: Invalid argument";
    // The capture covers both Init and Start, so a single line means that the refusal is not
    // reported a second time when the device starts.
    EXPECT_EQ(log.Count(line), 1u);
    EXPECT_TRUE(Stop().IsOk());
}

TEST_P(WaveEndpointTest, FloatDeviceRefusesSixteenBitChain) {
    // The device would take float, but the caller's side asks for 16-bit samples, and this pairing
    // is turned down.
    ErrInfo result = Init({1, 48000, 16});
    result.SetChecked();
    EXPECT_EQ(result.GetErrStr(), L"Not supported yet");
    // Nothing was set: the device cannot open.
    ErrInfo started = Start();
    started.SetChecked();
    EXPECT_EQ(started.GetErrStr(), std::wstring(L"Start(). ") + GetParam().openCall +
                                       L" Error: Device: 'Default'; Error: Invalid argument");
    EXPECT_FALSE(IsRunning());
}

TEST_P(WaveEndpointTest, UnknownDeviceIdSelectsTheDefaultDevice) {
    // Building the endpoint has already made one default device, so the loop below compares with a
    // count taken before each change.
    ASSERT_EQ(_factory.Made(kDefault), 1);
    for (const wchar_t* name : {L"No such device", kDefault}) {
        const int before = _factory.Made(kDefault);
        EXPECT_TRUE(SetDevice(name).IsOk());
        // Selecting the default makes a fresh device even when the default is already in use, and
        // an unknown id ends up in the same place.
        EXPECT_EQ(_factory.Made(kDefault), before + 1) << name;
    }
    EXPECT_TRUE(SetDevice(kHeadset).IsOk());
    EXPECT_EQ(_factory.Made(kHeadset), 1);
}

TEST_P(WaveEndpointTest, DeviceChangeRestartsARunningObject) {
    ASSERT_TRUE(Init(kChainFormat).IsOk());
    ASSERT_TRUE(Start().IsOk());
    ASSERT_TRUE(SetDevice(kHeadset).IsOk());
    EXPECT_TRUE(IsRunning());
    // The old device has to be let go as part of the change, and not only once the endpoint stops.
    EXPECT_FALSE(Device(kDefault)->IsOpen());
    EXPECT_TRUE(Device(kHeadset)->IsStarted());
    EXPECT_EQ(Device(kHeadset)->OpenedFormat(), Media::MakeFloat32Format(48000, 1));
    // The probe, then the start.
    EXPECT_EQ(Device(kHeadset)->OpenCount(), 2);
    EXPECT_TRUE(Stop().IsOk());
}

TEST_P(WaveEndpointTest, DeviceChangeWhileStoppedOnlyProbes) {
    ASSERT_TRUE(SetDevice(kHeadset).IsOk());
    // Before Init there is no format to try, so the new device is left unopened.
    EXPECT_EQ(Device(kHeadset)->OpenCount(), 0);
    ASSERT_TRUE(Init(kChainFormat).IsOk());
    ASSERT_TRUE(SetDevice(kDefault).IsOk());
    EXPECT_FALSE(IsRunning());
    // With a format known, the change opens the device once to try it and closes it again, since
    // nothing was running.
    EXPECT_EQ(Device(kDefault)->OpenCount(), 1);
    EXPECT_FALSE(Device(kDefault)->IsOpen());
}

TEST_P(WaveEndpointTest, FloatDeviceAfterSixteenBitFallbackOpensFloat) {
    _factory.SetOptions(kDefault, {.acceptsFloat = false});
    Make();
    ASSERT_TRUE(Init(kChainFormat).IsOk());
    ASSERT_TRUE(Start().IsOk());
    ASSERT_TRUE(SetDevice(kHeadset).IsOk());
    // The 16-bit fallback belongs to the device that refused float. The headset is tried afresh
    // and gets float, although the endpoint was running in 16-bit before.
    EXPECT_EQ(Device(kHeadset)->OpenedFormat(), Media::MakeFloat32Format(48000, 1));
    EXPECT_TRUE(Stop().IsOk());
}

TEST_P(WaveEndpointTest, StopTwice) {
    ASSERT_TRUE(Init(kChainFormat).IsOk());
    ASSERT_TRUE(Start().IsOk());
    EXPECT_TRUE(Stop().IsOk());
    EXPECT_FALSE(IsRunning());
    // Stopping a stopped endpoint succeeds and changes nothing.
    EXPECT_TRUE(Stop().IsOk());
    EXPECT_FALSE(Device(kDefault)->IsOpen());
    // And once more from the start.
    ASSERT_TRUE(Start().IsOk());
    // The format found by the first Init outlasts a stop, so the endpoint starts again without
    // another Init.
    EXPECT_TRUE(Device(kDefault)->IsStarted());
    EXPECT_TRUE(Stop().IsOk());
}

INSTANTIATE_TEST_SUITE_P(
    Both, WaveEndpointTest,
    testing::Values(Kind{"reader", WaveDirection::Capture, Media::InputDevice, L"waveInOpen"},
                    Kind{"writer", WaveDirection::Playback, Media::OutputDevice, L"waveOutOpen"}),
    [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

} // namespace
