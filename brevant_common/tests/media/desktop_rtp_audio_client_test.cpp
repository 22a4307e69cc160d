/*
 * Runs the desktop audio client with virtual sound devices and a plain UDP socket in the role of
 * the server. Captured buffers go from the microphone through the echo stage to the stream
 * manager, which sends a packet on each 1 ms clock tick; received datagrams travel the other way
 * to the speaker and also serve as the echo reference. Unless a test asks for paced devices,
 * nothing moves by itself: devices advance by Step and the clock by RunTicks. Make comes first,
 * then Reset starts the voice, and the clock must be released before the client can be stopped.
 */
#include "media/desktop_rtp_audio_client.h"

#include "rtp/rtp_stretch_transceiver.h"
#include "support/log_capture.h"
#include "support/net_test_support.h"
#include "support/rtp_datagrams.h"
#include "support/stepped_clock.h"
#include "support/virtual_wave_factory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace Media;
using nettest::Loopback;
using nettest::RawSocket;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<float>;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrame = 48;         // 1 ms at 48 kHz
constexpr uint32_t kEchoFrame = 960;    // 20 ms at 48 kHz
constexpr uint32_t kFramesPerEcho = 20; // 1 ms frames in one 20 ms buffer
constexpr uint32_t kQueueMs = 100;
constexpr uint8_t kMono48k = 110;
// One millisecond in the clock's microsecond ticks.
constexpr uint64_t kMs = 1000;
constexpr uint64_t kPollUs = 250; // the clock's pause between polls
// The first tick falls one poll pause after the clock's start, so tick n is at kOrigin + (n - 1) *
// kMs.
constexpr uint64_t kOrigin = test::kStartTicks + kPollUs;
// Equal to four steps of a 16-bit sample (4 / 32768), which leaves room for rounding on the way to
// the wire.
constexpr float kTolerance = 1.0f / 8192; // 16-bit samples on the wire
constexpr float kReceived = 0.25f;
constexpr const char* kUwbOptions = "-uwb -fpSin -fpRin -fpSout -miclvl1 -micspeed1 -miclimits0 -echoSupp7";
constexpr const wchar_t* kServerHost = L"127.0.0.1";
// Differs from the server's address so that both ends can bind the same port number, as Params has
// them do.
constexpr const wchar_t* kClientHost = L"127.0.0.3";
constexpr const wchar_t* kMic = L"mic";
constexpr const wchar_t* kSpeaker = L"speaker";
constexpr const wchar_t* kMic2 = L"mic2";
constexpr const wchar_t* kSpeaker2 = L"speaker2";

// Starts at step, not at zero, and gives each sample its own value, so lost, repeated or shifted
// samples are noticed. With 960 samples and a step of 1/2048 the last one is 0.46875, well inside
// full scale.
Samples Ramp(size_t count, float step) {
    Samples samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = step * static_cast<float>(i + 1);
    return samples;
}

// The virtual devices exchange raw bytes, so the floats are copied in the machine's own layout,
// which AsSamples reverses.
Bytes AsBytes(const Samples& samples) {
    Bytes bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

Samples AsSamples(const Bytes& bytes) {
    // The division rounds down, so trailing bytes that don't fill a float are ignored.
    Samples samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Zero for an empty buffer, which the far-end test relies on to enter its first round.
float Peak(const Samples& samples) {
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

// A playback writer on a machine without a sound card: every start fails.
class NoDeviceWriter final : public IAudioWriter {
public:
    ErrInfo Init(const AudioFormat&, uint32_t, uint32_t) override { return ERR_INFO("NoDeviceWriter::Init"); }
    // This text is what the caller of ResetRtp is expected to see when playback can't start.
    ErrInfo Start() override { return ERR_INFO("NoDeviceWriter::Start").SetErrStr(L"no playback device"); }
    ErrInfo Stop() override { return ERR_INFO("NoDeviceWriter::Stop"); }
    bool IsRunning() const override { return false; }
    ErrInfo SetDevice(const AudioDevice&) override { return ERR_INFO("NoDeviceWriter::SetDevice"); }
    void Write(const void*, size_t) override {}
};

// What the echo stage was given for one captured buffer.
struct EchoCall {
    Samples mic;
    Samples farEnd;
};

class DesktopRtpAudioClientTest : public testing::Test {
protected:
    // Builds the client over virtual devices; stepped devices and clock unless paced.
    void Make(std::unique_ptr<IAudioWriter> writerOverride = nullptr, bool paced = false) {
        // Unpaced devices wait for Step; paced ones run on their own, and the manager then keeps
        // its normal clock.
        waves = std::make_unique<test::VirtualWaveFactory>(test::VirtualWaveOptions{.paced = paced});
        auto manager = CreateStreamAudioManager();
        if (!paced)
            manager->SetClockSourceForTest(clock.Source());
        manager->SetRealtimeForTest(false);
        auto readerOwned = std::make_unique<WaveAudioReader>(waves->Factory(), hints);
        std::unique_ptr<IAudioWriter> writerOwned =
            writerOverride ? std::move(writerOverride)
                           : std::make_unique<WaveAudioWriter>(waves->Factory(), hints);
        // Taken before ownership moves into the client. The three pointers are borrowed, and stay
        // valid only until the client is destroyed.
        stream = manager.get();
        reader = readerOwned.get();
        writer = writerOwned.get();
        client = std::make_unique<DesktopRtpAudioClient>(std::move(writerOwned), std::move(manager),
                                                         std::move(readerOwned));
        ASSERT_TRUE(client->SetInputDevice(AudioDevice(kMic, InputDevice)).IsOk());
        ASSERT_TRUE(client->SetOutputDevice(AudioDevice(kSpeaker, OutputDevice)).IsOk());
        client->SetEchoProcessForTest(
            [this](std::span<const float> mic, std::span<const float> farEnd, std::span<float> out) {
                // Stands in for the echo engine: the microphone audio passes unchanged, so what is
                // sent can be compared with what was captured. The output must be at least as long
                // as the input. Recording takes the lock because captures may be delivered on
                // another thread.
                std::copy(mic.begin(), mic.end(), out.begin());
                std::lock_guard lock(echoMutex);
                echoCalls.push_back({Samples(mic.begin(), mic.end()), Samples(farEnd.begin(), farEnd.end())});
            });
    }
    void TearDown() override {
        // The release has to come first. The clock thread may be parked waiting for its next tick,
        // and destroying the client has to end that thread.
        clock.Release();
        client.reset();
    }

    BrevantCommon::ClientRtpParams Params(uint32_t rate = kRate) {
        BrevantCommon::ClientRtpParams params;
        params.ClientIpAddress1 = kClientHost;
        params.ServerIpAddress1 = kServerHost;
        // Both ends get the server's port. That works because their addresses differ, and it saves
        // looking for a second free port.
        params.ClientPort = server.LocalAddr().GetPort();
        params.ServerPort = server.LocalAddr().GetPort();
        params.SamplingRate = rate;
        return params;
    }
    // The same 100 ms is given for both queue lengths. The result is returned unchecked, since
    // some tests expect an error.
    ErrInfo Reset(bool echo, uint32_t rate = kRate) {
        return client->ResetRtp(Params(rate), kQueueMs, kQueueMs, echo);
    }
    std::shared_ptr<test::VirtualWaveDevice> Device(const wchar_t* name) { return waves->Device(name); }
    // Lets the clock run through its first count ticks (counted from the start).
    void RunTicks(uint64_t count) { ASSERT_TRUE(clock.RunUntil(kOrigin + (count - 1) * kMs)); }
    // Gives an empty vector when no packet comes before the deadline, so callers must tell that
    // from a silent packet, which has 48 zeros.
    Samples NextSent(std::chrono::milliseconds deadline = nettest::kDeadline) {
        const Bytes bytes = server.ReceiveFrom(nullptr, deadline);
        return bytes.empty() ? Samples{} : mediatest::MonoSamples(bytes);
    }
    // Sends count datagrams of kReceived from the server and waits until the client holds them.
    void ReceiveFromServer(int count) {
        // Sequence numbers start at 0 on each call and rise by one per datagram of 1 ms.
        for (int sequence = 0; sequence < count; ++sequence)
            ASSERT_TRUE(server.SendTo(mediatest::MonoDatagram(kMono48k, kFrame, sequence, kReceived),
                                      Loopback(Params().ClientPort, kClientHost)));
        auto& rtp = static_cast<Network::RtpStretchTransceiver&>(stream->GetRtpIoForTest());
        // Delivery is asynchronous, so ticking right after the sends could find an empty buffer.
        // The wait ends when the first receive buffer holds count * 48 samples, 960 for 20
        // datagrams.
        ASSERT_TRUE(nettest::WaitUntil([&] {
            return rtp.GetReceiverForTest().GetBuffersForTest().at(0)->GetLevel() >= int64_t{count} * kFrame;
        }));
    }
    // Returns a copy made under the lock, so the caller can look through it while captures go on.
    std::vector<EchoCall> EchoCalls() {
        std::lock_guard lock(echoMutex);
        return echoCalls;
    }

    test::LogCapture log;
    test::FixedDeviceHints hints{
        {{kMic, true, false}, {kSpeaker, false, true}, {kMic2, true, false}, {kSpeaker2, false, true}}};
    test::SteppedClock clock;
    RawSocket server = RawSocket::Udp(Loopback(0, kServerHost));
    std::unique_ptr<test::VirtualWaveFactory> waves;
    std::mutex echoMutex;
    std::vector<EchoCall> echoCalls;
    StreamAudioManager* stream = nullptr;
    IAudioReader* reader = nullptr;
    IAudioWriter* writer = nullptr;
    // Declared last and so destroyed first, while the devices, clock, hints and recorded calls it
    // uses still exist.
    std::unique_ptr<DesktopRtpAudioClient> client;
};

TEST_F(DesktopRtpAudioClientTest, At48kTheEchoCancellerRunsInUltraWidebandOnFramesOf960) {
    Make();
    ASSERT_TRUE(Reset(true).IsOk());
    EXPECT_EQ(client->GetEchoOptionsForTest(), kUwbOptions);
    EXPECT_EQ(stream->GetCaptureDepthForTest(), kQueueMs);
    EXPECT_TRUE(reader->IsRunning());
    EXPECT_TRUE(writer->IsRunning());
    const Samples captured = Ramp(kEchoFrame, 1.0f / 2048);
    // Queued audio is handed over by the next Step, as one 20 ms buffer.
    Device(kMic)->QueueCapture(AsBytes(captured));
    ASSERT_TRUE(Device(kMic)->Step());
    const std::vector<EchoCall> calls = EchoCalls();
    // Exactly one call with all 960 samples: the buffer is neither split nor joined with another.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mic, captured);
    // The engine itself on a whole frame.
    client->SetEchoProcessForTest(nullptr);
    Device(kMic)->QueueCapture(AsBytes(captured));
    // Only shows that the real engine takes a frame of this size; its output isn't compared.
    ASSERT_TRUE(Device(kMic)->Step());
}

TEST_F(DesktopRtpAudioClientTest, RatesWithoutAMatchingEngineModeRunWithoutTheCanceller) {
    // A rate with the engine mode expected for it. A null mode means that the echo stage must not
    // be called at all, and frame is then unused.
    struct Case {
        uint32_t rate;
        const char* mode; // the first option word; none: no echo canceller
        size_t frame;     // samples the echo stage gets
    };
    const Case cases[] = {{8000, "-nb", 160}, {22050, nullptr, 0}, {44100, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Make();
        // The record belongs to the fixture and outlives the client built in each round, so calls
        // from the previous rate have to go.
        echoCalls.clear();
        Reset(true, c.rate);
        ASSERT_TRUE(Device(kMic)->IsStarted());
        const std::string options = client->GetEchoOptionsForTest();
        // A fiftieth of the rate is 20 ms: 160 samples at 8000, 441 at 22050 and 882 at 44100.
        Device(kMic)->QueueCapture(AsBytes(Ramp(c.rate / 50, 1.0f / 1024)));
        ASSERT_TRUE(Device(kMic)->Step());
        if (c.mode) {
            EXPECT_EQ(options.substr(0, options.find(' ')), c.mode);
            ASSERT_EQ(EchoCalls().size(), 1u);
            EXPECT_EQ(EchoCalls()[0].mic.size(), c.frame);
        } else {
            EXPECT_EQ(options, "");
            EXPECT_TRUE(EchoCalls().empty());
            EXPECT_TRUE(log.WaitFor(L"no echo canceller at " + std::to_wstring(c.rate) + L" Hz"));
        }
        clock.Release();
        // Make replaces the devices before it replaces the client, so the old client has to be
        // gone before the next round begins.
        client.reset();
    }
}

TEST_F(DesktopRtpAudioClientTest, UnusableRateIsRefusedBeforeAnythingIsSized) {
    Make();
    ASSERT_TRUE(Reset(false).IsOk());
    clock.Release(); // the clock no longer parks, so that the next reset can stop it
    // Zero, a rate that is too low, and the largest value the type can hold.
    for (uint32_t rate : {0u, 999u, 4294967295u}) {
        SCOPED_TRACE(rate);
        // The earlier successful reset has already opened the device, so only the change in the
        // count matters.
        const int opened = Device(kMic)->OpenCount();
        const ErrInfo refused = Reset(true, rate);
        EXPECT_EQ(refused.GetErrStr(), L"Unsupported sampling rate " + std::to_wstring(rate));
        EXPECT_STREQ(refused.GetMethod(), "Media::DesktopRtpAudioClient::ResetRtp");
        // The refusal doesn't leave the previous voice running: the stream and reader started by
        // the first reset are stopped.
        EXPECT_FALSE(stream->IsRunning());
        EXPECT_FALSE(reader->IsRunning());
        EXPECT_EQ(Device(kMic)->OpenCount(), opened); // not even probed
    }
}

TEST_F(DesktopRtpAudioClientTest, FailedPlaybackStartStillSendsSilentPacketsEveryMs) {
    constexpr uint64_t kTicks = 5;
    Make(std::make_unique<NoDeviceWriter>());
    ErrInfo result = Reset(false);
    // The writer's error is passed on to the caller although the rest did start, so an error from
    // ResetRtp doesn't mean that nothing runs.
    EXPECT_EQ(result.GetErrStr(), L"no playback device");
    result.SetChecked();
    EXPECT_TRUE(stream->IsRunning());
    EXPECT_TRUE(stream->GetRtpIoForTest().IsStarted());
    EXPECT_TRUE(reader->IsRunning());
    // The clock moves one tick at a time and one packet is read for each. Nothing was captured, so
    // each packet is a full 48 samples of silence.
    for (uint64_t tick = 1; tick <= kTicks; ++tick) {
        RunTicks(tick);
        EXPECT_EQ(NextSent(), Samples(kFrame, 0.0f));
    }
}

TEST_F(DesktopRtpAudioClientTest, MutedInputIsInitialisedButNotStartedUntilUnmuted) {
    Make();
    client->SetInputMuted(true);
    // There is nothing to start yet, so unmuting here must not run the reader.
    client->SetInputMuted(false); // before any reset: only the flag
    EXPECT_FALSE(reader->IsRunning());
    client->SetInputMuted(true);
    ASSERT_TRUE(Reset(false).IsOk());
    EXPECT_FALSE(reader->IsRunning());
    EXPECT_GT(Device(kMic)->OpenCount(), 0); // probed by Init
    EXPECT_TRUE(stream->IsRunning());
    // Unmuting alone starts the reader that the reset prepared; no second reset is needed.
    client->SetInputMuted(false);
    EXPECT_TRUE(reader->IsRunning());
    EXPECT_TRUE(Device(kMic)->IsStarted());
}

TEST_F(DesktopRtpAudioClientTest, OutputMuteStopsOnlyTheWriter) {
    Make();
    ASSERT_TRUE(Reset(false).IsOk());
    client->SetOutputMuted(true);
    EXPECT_FALSE(writer->IsRunning());
    EXPECT_TRUE(reader->IsRunning());
    EXPECT_TRUE(stream->IsRunning());
    EXPECT_TRUE(stream->GetRtpIoForTest().IsStarted());
    // A packet still goes out on the next tick, so muting the output doesn't interrupt sending.
    RunTicks(1);
    EXPECT_FALSE(NextSent().empty());
    client->SetOutputMuted(false);
    EXPECT_TRUE(writer->IsRunning());
}

TEST_F(DesktopRtpAudioClientTest, FarEndReferenceIsUsedOnceAndOtherwiseSilence) {
    constexpr int kDatagrams = 20; // within the receiver's band
    constexpr int kMaxRounds = 5;  // the receiver may hold back its first milliseconds
    Make();
    ASSERT_TRUE(Reset(true).IsOk());
    ReceiveFromServer(kDatagrams);
    // Each round plays 20 ms, then one capture uses them as its reference.
    Samples played;
    // RunTicks counts from the clock's start, not from the last call, so the total grows: 20 for
    // the first round, 40 for the second.
    uint64_t ticks = 0;
    // Ends at the first round in which something audible was played. Silent rounds are checked
    // too, since their reference must equal what was played just the same.
    for (int round = 0; round < kMaxRounds && Peak(played) == 0.0f; ++round) {
        ticks += kFramesPerEcho;
        RunTicks(ticks);
        // Twenty ticks of 48 samples make 960, exactly one echo frame, so no partial frame is
        // being collected.
        EXPECT_EQ(client->GetFarEndCountForTest(), 0u); // a whole reference, waiting
        // The device keeps everything it ever played, counted in bytes, so this size marks where
        // the new round begins.
        const size_t before = Device(kSpeaker)->Played().size();
        ASSERT_TRUE(Device(kSpeaker)->Step());
        const Bytes all = Device(kSpeaker)->Played();
        played = AsSamples(Bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()));
        ASSERT_EQ(played.size(), kEchoFrame);
        // Nothing is queued for the microphone; the capture matters only because it makes the echo
        // stage ask for its reference.
        ASSERT_TRUE(Device(kMic)->Step());
        ASSERT_EQ(EchoCalls().back().farEnd, played);
    }
    // Without audible playback, the comparison with silence below would prove nothing.
    ASSERT_GT(Peak(played), 0.0f);
    ASSERT_TRUE(Device(kMic)->Step()); // no new 20 ms played since the last capture
    EXPECT_EQ(EchoCalls().back().farEnd, Samples(kEchoFrame, 0.0f));
}

TEST_F(DesktopRtpAudioClientTest, RtpInputCallbackReportsReceivedAudio) {
    constexpr int kDatagrams = 20; // within the receiver's band
    // Atomic because the callback may come from a thread other than the test's.
    std::atomic<int> active{0};
    Make();
    client->SetRtpInputCallback([&](Network::RtpInputEvent e) {
        if (e == Network::RtpInputEvent::Active)
            ++active;
    });
    ASSERT_TRUE(Reset(false).IsOk());
    ReceiveFromServer(kDatagrams);
    // Stops at the first report, as the receiver need not deliver on the first tick.
    for (uint64_t tick = 1; tick <= kFramesPerEcho && active == 0; ++tick)
        RunTicks(tick);
    EXPECT_GT(active, 0);
}

TEST_F(DesktopRtpAudioClientTest, EchoOffPassesCapturedBuffersUnchanged) {
    Make();
    ASSERT_TRUE(Reset(false).IsOk());
    const Samples captured = Ramp(kEchoFrame, 1.0f / 2048);
    Device(kMic)->QueueCapture(AsBytes(captured));
    ASSERT_TRUE(Device(kMic)->Step());
    // Comes after the capture step, so the 20 ms are already waiting when the first packet is
    // made. Twenty ticks then send them in twenty packets of 48.
    RunTicks(kFramesPerEcho);
    Samples sent;
    for (uint32_t n = 0; n < kFramesPerEcho; ++n) {
        const Samples packet = NextSent();
        sent.insert(sent.end(), packet.begin(), packet.end());
    }
    ASSERT_EQ(sent.size(), captured.size());
    // Compared with a tolerance because the samples were rounded to 16 bits for the network.
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_NEAR(sent[i], captured[i], kTolerance) << i;
    EXPECT_TRUE(EchoCalls().empty());
    EXPECT_EQ(client->GetFarEndCountForTest(), 0u);
}

TEST_F(DesktopRtpAudioClientTest, StopWritesItsLinesOnlyWhenAsked) {
    // Listed in the order in which the parts must stop: reader, stream manager, writer. The check
    // at the end depends on this order.
    const std::wstring lines[] = {L"_audioReader has stopped", L"_streamAudioMan has stopped",
                                  L"_audioWriter has stopped"};
    Make();
    clock.Release(); // the clock runs free, so that Stop can end it
    ASSERT_TRUE(Reset(false).IsOk());
    client->Stop(false);
    for (const std::wstring& line : lines)
        EXPECT_EQ(log.Count(line), 0u);
    // A stopped client can be started again with a new reset.
    ASSERT_TRUE(Reset(false).IsOk());
    client->Stop(true);
    // Brings the captured log up to date before its lines are read.
    log.Sync();
    std::vector<size_t> at;
    const std::vector<std::wstring> written = log.Lines();
    for (const std::wstring& line : lines) {
        // Searches within each line, since a log line may hold more than the message.
        const auto found = std::find_if(written.begin(), written.end(), [&](const std::wstring& w) {
            return w.find(line) != std::wstring::npos;
        });
        ASSERT_NE(found, written.end());
        at.push_back(static_cast<size_t>(found - written.begin()));
    }
    // Rising positions mean that the lines were written in the listed order.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_FALSE(stream->IsRunning());
}

TEST_F(DesktopRtpAudioClientTest, DeviceChangeWhileVoiceRuns) {
    constexpr size_t kPeriods = 3;
    constexpr int kSwitches = 4;
    Make(nullptr, true);
    client->SetEchoProcessForTest(nullptr); // the engine on the capture thread
    ASSERT_TRUE(Reset(true).IsOk());
    for (int n = 0; n < kSwitches; ++n) {
        // Even rounds go to the second pair of devices and odd rounds back to the first, so each
        // round is a real change from the pair in use.
        const bool second = n % 2 == 0;
        ASSERT_TRUE(client->SetInputDevice(AudioDevice(second ? kMic2 : kMic, InputDevice)).IsOk());
        ASSERT_TRUE(client->SetOutputDevice(AudioDevice(second ? kSpeaker2 : kSpeaker, OutputDevice)).IsOk());
        // Three periods on the new device show that audio flows there, not merely that it was
        // opened.
        EXPECT_TRUE(Device(second ? kMic2 : kMic)->WaitForPeriods(kPeriods, test::kWaitDeadline));
        EXPECT_TRUE(Device(second ? kSpeaker2 : kSpeaker)->WaitForPeriods(kPeriods, test::kWaitDeadline));
    }
    EXPECT_TRUE(stream->IsRunning());
    client->Stop(false);
}

} // namespace
