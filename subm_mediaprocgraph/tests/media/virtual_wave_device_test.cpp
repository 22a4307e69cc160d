/*
 * Checks the virtual device that other audio tests use in place of sound hardware. Open fixes the
 * format and the period callback, Start allows periods to run, and Stop or Close ends them. A
 * stepped device runs one callback per Step, while a paced device calls back from its own thread
 * by a clock and refuses Step. In playback the callback fills a buffer that the device records; in
 * capture it receives bytes queued earlier, followed by silence.
 */
#include "support/virtual_wave_device.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using Media::WaveDirection;
using test::VirtualWaveDevice;

// Reached only when a wait fails, so its length doesn't slow down a passing run.
constexpr std::chrono::milliseconds kDeadline{20000};
const Media::WaveFormat kPcm16k = Media::MakePcm16Format(16000, 1);

TEST(VirtualWaveDevice, SteppedPlaybackRecordsEachPeriod) {
    VirtualWaveDevice device(WaveDirection::Playback);
    // Each period is filled with its own number, so the first and last recorded bytes show that
    // the periods were kept in order.
    uint8_t next = 1;
    ASSERT_TRUE(device
                    .Open(kPcm16k,
                          [&](uint8_t* data, size_t bytes) {
                              EXPECT_EQ(bytes, kPcm16k.PeriodBytes());
                              std::memset(data, next++, bytes);
                          })
                    .IsOk());
    // A step before the start does nothing and leaves no record: the size checked below covers
    // only the two later steps.
    EXPECT_FALSE(device.Step());
    ASSERT_TRUE(device.Start().IsOk());
    EXPECT_TRUE(device.Step());
    EXPECT_TRUE(device.Step());
    const std::vector<uint8_t> played = device.Played();
    ASSERT_EQ(played.size(), 2 * kPcm16k.PeriodBytes());
    EXPECT_EQ(played.front(), 1);
    EXPECT_EQ(played.back(), 2);
    EXPECT_EQ(device.Periods(), 2u);
    EXPECT_TRUE(device.Stop().IsOk());
    EXPECT_FALSE(device.Step());
}

TEST(VirtualWaveDevice, SteppedCaptureHandsOverQueuedBytesThenSilence) {
    VirtualWaveDevice device(WaveDirection::Capture);
    std::vector<std::vector<uint8_t>> periods;
    ASSERT_TRUE(
        device.Open(kPcm16k, [&](uint8_t* data, size_t bytes) { periods.emplace_back(data, data + bytes); })
            .IsOk());
    // Two bytes more than a period, 642 in all. The first period is full, the second has 2 queued
    // bytes and then zeros, and the third is pure silence.
    device.QueueCapture(std::vector<uint8_t>(kPcm16k.PeriodBytes() + 2, 0x55));
    ASSERT_TRUE(device.Start().IsOk());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(device.Step());
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(periods[0], std::vector<uint8_t>(kPcm16k.PeriodBytes(), 0x55));
    std::vector<uint8_t> second(kPcm16k.PeriodBytes(), 0);
    second[0] = second[1] = 0x55;
    EXPECT_EQ(periods[1], second);
    EXPECT_EQ(periods[2], std::vector<uint8_t>(kPcm16k.PeriodBytes(), 0));
    // Only playback is recorded; captured bytes reach the test through the callback alone.
    EXPECT_TRUE(device.Played().empty());
}

TEST(VirtualWaveDevice, RefusesFloatWhenToldTo) {
    VirtualWaveDevice device(WaveDirection::Capture, {.acceptsFloat = false});
    EXPECT_FALSE(device.Open(Media::MakeFloat32Format(48000, 1), nullptr).SetChecked().IsOk());
    // A refused open leaves the device closed, so the 16-bit format can be tried on the same
    // object straight away.
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(device.Open(Media::MakePcm16Format(48000, 1), nullptr).IsOk());
}

TEST(VirtualWaveDevice, LifecycleErrors) {
    VirtualWaveDevice device(WaveDirection::Playback);
    EXPECT_EQ(device.Start().SetChecked().GetErrStr(), L"Device: 'virtual'; Error: Device is not open");
    ASSERT_TRUE(device.Open(kPcm16k, nullptr).IsOk());
    EXPECT_EQ(device.Open(kPcm16k, nullptr).SetChecked().GetErrStr(),
              L"Device: 'virtual'; Error: Device is already open");
    // Stopping a device that was not started and starting one twice both succeed, so callers
    // needn't track the state first.
    EXPECT_TRUE(device.Stop().IsOk());
    EXPECT_TRUE(device.Start().IsOk());
    EXPECT_TRUE(device.Start().IsOk());
    EXPECT_TRUE(device.IsStarted());
    // Closing a running device also stops it, and it can be opened again afterwards.
    device.Close();
    EXPECT_FALSE(device.IsStarted());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(device.Open(kPcm16k, nullptr).IsOk());
    // Three opens were tried while a format could be set, but the one refused as already open is
    // not counted.
    EXPECT_EQ(device.OpenCount(), 2);
}

TEST(VirtualWaveDevice, RateFactorShortensThePeriodInterval) {
    VirtualWaveDevice nominal(WaveDirection::Capture);
    VirtualWaveDevice fast(WaveDirection::Capture, {.rateFactor = 1.001});
    ASSERT_TRUE(nominal.Open(kPcm16k, nullptr).IsOk());
    ASSERT_TRUE(fast.Open(kPcm16k, nullptr).IsOk());
    using std::chrono::nanoseconds;
    EXPECT_EQ(std::chrono::duration_cast<nanoseconds>(nominal.PeriodInterval()), nanoseconds(20000000));
    // 20 ms / 1.001 is 19980019.98 ns, and duration_cast cuts the fraction off.
    EXPECT_EQ(std::chrono::duration_cast<nanoseconds>(fast.PeriodInterval()), nanoseconds(19980019));
}

TEST(VirtualWaveDevice, PacedCaptureRunsOnItsClockAndNotAfterStop) {
    // Four times the nominal rate makes a 20 ms period last 5 ms, so ten periods take about 50 ms.
    VirtualWaveDevice device(WaveDirection::Capture, {.paced = true, .rateFactor = 4.0});
    std::atomic<bool> stopped{false};
    std::atomic<bool> lateCallback{false};
    std::atomic<int> calls{0};
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<bool> onTestThread{false};
    ASSERT_TRUE(device
                    .Open(kPcm16k,
                          [&](uint8_t*, size_t) {
                              // The flag stays set once a late call is seen. The shared values are
                              // atomic because the callback runs on the device's thread.
                              lateCallback = lateCallback || stopped;
                              onTestThread = onTestThread || std::this_thread::get_id() == testThread;
                              ++calls;
                          })
                    .IsOk());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.Start().IsOk());
    EXPECT_FALSE(device.Step());
    ASSERT_TRUE(device.WaitForPeriods(10, kDeadline));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Only the lower limit is checked. How much longer the wait takes depends on how busy the
    // machine is.
    EXPECT_GE(elapsed, 10 * device.PeriodInterval());
    ASSERT_TRUE(device.Stop().IsOk());
    // Set only after Stop has returned, so a callback that sees it would have run too late. For
    // the same reason the call count can be read next and compared with the device's own.
    stopped = true;
    const int afterStop = calls;
    EXPECT_EQ(device.Periods(), static_cast<size_t>(afterStop));
    EXPECT_FALSE(lateCallback);
    EXPECT_FALSE(onTestThread);
}

TEST(VirtualWaveDevice, PacedPlaybackFirstFillsEveryPeriod) {
    // A clock a thousand times slow: nothing but the first fill comes within the test.
    VirtualWaveDevice device(WaveDirection::Playback, {.paced = true, .rateFactor = 0.001});
    ASSERT_TRUE(device.Open(kPcm16k, nullptr).IsOk());
    ASSERT_TRUE(device.Start().IsOk());
    // At a thousandth of the rate one period lasts 20 s, so four periods can arrive quickly only
    // if the device asks for its whole buffer at the start.
    ASSERT_TRUE(device.WaitForPeriods(kPcm16k.periods, kDeadline));
    // Closing first keeps the counts from changing while they are compared: 4 periods of 640
    // bytes, or 2560 bytes.
    device.Close();
    EXPECT_EQ(device.Periods(), kPcm16k.periods);
    EXPECT_EQ(device.Played().size(), kPcm16k.periods * kPcm16k.PeriodBytes());
}

} // namespace
