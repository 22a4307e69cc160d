/*
 * Runs the capture reader and the playback writer through one full life each on a system wave
 * device: choose the device, initialise, start, stop. The device comes from
 * CreateSystemWaveDevice, and both tests take their device hints from one shared NullHints object.
 * SetDevice comes before Init and Init before Start, and a second Stop must succeed as the first
 * did.
 */
#include "media/audio_reader.h"
#include "media/audio_writer.h"
#include "support/virtual_wave_factory.h"

#include <gtest/gtest.h>

// The capture reader and the playback writer on ALSA's "null" PCM: it opens and runs unpaced, so only
// opening, starting, stopping and closing are checked here.
namespace {

constexpr wchar_t kNullPcm[] = L"null";
constexpr uint32_t kBufferMs = 20;
constexpr uint32_t kFifoMs = 100;
constexpr Media::AudioFormat kChainFormat{1, 48000, 32};

// The function-local static is built on the first call and lives until the program ends, so the
// reference outlasts each reader and writer.
test::FixedDeviceHints& NullHints() {
    static test::FixedDeviceHints hints({{kNullPcm, true, true}});
    return hints;
}

TEST(AlsaAudioIo, ReaderRunsOnTheNullPcm) {
    Media::WaveAudioReader reader(Media::CreateSystemWaveDevice, NullHints());
    ASSERT_TRUE(reader.SetDevice(Media::AudioDevice(kNullPcm, Media::InputDevice)).IsOk());
    reader.SetDataCallback([](const void*, size_t) {});
    ASSERT_TRUE(reader.Init(kChainFormat, kBufferMs).IsOk());
    ErrInfo started = reader.Start();
    ASSERT_TRUE(started.IsOk()) << started.ToString(true);
    EXPECT_TRUE(reader.IsRunning());
    EXPECT_TRUE(reader.Stop().IsOk());
    EXPECT_FALSE(reader.IsRunning());
    EXPECT_TRUE(reader.Stop().IsOk());
}

TEST(AlsaAudioIo, WriterRunsOnTheNullPcm) {
    Media::WaveAudioWriter writer(Media::CreateSystemWaveDevice, NullHints());
    ASSERT_TRUE(writer.SetDevice(Media::AudioDevice(kNullPcm, Media::OutputDevice)).IsOk());
    ASSERT_TRUE(writer.Init(kChainFormat, kFifoMs, kBufferMs).IsOk());
    ErrInfo started = writer.Start();
    ASSERT_TRUE(started.IsOk()) << started.ToString(true);
    EXPECT_TRUE(writer.IsRunning());
    const std::vector<float> frame(48, 0.25f);
    // Write takes a size in bytes: 48 floats are 192 bytes, or 1 ms of mono sound at 48 kHz.
    writer.Write(frame.data(), frame.size() * sizeof(float));
    EXPECT_TRUE(writer.Stop().IsOk());
    EXPECT_FALSE(writer.IsRunning());
    EXPECT_TRUE(writer.Stop().IsOk());
}

} // namespace
