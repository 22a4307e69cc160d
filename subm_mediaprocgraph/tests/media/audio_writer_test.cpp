/*
 * Feeds samples to the playback writer over virtual wave devices and compares what the devices
 * were handed, sample by sample. Written samples wait in the writer's queue until a device asks
 * for a 20 ms period, and tests read that period back. In the first fixture the test steps the
 * device by hand, so the outcome doesn't depend on timing. In the paced fixture the device runs on
 * its own clock while a second thread writes and the test thread switches devices or formats. The
 * writer has to be initialised and started before a step, because a device that isn't started
 * refuses to step.
 */
#include "media/audio_writer.h"

#include "support/virtual_wave_factory.h"
#include "support/wait_until.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using Media::AudioDevice;

constexpr uint32_t kBufferMs = 20;
constexpr uint32_t kFifoMs = 100;
// 48000 samples per second over 20 ms is 960 mono samples, or 20 queue frames of 48.
constexpr size_t kPeriodSamples48k = 960;
constexpr size_t kFrameSamples48k = 48;
constexpr wchar_t kDefault[] = L"Default";
constexpr wchar_t kHeadset[] = L"Headset";

// Copies instead of casting the byte pointer, which keeps clear of alignment and aliasing rules.
// Bytes that don't fill a whole sample are left out: 7 bytes read as 16-bit give 3 samples.
template <typename T> std::vector<T> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<T> samples(bytes.size() / sizeof(T));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
    return samples;
}

// Rises from 1/count to exactly 1, so no written sample equals the silence it is compared with.
// Ramp(4) gives 0.25, 0.5, 0.75, 1.
std::vector<float> Ramp(size_t count) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(i + 1) / static_cast<float>(count);
    return samples;
}

class AudioWriterTest : public testing::Test {
protected:
    explicit AudioWriterTest(test::VirtualWaveOptions options = {}) : _factory(options) {}

    void Open(uint32_t sampleRate) {
        ASSERT_TRUE(_writer.Init({1, sampleRate, 32}, kFifoMs, kBufferMs).IsOk());
        ASSERT_TRUE(_writer.Start().IsOk());
    }
    // The writer takes a length in bytes, so one frame of 48 floats goes in as 192.
    void Write(const std::vector<float>& samples) {
        _writer.Write(samples.data(), samples.size() * sizeof(float));
    }
    // The device keeps everything it has played, so the result grows by one period with each call
    // on the same device and starts at the first period, not the latest.
    std::vector<float> PlayOnePeriod(const std::wstring& name) {
        EXPECT_TRUE(_factory.Device(name)->Step());
        return Samples<float>(_factory.Device(name)->Played());
    }

    // The writer is built from the factory and the hints, so both must be declared before it. They
    // are then also destroyed after it.
    test::VirtualWaveFactory _factory;
    test::FixedDeviceHints _hints{{{kHeadset, true, true}}};
    Media::WaveAudioWriter _writer{_factory.Factory(), _hints};
};

struct FillCase {
    const char* name;
    size_t written;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioWriterFill : public AudioWriterTest, public testing::WithParamInterface<FillCase> {};

// Each 960-sample period comes from 20 queue frames of 48; what the queue lacks is silence.
TEST_P(AudioWriterFill, FillsPeriodFromQueueFramesAt48k) {
    Open(48000);
    const std::vector<float> written = Ramp(GetParam().written);
    Write(written);
    const std::vector<float> played = PlayOnePeriod(kDefault);
    ASSERT_EQ(played.size(), kPeriodSamples48k);
    // The expected period is silence with the written samples laid over its start. For 30 written
    // samples that is 30 ramp values, then 930 zeros.
    std::vector<float> expected(kPeriodSamples48k, 0.0f);
    std::copy(written.begin(), written.end(), expected.begin());
    EXPECT_EQ(played, expected);
    EXPECT_TRUE(_writer.Stop().IsOk());
}

INSTANTIATE_TEST_SUITE_P(Lengths, AudioWriterFill,
                         testing::Values(FillCase{"empty_queue", 0}, FillCase{"one_frame", kFrameSamples48k},
                                         FillCase{"half_period", kPeriodSamples48k / 2},
                                         FillCase{"part_of_a_frame", 30},
                                         FillCase{"whole_period", kPeriodSamples48k}),
                         [](const testing::TestParamInfo<FillCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AudioWriterTest, PlaysSixteenBitWhenFloatIsRefused) {
    _factory.SetOptions(kDefault, {.acceptsFloat = false});
    // The fixture has already built the writer on a default device that takes float. Selecting the
    // device again gives the writer one made after the option changed.
    _writer.SetDevice(AudioDevice(Media::OutputDevice)).SetChecked();
    Open(16000);
    Write(std::vector<float>(320, 0.5f));
    ASSERT_TRUE(_factory.Device(kDefault)->Step());
    // One 20 ms period at 16000 Hz is 320 samples, and 0.5 * 32768 = 16384.
    EXPECT_EQ(Samples<int16_t>(_factory.Device(kDefault)->Played()), std::vector<int16_t>(320, 16384));
    EXPECT_TRUE(_writer.Stop().IsOk());
}

TEST_F(AudioWriterTest, FullQueueDropsTheNewestFrames) {
    Open(48000);
    // The queue holds 100 frames of 1 ms. Writing 101 frames, or 4848 samples, leaves exactly one
    // that doesn't fit.
    const std::vector<float> ramp = Ramp(kFrameSamples48k * (kFifoMs + 1));
    Write(ramp);
    std::vector<float> played;
    // Five periods of 20 ms empty the 100 ms queue. The sixth shows silence where the dropped
    // frame would have been heard.
    for (size_t period = 0; period < kFifoMs / kBufferMs + 1; ++period)
        played = PlayOnePeriod(kDefault);
    std::vector<float> expected(ramp.begin(), ramp.end() - kFrameSamples48k);
    expected.resize(played.size(), 0.0f);
    EXPECT_EQ(played, expected);
    EXPECT_TRUE(_writer.Stop().IsOk());
}

TEST_F(AudioWriterTest, QueueAndItsFramesOutliveADeviceChange) {
    Open(48000);
    const std::vector<float> ramp = Ramp(kPeriodSamples48k);
    Write(ramp);
    // The default device was not stepped, so the whole period is still queued when the headset
    // takes over.
    ASSERT_TRUE(_writer.SetDevice(AudioDevice(kHeadset, Media::OutputDevice)).IsOk());
    EXPECT_EQ(PlayOnePeriod(kHeadset), ramp);
    EXPECT_TRUE(_writer.Stop().IsOk());
}

// The media clock keeps writing while the controlling thread changes the output device or the format.
class PacedAudioWriterTest : public AudioWriterTest {
protected:
    PacedAudioWriterTest() : AudioWriterTest({.paced = true}) {}

    // Runs change count times while another thread writes 1 ms frames.
    void WhileWriting(int count, const std::function<void(int)>& change) {
        std::atomic<bool> writing{true};
        std::atomic<int> frames{0};
        std::thread clock([&] {
            const std::vector<float> frame = Ramp(kFrameSamples48k);
            while (writing) {
                Write(frame);
                ++frames;
                std::this_thread::yield();
            }
        });
        // Waits for the first frame, so that the changes really overlap with writing and don't
        // finish before the thread gets going.
        EXPECT_TRUE(test::WaitUntil([&] { return frames > 0; }));
        // An ASSERT inside the change leaves only that lambda, so the loop looks for fatal
        // failures itself. It then falls through to the join, which a running std::thread needs
        // before it is destroyed.
        for (int i = 0; i < count && !HasFatalFailure(); ++i)
            change(i);
        writing = false;
        clock.join();
    }
};

constexpr int kChanges = 40;

TEST_F(PacedAudioWriterTest, WritesWhileTheDeviceChanges) {
    Open(48000);
    WhileWriting(kChanges, [this](int i) {
        // The writer starts on the default device, so beginning with the headset makes each of the
        // 40 changes a real switch.
        const wchar_t* name = i % 2 == 0 ? kHeadset : kDefault;
        ASSERT_TRUE(_writer.SetDevice(AudioDevice(name, Media::OutputDevice)).IsOk());
        // A started playback device asks for its whole buffer at once.
        ASSERT_TRUE(_factory.Device(name)->WaitForPeriods(Media::kWavePeriods, std::chrono::seconds(20)));
    });
    EXPECT_TRUE(_writer.IsRunning());
    EXPECT_TRUE(_writer.Stop().IsOk());
}

TEST_F(PacedAudioWriterTest, WritesWhileInitialisedAgain) {
    // There is no Open beforehand, so frames also arrive before the first Init and between a Stop
    // and the next Start.
    WhileWriting(kChanges, [this](int) {
        ASSERT_TRUE(_writer.Init({1, 48000, 32}, kFifoMs, kBufferMs).IsOk());
        ASSERT_TRUE(_writer.Start().IsOk());
        ASSERT_TRUE(_factory.Device(kDefault)->WaitForPeriods(Media::kWavePeriods, std::chrono::seconds(20)));
        ASSERT_TRUE(_writer.Stop().IsOk());
    });
}

} // namespace
