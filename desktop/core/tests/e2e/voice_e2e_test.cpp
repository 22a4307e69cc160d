#include "brain/desktop_brain.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "records/record_types.h"
#include "support/fake_intercom_server.h"
#include "support/hub_config.h"
#include "support/intercom_server_pair.h"
#include "support/net_test_support.h"
#include "support/rtp_reflector.h"
#include "support/temp_dir.h"
#include "support/virtual_voice_client.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace BrvDesktop;
using namespace Network::Brevant;
using namespace std::chrono_literals;
using brvtest::FakeIntercomServer;
using mediatest::RtpReflector;
using mediatest::SeenDatagram;

constexpr uint32_t kRate = 16000;
constexpr uint32_t kSamplesPerMs = kRate / 1000;
constexpr double kToneHz = 440.0;
constexpr float kToneAmplitude = 0.5f;
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kToneSeconds = 8; // more than any test runs
constexpr size_t kWindowMs = 100;    // of played audio, to find the tone in
constexpr float kLoudRms = 0.2f;     // the tone's is 0.35
constexpr double kCrossingTolerance = 0.1;
constexpr uint64_t kRunPackets = 300; // per network
constexpr auto kQuiet = 300ms;        // without a datagram: the stream has stopped
constexpr size_t kNetworks = 2;
constexpr auto kPaceWindow = 3000ms; // long against the reflector falling behind on a loaded machine
constexpr double kMinPerMs = 0.5;
constexpr double kMaxPerMs = 1.5;
const std::vector<std::wstring> kServerAHosts{L"127.0.1.1", L"127.0.2.1"};
const std::vector<std::wstring> kServerBHosts{L"127.0.1.2", L"127.0.2.2"};
const std::vector<std::wstring> kDesktopHosts{L"127.0.1.10", L"127.0.2.10"};

// The microphone's signal: a steady tone, as float bytes in the virtual device's format.
std::vector<uint8_t> ToneBytes() {
    std::vector<float> samples(size_t{kRate} * kToneSeconds);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            kToneAmplitude * static_cast<float>(std::sin(2 * kPi * kToneHz * static_cast<double>(i) / kRate));
    std::vector<uint8_t> bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<float> Floats(const std::vector<uint8_t>& bytes) {
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) // nothing played yet: no buffer to copy from
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Whether some window of the played audio holds the tone: loud, and crossing zero at its frequency.
bool HoldsTone(const std::vector<float>& played) {
    const size_t window = kWindowMs * kSamplesPerMs;
    for (size_t start = 0; start + window <= played.size(); start += window / 2) {
        double energy = 0;
        size_t crossings = 0;
        for (size_t i = start; i < start + window; ++i) {
            energy += double{played[i]} * played[i];
            if (i > start && (played[i - 1] < 0) != (played[i] < 0))
                ++crossings;
        }
        const double expected = 2 * kToneHz * kWindowMs / 1000.0;
        if (std::sqrt(energy / window) > kLoudRms &&
            std::abs(crossings - expected) < expected * kCrossingTolerance)
            return true;
    }
    return false;
}

// A port free on every desktop address for the client's RTP sockets.
uint32_t FreeRtpPort() {
    RtpReflector probe(kDesktopHosts);
    return probe.IsOpen() ? probe.Port() : 0;
}

// The datagrams of one network in arrival order.
std::vector<SeenDatagram> OnNetwork(const std::vector<SeenDatagram>& all, size_t network) {
    std::vector<SeenDatagram> found;
    for (const SeenDatagram& d : all)
        if (d.network == network)
            found.push_back(d);
    return found;
}

// Each datagram carries the next 1 ms: sequence up by one and timestamp by one millisecond of samples per
// packet. A receiver starved on a loaded machine may miss some, so gaps are allowed; a stream started
// afresh shows as a timestamp that does not fit.
::testing::AssertionResult OnePacketPerMs(const std::vector<SeenDatagram>& datagrams) {
    for (size_t i = 1; i < datagrams.size(); ++i) {
        const auto packets = static_cast<uint16_t>(datagrams[i].sequence - datagrams[i - 1].sequence);
        const uint32_t samples = datagrams[i].timestamp - datagrams[i - 1].timestamp;
        if (packets == 0 || samples != packets * kSamplesPerMs)
            return ::testing::AssertionFailure()
                   << "datagram " << i << ": sequence " << datagrams[i].sequence << " timestamp "
                   << datagrams[i].timestamp << " after " << datagrams[i - 1].sequence << " "
                   << datagrams[i - 1].timestamp;
    }
    return ::testing::AssertionSuccess();
}

// Sequence steps per millisecond from the datagram from to the datagram to, which came at the time since.
double PerMs(const SeenDatagram& from, const SeenDatagram& to, std::chrono::steady_clock::time_point since) {
    const double ms = std::chrono::duration<double, std::milli>(to.at - since).count();
    return static_cast<uint16_t>(to.sequence - from.sequence) / ms;
}

// The desktop brain with the real server client and a real voice client over virtual devices, servers A
// and B on loopback, each with an RTP reflector on both networks (one RTP port for all four).
class VoiceE2eTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers.Start());
        ASSERT_TRUE(rtpA.IsOpen());
        rtpB = std::make_unique<RtpReflector>(kServerBHosts, rtpA.Port());
        ASSERT_TRUE(rtpB->IsOpen());
        rtpPort = FreeRtpPort();
        ASSERT_NE(rtpPort, 0u);
        for (RtpReflector* reflector : {&rtpA, rtpB.get()})
            for (size_t network = 0; network < kNetworks; ++network)
                reflector->SetReturnAddress(
                    network, nettest::Loopback(static_cast<int>(rtpPort), kDesktopHosts[network].c_str()));
        StartBrain();
    }
    void TearDown() override {
        if (!brain)
            return;
        brain->Stop();
        brain->Deinit();
        brain.reset();
    }

    void StartBrain() {
        DesktopBrainParts parts;
        desktoptest::UseFastServerClient(parts);
        parts.createAudioClient = [this]() -> std::unique_ptr<Media::IDesktopRtpAudioClient> {
            return devices.MakeClient();
        };
        brain = std::make_unique<DesktopBrain>(test::HubConfigIn(dir.WPath()), std::move(parts));
        servers.ConfigureBrain(*brain, [this](DesktopConfig& config) { config.DesktopRtpPort = rtpPort; });
        ASSERT_NE(devices.Capture(), nullptr);
        devices.Capture()->QueueCapture(ToneBytes());
        ASSERT_TRUE(brain->Init().IsOk());
        ASSERT_TRUE(brain->Start().IsOk());
    }

    // Every link of both servers is up, then server A says "connect" as the active server.
    void Connect() {
        for (FakeIntercomServer* server : {&serverA, &serverB})
            ASSERT_TRUE(server->WaitFrameNamed(L"login", kNetworks));
        ASSERT_TRUE(
            nettest::WaitUntil([&] { return brain->GetServerClient()->GetConnectionsState(nullptr) == 4; }));
        JsonMsgConnect message;
        message.RtpPort = rtpA.Port();
        message.SamplingRate = kRate;
        message.RedundRole = 0;
        message.Enabled = true;
        connectSentAt = std::chrono::steady_clock::now();
        ASSERT_NE(serverA.Send(message), 0u);
    }
    // count more datagrams on each network of the reflector than it has now.
    static bool WaitMore(RtpReflector& reflector, uint64_t count) {
        for (size_t network = 0; network < kNetworks; ++network)
            if (!reflector.WaitCount(network, reflector.Count(network) + count))
                return false;
        return true;
    }
    void SetAudioConfig(bool inputMuted, bool outputMuted) {
        auto audio = std::make_shared<AudioConfigValue>();
        audio->InputMuted = inputMuted;
        audio->OutputMuted = outputMuted;
        brain->_keyStorageProxy->Set(AudioConfigKey(), audio, nullptr);
    }
    bool WaitPlayedTone() {
        return nettest::WaitUntil([&] { return HoldsTone(Floats(devices.Playback()->Played())); });
    }
    // Where the playback record stands.
    struct PlayMark {
        int opens;
        size_t bytes;
    };
    PlayMark Mark() { return {devices.Playback()->OpenCount(), devices.Playback()->Played().size()}; }
    std::vector<float> PlayedSince(const PlayMark& mark) {
        const auto device = devices.Playback();
        const bool reopened = device->OpenCount() != mark.opens;
        const auto played = device->Played();
        const size_t from = reopened ? 0 : std::min(mark.bytes, played.size());
        return Floats({played.begin() + static_cast<std::ptrdiff_t>(from), played.end()});
    }
    // No datagram has come for a while.
    static bool WaitQuiet(RtpReflector& reflector) {
        return nettest::WaitUntil(
            [&] { return std::chrono::steady_clock::now() - reflector.LastArrival() > kQuiet; });
    }
    // The last count datagrams of the network, once that many have come after now.
    static std::vector<SeenDatagram> NextDatagrams(RtpReflector& reflector, size_t network, uint64_t count) {
        const uint64_t from = reflector.Count(network);
        if (!reflector.WaitCount(network, from + count))
            return {};
        auto all = OnNetwork(reflector.Datagrams(), network);
        const auto first = all.begin() + static_cast<std::ptrdiff_t>(from);
        return {first, first + static_cast<std::ptrdiff_t>(count)};
    }

    // Whether a datagram with sound comes on the network after its first from; a capture clock starved
    // after its start may deliver its first period well after the start.
    static bool WaitSound(RtpReflector& reflector, size_t network, uint64_t from) {
        const auto deadline = std::chrono::steady_clock::now() + nettest::kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto all = OnNetwork(reflector.Datagrams(), network);
            if (std::any_of(all.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(from, all.size())),
                            all.end(), [](const SeenDatagram& d) { return !d.silent; }))
                return true;
            if (!reflector.WaitCount(network, all.size() + kRunPackets))
                return false;
        }
        return false;
    }

    test::TempDir dir;
    brvtest::VirtualVoiceDevices devices;
    desktoptest::IntercomServerPair servers;
    FakeIntercomServer& serverA = servers.a;
    FakeIntercomServer& serverB = servers.b;
    RtpReflector rtpA{kServerAHosts};
    std::unique_ptr<RtpReflector> rtpB;
    uint32_t rtpPort = 0;
    std::unique_ptr<DesktopBrain> brain;
    std::chrono::steady_clock::time_point connectSentAt; // no datagram is sent before it
};

TEST_F(VoiceE2eTest, CaptureReachesTheActiveServerOnBothNetworksOnePacketPerMs) {
    Connect();
    for (size_t network = 0; network < kNetworks; ++network) {
        const uint64_t from = rtpA.Count(network);
        const auto datagrams = NextDatagrams(rtpA, network, kRunPackets);
        ASSERT_EQ(datagrams.size(), kRunPackets) << network;
        EXPECT_TRUE(OnePacketPerMs(datagrams)) << network;
        EXPECT_TRUE(WaitSound(rtpA, network, from)) << network;
    }
    // Paced: the sequence moves one per millisecond of arrival time over a long window. A starved
    // reflector reads datagrams late, and the first of the window may be one its socket held for seconds:
    // the upper bound counts from the connect instead, before which nothing was sent.
    const SeenDatagram first = NextDatagrams(rtpA, 0, 1).at(0);
    ASSERT_TRUE(
        nettest::WaitUntil([&] { return std::chrono::steady_clock::now() - first.at > kPaceWindow; }));
    const std::vector<SeenDatagram> seen = OnNetwork(rtpA.Datagrams(), 0);
    const SeenDatagram& last = seen.back();
    EXPECT_GT(PerMs(first, last, first.at), kMinPerMs);
    EXPECT_LT(PerMs(seen.front(), last, connectSentAt), kMaxPerMs);
    // One sending socket per network; server B gets nothing.
    const auto sources = rtpA.Sources();
    ASSERT_EQ(sources.size(), kNetworks);
    EXPECT_NE(sources[0].network, sources[1].network);
    EXPECT_EQ(rtpB->Count(0) + rtpB->Count(1), 0u);
}

TEST_F(VoiceE2eTest, ReflectedVoiceReachesPlayback) {
    Connect();
    EXPECT_TRUE(WaitPlayedTone());
    EXPECT_GT(rtpA.Reflected(), 0u);
}

TEST_F(VoiceE2eTest, InputMuteSendsSilenceEveryMsAndOutputMuteStopsOnlyPlayback) {
    Connect();
    ASSERT_TRUE(WaitMore(rtpA, kRunPackets));
    SetAudioConfig(true, false);
    ASSERT_TRUE(nettest::WaitUntil([&] { return !devices.Capture()->IsStarted(); }));
    for (size_t network = 0; network < kNetworks; ++network) {
        // What the capture queue still held goes first.
        ASSERT_TRUE(WaitMore(rtpA, kRunPackets));
        const auto datagrams = NextDatagrams(rtpA, network, kRunPackets);
        ASSERT_EQ(datagrams.size(), kRunPackets);
        EXPECT_TRUE(OnePacketPerMs(datagrams)) << network;
        EXPECT_TRUE(std::all_of(datagrams.begin(), datagrams.end(), [](const SeenDatagram& d) {
            return d.silent;
        })) << network;
    }
    EXPECT_TRUE(devices.Playback()->IsStarted());

    SetAudioConfig(false, true);
    ASSERT_TRUE(nettest::WaitUntil([&] { return !devices.Playback()->IsStarted(); }));
    EXPECT_TRUE(nettest::WaitUntil([&] { return devices.Capture()->IsStarted(); }));
    const size_t played = devices.Playback()->Periods();
    for (size_t network = 0; network < kNetworks; ++network)
        EXPECT_TRUE(WaitSound(rtpA, network, rtpA.Count(network))) << network;
    EXPECT_EQ(devices.Playback()->Periods(), played);
}

TEST_F(VoiceE2eTest, FailoverMovesTheVoiceToTheNewActiveServer) {
    Connect();
    ASSERT_TRUE(WaitMore(rtpA, kRunPackets));
    JsonMsgServerMode mode;
    mode.Mode = 2;
    mode.RedundancyRole = 1;
    const PlayMark mark = Mark();
    ASSERT_NE(serverB.Send(mode), 0u);
    ASSERT_TRUE(rtpB->WaitCount(0, 1));
    ASSERT_TRUE(rtpB->WaitCount(1, 1));
    ASSERT_TRUE(WaitMore(*rtpB, kRunPackets));
    // A hears no more, and what it heard is the one stream from before the reset (a reset starts the
    // sequence afresh); a starved reflector may still be reading its late datagrams.
    EXPECT_TRUE(WaitQuiet(rtpA));
    for (size_t network = 0; network < kNetworks; ++network)
        EXPECT_TRUE(OnePacketPerMs(OnNetwork(rtpA.Datagrams(), network))) << network;
    EXPECT_TRUE(WaitMore(*rtpB, kRunPackets));
    // B's voice comes back too: what played since the reset (a new open starts the record afresh).
    EXPECT_TRUE(nettest::WaitUntil([&] { return HoldsTone(PlayedSince(mark)); }));
}

TEST_F(VoiceE2eTest, LosingEveryLinkStopsTheRtp) {
    Connect();
    ASSERT_TRUE(WaitMore(rtpA, kRunPackets));
    serverA.Shutdown();
    serverB.Shutdown();
    EXPECT_TRUE(WaitQuiet(rtpA));
    EXPECT_TRUE(nettest::WaitUntil(
        [&] { return !devices.Capture()->IsStarted() && !devices.Playback()->IsStarted(); }));
    const uint64_t total = rtpA.Count(0) + rtpA.Count(1);
    EXPECT_TRUE(WaitQuiet(rtpA));
    EXPECT_EQ(rtpA.Count(0) + rtpA.Count(1), total);
}

} // namespace
