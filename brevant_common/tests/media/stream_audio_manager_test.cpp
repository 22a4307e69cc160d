/*
 * Drives a StreamAudioManager over loopback UDP with a clock stepped by the test, so that what
 * each 1 ms tick plays and sends can be checked. Datagrams from the server socket end up in the
 * playback callback, and samples given to SendCaptured come back to that socket as datagrams. The
 * usual order is Init, Start, ResetRtp, then RunTicks with a growing count. The clock has to be
 * released before a running manager is stopped or destroyed, because its thread is otherwise
 * parked.
 */
#include "media/stream_audio_manager.h"

#include "rtp/rtp_stretch_transceiver.h"
#include "support/net_test_support.h"
#include "support/rtp_datagrams.h"
#include "support/stepped_clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Media;
using nettest::Loopback;
using nettest::RawSocket;
using nettest::WaitUntil;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<float>;

constexpr uint32_t kRate = 48000;
// Samples in one tick: 48000 per second over 1 ms is 48.
constexpr uint32_t kFrame = 48;
constexpr uint32_t kDepth = 100;
constexpr uint32_t kBufferFrames = 20; // one 20 ms capture buffer
constexpr uint8_t kMono48k = 110;
constexpr uint64_t kMs = 1000;
constexpr uint64_t kPollUs = 250; // the clock's pause between polls
// Time of the first tick, one poll pause after the start. Tick n falls at kOrigin + (n - 1) * kMs.
constexpr uint64_t kOrigin = test::kStartTicks + kPollUs;
// Equals four steps of a 16-bit sample (4 / 32768), which leaves room for rounding on the way to
// the wire and back.
constexpr float kTolerance = 1.0f / 8192; // 16-bit samples on the wire
constexpr std::chrono::milliseconds kQuiet{50};
constexpr const wchar_t* kServerHost = L"127.0.0.1";
constexpr const wchar_t* kClientHost = L"127.0.0.2";

// Samples of one value, or counting up by step from start.
Samples Ramp(size_t count, float start, float step = 0.0f) {
    Samples samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = start + step * static_cast<float>(i);
    return samples;
}

Bytes Datagram(int sequence, float value) {
    return mediatest::MonoDatagram(kMono48k, kFrame, static_cast<uint64_t>(sequence), value);
}

void ExpectSamples(const Samples& got, const Samples& want) {
    // A datagram that never came arrives here as an empty vector; the size check ends the
    // comparison before the loop can index past either one.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], kTolerance) << i;
}

// Two threads meet here: the test thread steps the clock and reads the results, while the clock
// thread runs the playback callback and fills played under playedMutex. Until the clock is
// released, ticks happen only as far as RunTicks lets them, so a test can look at the state
// between two ticks.
class StreamAudioManagerTest : public testing::Test {
protected:
    // Declared before the manager, so it is still alive when the manager is destroyed.
    test::SteppedClock clock;
    // The server end of the stream; the client listens on another loopback host at the same port.
    RawSocket server = RawSocket::Udp(Loopback(0, kServerHost));
    std::unique_ptr<StreamAudioManager> manager = CreateStreamAudioManager();
    std::mutex playedMutex;
    std::vector<Samples> played;
    // Runs on the clock thread in each playback call, after the frame is recorded.
    std::function<void(size_t call, const Samples& frame)> onPlayed;

    void SetUp() override {
        // The clock source and the realtime setting are put in place before any test calls Start,
        // which sets the clock thread going.
        manager->SetClockSourceForTest(clock.Source());
        manager->SetRealtimeForTest(false);
        manager->SetPlaybackCallback([this](const uint8_t* bytes, size_t size) {
            // The size is in bytes: a frame of 48 floats arrives as 192 bytes.
            Samples frame(size / sizeof(float));
            std::memcpy(frame.data(), bytes, size);
            size_t call = 0;
            {
                std::lock_guard lock(playedMutex);
                played.push_back(frame);
                call = played.size() - 1;
            }
            // Called after the lock is given up, so that a handler may use Played or PlayedCount,
            // which take the same mutex.
            if (onPlayed)
                onPlayed(call, frame);
        });
    }
    void TearDown() override {
        // Comes first because Stop has to end the clock thread, which cannot finish while it is
        // parked.
        clock.Release();
        if (manager)
            manager->Stop();
        // Resets the manager explicitly: the mutex, the vector and the handler used by its
        // callback are declared after it and would otherwise be destroyed before it.
        manager.reset();
    }

    BrevantCommon::ClientRtpParams RtpParams() {
        BrevantCommon::ClientRtpParams params;
        params.ClientIpAddress1 = kClientHost;
        params.ServerIpAddress1 = kServerHost;
        // Both ends use the port the system picked for the server socket; the two loopback
        // addresses keep them apart.
        params.ClientPort = server.LocalAddr().GetPort();
        params.ServerPort = server.LocalAddr().GetPort();
        params.SamplingRate = kRate;
        return params;
    }
    void Start(uint32_t depth = kDepth) {
        ASSERT_TRUE(manager->Init({kRate, kFrame, depth}).IsOk());
        ASSERT_TRUE(manager->Start().IsOk());
    }
    // Starts the clock, parked before its first tick, and the RTP stream.
    void StartStream() {
        Start();
        ASSERT_TRUE(manager->ResetRtp(RtpParams()).IsOk());
        ASSERT_TRUE(manager->GetRtpIoForTest().IsStarted());
    }
    // Lets the clock run through its first count ticks (counted from the start).
    void RunTicks(uint64_t count) { ASSERT_TRUE(clock.RunUntil(kOrigin + (count - 1) * kMs)); }
    void Capture(const Samples& samples) {
        manager->SendCaptured(samples.data(), samples.size() * sizeof(float));
    }
    size_t PlayedCount() {
        std::lock_guard lock(playedMutex);
        return played.size();
    }
    // Returns a copy, so the caller can index it without the lock while later ticks add frames.
    std::vector<Samples> Played() {
        std::lock_guard lock(playedMutex);
        return played;
    }
    // The samples of the next datagram the server receives; empty when none comes.
    Samples NextSent(std::chrono::milliseconds deadline = nettest::kDeadline) {
        const Bytes bytes = server.ReceiveFrom(nullptr, deadline);
        return bytes.empty() ? Samples{} : mediatest::MonoSamples(bytes);
    }
    // Waits for each datagram in turn. One that does not come within the deadline leaves an empty
    // entry, which fails later in ExpectSamples.
    std::vector<Samples> Sent(size_t count) {
        std::vector<Samples> sent;
        for (size_t n = 0; n < count; ++n)
            sent.push_back(NextSent());
        return sent;
    }
    Network::RtpStretchReceiver& Receiver() {
        // The cast is unchecked and relies on the manager's RTP object being an
        // RtpStretchTransceiver.
        return static_cast<Network::RtpStretchTransceiver&>(manager->GetRtpIoForTest()).GetReceiverForTest();
    }
};

// Pins the order inside one tick: playback first, then sending. A frame captured from within
// playback call n must therefore leave in datagram n, not n + 1.
TEST_F(StreamAudioManagerTest, TickPlaysTheReadFrameThenSendsTheCaptureQueuedAfterIt) {
    constexpr float kReceived = 0.25f;
    constexpr float kMarker = 0.5f;
    constexpr int kDatagrams = 20; // more than the receive delay
    constexpr uint64_t kMaxTicks = 2 * kDatagrams;
    StartStream();
    // Playback call 0 takes place before any datagram is sent, so it cannot hold received samples.
    // That leaves 0 free to mean "not marked yet" in markedCall.
    RunTicks(1);
    for (int sequence = 0; sequence < kDatagrams; ++sequence)
        ASSERT_TRUE(
            server.SendTo(Datagram(sequence, kReceived), Loopback(RtpParams().ClientPort, kClientHost)));
    // All 20 datagrams, 960 samples, must be in the receive buffer before the clock moves on;
    // otherwise network timing would decide which ticks find data.
    ASSERT_TRUE(
        WaitUntil([&] { return Receiver().GetBuffersForTest().at(0)->GetLevel() >= kDatagrams * kFrame; }));
    // The first playback call with received samples queues a frame for capture: it goes out with the
    // packet of the same tick.
    std::atomic<size_t> markedCall{0};
    onPlayed = [&](size_t call, const Samples& frame) {
        if (markedCall == 0 && std::abs(frame[0] - kReceived) < kTolerance) {
            Capture(Ramp(kFrame, kMarker));
            markedCall = call;
        }
    };
    // The delay before received samples are played is not assumed, only bounded: the loop steps
    // one tick at a time and gives up after 40.
    for (uint64_t tick = 2; tick <= kMaxTicks && markedCall == 0; ++tick)
        RunTicks(tick);
    ASSERT_NE(markedCall, 0u);
    ExpectSamples(Played().at(markedCall), Ramp(kFrame, kReceived));
    // Each tick sends one packet, so the index of a playback call is also the index of a datagram.
    // If call 12 is marked, 13 datagrams are read: 0 to 11 are silent and 12 holds the marker.
    const std::vector<Samples> sent = Sent(markedCall + 1);
    for (size_t n = 0; n < markedCall; ++n)
        ExpectSamples(sent[n], Ramp(kFrame, 0.0f));
    ExpectSamples(sent[markedCall], Ramp(kFrame, kMarker));
}

TEST_F(StreamAudioManagerTest, EmptyCaptureQueueSendsOneSilentPacketPerTick) {
    constexpr uint64_t kTicks = 10;
    StartStream();
    for (uint64_t tick = 1; tick <= kTicks; ++tick) {
        RunTicks(tick);
        // Playback is called on each tick even though the server has sent nothing.
        EXPECT_EQ(PlayedCount(), tick);
        ExpectSamples(NextSent(), Ramp(kFrame, 0.0f));
    }
    EXPECT_TRUE(NextSent(kQuiet).empty()); // no more packets than ticks
}

TEST_F(StreamAudioManagerTest, CapturedBufferIsCutIntoFramesOfOneTick) {
    // The step is eight times the tolerance, so a shift by one sample is noticed, and the longest
    // ramp ends at 960 / 1024, still below full scale.
    constexpr float kStep = 1.0f / 1024;
    struct Case {
        size_t samples;
        size_t frames;
    };
    StartStream();
    uint64_t ticks = 0;
    // 960 samples fill 20 frames exactly. 58 samples need two: one full frame, then one with 10
    // samples and 38 zeros.
    for (const Case& c : {Case{kBufferFrames * kFrame, kBufferFrames}, Case{kFrame + 10, 2}}) {
        SCOPED_TRACE(c.samples);
        const Samples captured = Ramp(c.samples, kStep, kStep);
        Capture(captured);
        // The extra tick shows that the queue is empty after the last frame. The count runs on
        // from the start of the clock: 21 after the first case, 24 after the second.
        ticks += c.frames + 1;
        RunTicks(ticks);
        const std::vector<Samples> sent = Sent(c.frames + 1);
        Samples expected = captured;
        expected.resize(c.frames * kFrame); // the last frame ends in zeros
        for (size_t f = 0; f < c.frames; ++f)
            ExpectSamples(sent[f],
                          Samples(expected.begin() + f * kFrame, expected.begin() + (f + 1) * kFrame));
        ExpectSamples(sent[c.frames], Ramp(kFrame, 0.0f));
    }
}

TEST_F(StreamAudioManagerTest, FrameBeyondTheQueueDepthIsDropped) {
    // A small step keeps all 4800 samples in range: the last is 4800 / 8192, about 0.59, which
    // also stays clear of the marker.
    constexpr float kStep = 1.0f / 8192;
    constexpr float kMarker = 0.75f;
    StartStream();
    const Samples captured = Ramp(kDepth * kFrame, kStep, kStep);
    Capture(captured);
    Capture(Ramp(kFrame, kMarker)); // the 101st frame: dropped
    // Runs one tick more than the queue holds. Silence in the last packet shows that the new frame
    // was dropped and that no queued one gave way to it.
    RunTicks(kDepth + 1);
    const std::vector<Samples> sent = Sent(kDepth + 1);
    for (size_t f = 0; f < kDepth; ++f)
        ExpectSamples(sent[f], Samples(captured.begin() + f * kFrame, captured.begin() + (f + 1) * kFrame));
    ExpectSamples(sent[kDepth], Ramp(kFrame, 0.0f));
}

TEST_F(StreamAudioManagerTest, InitWhileRunningIsRefusedAndChangesNothing) {
    constexpr float kValue = 0.5f;
    StartStream();
    Capture(Ramp(kFrame, kValue));
    const ErrInfo refused = manager->Init({kRate, kFrame, kDepth});
    EXPECT_EQ(refused.GetErrStr(), L"Already started");
    EXPECT_STREQ(refused.GetMethod(), "Media::StreamAudioManager::Init");
    EXPECT_TRUE(manager->IsRunning());
    RunTicks(1);
    ExpectSamples(NextSent(), Ramp(kFrame, kValue)); // the queue was kept
}

TEST_F(StreamAudioManagerTest, StartWithoutInitIsRefused) {
    // Covers a manager that was never initialised and one whose parameters were cleared by Stop; a
    // restart needs a new Init in both cases.
    for (bool initialisedBefore : {false, true}) {
        SCOPED_TRACE(initialisedBefore);
        if (initialisedBefore) {
            Start();
            clock.Release(); // the clock thread no longer parks, so that Stop can end it
            manager->Stop(); // the parameters become 0
        }
        const ErrInfo refused = manager->Start();
        EXPECT_EQ(refused.GetErrStr(), L"Not initialized");
        EXPECT_STREQ(refused.GetMethod(), "Media::StreamAudioManager::Start");
        EXPECT_FALSE(manager->IsRunning());
    }
}

TEST_F(StreamAudioManagerTest, SendCapturedWhileStoppedQueuesNothing) {
    ASSERT_TRUE(manager->Init({kRate, kFrame, kDepth}).IsOk());
    // Init has already succeeded here, so only the missing Start keeps these 20 frames out. Had
    // they been queued, the first two packets would carry 0.5.
    Capture(Ramp(kBufferFrames * kFrame, 0.5f));
    ASSERT_TRUE(manager->Start().IsOk());
    ASSERT_TRUE(manager->ResetRtp(RtpParams()).IsOk());
    RunTicks(2);
    for (const Samples& sent : Sent(2))
        ExpectSamples(sent, Ramp(kFrame, 0.0f));
}

// The clock and the RTP stream stop separately: a refused ResetRtp ends the stream that was
// running, while the manager keeps ticking and neither plays nor sends.
TEST_F(StreamAudioManagerTest, InvalidAddressesLeaveTheStreamStoppedWhileTheClockTicks) {
    struct Case {
        const char* name;
        void (*change)(BrevantCommon::ClientRtpParams&);
    };
    const Case cases[] = {
        {"no client address",
         [](BrevantCommon::ClientRtpParams& p) { p.ClientIpAddress1.clear(), p.ClientIpAddress2.clear(); }},
        {"no server address",
         [](BrevantCommon::ClientRtpParams& p) { p.ServerIpAddress1.clear(), p.ServerIpAddress2.clear(); }},
        {"no client port", [](BrevantCommon::ClientRtpParams& p) { p.ClientPort = 0; }},
    };
    uint64_t ticks = 0;
    StartStream(); // each case resets a started stream
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the stream back after the previous case. The tick that follows proves it sends,
        // and reading its datagram leaves the socket empty for the silence check below.
        ASSERT_TRUE(manager->ResetRtp(RtpParams()).IsOk());
        RunTicks(++ticks);
        ASSERT_FALSE(NextSent().empty());
        BrevantCommon::ClientRtpParams params = RtpParams();
        c.change(params);
        const ErrInfo refused = manager->ResetRtp(params);
        EXPECT_EQ(refused.GetErrStr(), L"Invalid address parameters");
        EXPECT_STREQ(refused.GetMethod(), "Media::StreamAudioManager::ResetRtp");
        EXPECT_FALSE(manager->GetRtpIoForTest().IsStarted());
        const size_t playedBefore = PlayedCount();
        // Ticks are counted from the start of the clock, so the cases end at ticks 6, 12 and 18.
        ticks += 5;
        RunTicks(ticks);
        EXPECT_TRUE(manager->IsRunning());
        EXPECT_EQ(PlayedCount(), playedBefore);
        EXPECT_TRUE(NextSent(kQuiet).empty());
    }
}

} // namespace

TEST(StreamAudioManagerInitTest, RefusedFrameSizeLeavesTheManagerUninitialised) {
    struct Case {
        const char* name;
        uint32_t samplesPerTick;
    };
    for (const Case& c : {Case{"no samples", 0}, Case{"beyond the highest rate", 100'000}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StreamAudioManager> manager = CreateStreamAudioManager();
        // A valid Init comes first, so that the refused one has to clear parameters already set
        // rather than merely leave a new manager empty.
        ASSERT_TRUE(manager->Init({kRate, kFrame, kDepth}).IsOk());
        EXPECT_FALSE(manager->Init({kRate, c.samplesPerTick, kDepth}).IsOk());
        // Not started on the frequency of the earlier Init.
        EXPECT_EQ(manager->Start().GetErrStr(), L"Not initialized");
        EXPECT_FALSE(manager->IsRunning());
    }
}

// Too great a depth is accepted and cut to the limit, unlike a bad frame size, which makes Init
// fail.
TEST(StreamAudioManagerInitTest, CaptureQueueDepthIsCutToTheLongestQueue) {
    std::unique_ptr<StreamAudioManager> manager = CreateStreamAudioManager();
    ASSERT_TRUE(manager->Init({kRate, kFrame, 100'000}).IsOk());
    EXPECT_EQ(manager->GetCaptureDepthForTest(), Media::kMaxFrameQueueMs);
}

TEST_F(StreamAudioManagerTest, DestroyedWhileRunningStopsTheClockFirst) {
    StartStream();
    RunTicks(2);
    clock.Release();
    manager.reset(); // no Stop before
    // At least two and not exactly two: once released, the clock may tick further before the
    // manager is gone.
    EXPECT_GE(PlayedCount(), 2u);
}

// One thread keeps calling SendCaptured while the other goes through Stop, Init and Start, which
// replace the queue under it. The samples are not checked; the test passes if no cycle fails and
// both threads come to an end.
TEST_F(StreamAudioManagerTest, CaptureWhileTheQueueIsReplaced) {
    constexpr int kCycles = 50;
    clock.Release(); // the clock runs free, so that Stop can end it
    Start();
    std::atomic<bool> done{false};
    std::thread capture([&] {
        const Samples buffer = Ramp(kBufferFrames * kFrame, 0.5f);
        while (!done)
            Capture(buffer);
    });
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        manager->Stop();
        ASSERT_TRUE(manager->Init({kRate, kFrame, kDepth}).IsOk());
        ASSERT_TRUE(manager->Start().IsOk());
    }
    done = true;
    capture.join();
}
