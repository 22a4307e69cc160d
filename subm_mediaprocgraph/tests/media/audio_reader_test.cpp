/*
 * Runs the wave audio reader against a virtual capture device and compares the float samples it
 * hands to its callback. The tests queue captured bytes and step the device by hand, one period
 * per step, so no real audio hardware or timing is involved.
 */
#include "media/audio_reader.h"

#include "support/virtual_wave_factory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Sets the period length: 960 samples at 48000 Hz, 320 at 16000 Hz.
constexpr uint32_t kBufferMs = 20;
constexpr wchar_t kDefault[] = L"Default";

template <typename T> std::vector<uint8_t> Bytes(const std::vector<T>& samples) {
    std::vector<uint8_t> bytes(samples.size() * sizeof(T));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Each sample differs from its neighbours, so a shifted or repeated block fails the comparison.
std::vector<float> Ramp(size_t count) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(i) / static_cast<float>(count);
    return samples;
}

class AudioReaderTest : public testing::Test {
protected:
    void Open(uint32_t sampleRate) {
        _reader.SetDataCallback([this](const void* data, size_t bytes) {
            const float* samples = static_cast<const float*>(data);
            // Copies the samples, so each call can be compared after the callback has returned.
            _calls.emplace_back(samples, samples + bytes / sizeof(float));
        });
        ASSERT_TRUE(_reader.Init({1, sampleRate, 32}, kBufferMs).IsOk());
        ASSERT_TRUE(_reader.Start().IsOk());
    }

    // The factory and hints are declared before the reader that is built from them, and so outlive
    // it.
    test::VirtualWaveFactory _factory;
    test::FixedDeviceHints _hints{{}};
    Media::WaveAudioReader _reader{_factory.Factory(), _hints};
    // Written on the stepping thread, which is the test's.
    std::vector<std::vector<float>> _calls;
};

TEST_F(AudioReaderTest, HandsOn960FloatSamplesPerPeriodAt48k) {
    Open(48000);
    const std::vector<float> ramp = Ramp(960);
    _factory.Device(kDefault)->QueueCapture(Bytes(ramp));
    ASSERT_TRUE(_factory.Device(kDefault)->Step());
    ASSERT_TRUE(_factory.Device(kDefault)->Step());
    ASSERT_EQ(_calls.size(), 2u);
    EXPECT_EQ(_calls[0], ramp);
    // Nothing captured: silence, still a whole period.
    EXPECT_EQ(_calls[1], std::vector<float>(960, 0.0f));
    EXPECT_TRUE(_reader.Stop().IsOk());
}

TEST_F(AudioReaderTest, ConvertsSixteenBitCaptureToFloat) {
    // Set before Open, so the device already refuses float when the reader opens it and 16-bit
    // capture is used.
    _factory.SetOptions(kDefault, {.acceptsFloat = false});
    _reader.SetDevice(Media::AudioDevice(Media::InputDevice)).SetChecked();
    Open(16000);
    // 16384 / 32768 is exactly 0.5, so the floats can be compared for equality.
    constexpr int16_t kHalfScale = 16384;
    _factory.Device(kDefault)->QueueCapture(Bytes(std::vector<int16_t>(320, kHalfScale)));
    ASSERT_TRUE(_factory.Device(kDefault)->Step());
    ASSERT_EQ(_calls.size(), 1u);
    EXPECT_EQ(_calls[0], std::vector<float>(320, 0.5f));
    EXPECT_TRUE(_reader.Stop().IsOk());
}

TEST_F(AudioReaderTest, NoCallbackAfterStop) {
    Open(48000);
    // Fetched before Stop, so the test can still try to step the device afterwards.
    const std::shared_ptr<test::VirtualWaveDevice> device = _factory.Device(kDefault);
    ASSERT_TRUE(_reader.Stop().IsOk());
    EXPECT_FALSE(device->Step());
    EXPECT_TRUE(_calls.empty());
}

} // namespace
