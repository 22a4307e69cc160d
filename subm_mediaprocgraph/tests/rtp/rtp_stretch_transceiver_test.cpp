#include "rtp/rtp_stretch_transceiver.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "net/i_net_manager.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_payload_type.h"
#include "support/log_capture.h"
#include "support/net_test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace Network;
using nettest::Loopback;
using nettest::RawSocket;
using nettest::WaitUntil;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kMono48k = 110;
constexpr unsigned kFrames = 48;
// With a 12-byte header this is 1420 / 2 = 710 frames.
constexpr size_t kMaxDatagramFrames = (1432 - kRtpHeaderSize) / 2; // mono 16 bit
constexpr int32_t kLongDelay = 15;
constexpr int32_t kLongDelayMax = 30;
constexpr const wchar_t* kServerHost = L"127.0.0.1";
constexpr const wchar_t* kOtherHost = L"127.0.0.9";

Bytes Datagram(uint8_t type, int sequence, unsigned frames, float value = 0.25f) {
    RtpPacket packet;
    packet.Create(type, frames);
    std::vector<float> samples(frames, value);
    for (unsigned c = 0; c < RtpChannelCount(type); ++c)
        packet.WriteChannel(samples.data(), c, 1, 0, frames);
    RtpHeader header = packet.GetHeader();
    header.SetSequence(static_cast<uint64_t>(sequence));
    packet.SetHeader(header);
    const Packet& bytes = *packet.GetPacket();
    return Bytes(bytes.Data(), bytes.Data() + bytes.Size());
}

// A header of the type and sequence without samples, or cut short.
Bytes ShortDatagram(uint8_t type, int sequence, size_t size) {
    // Built whole first and then cut; the sequence in bytes 2 and 3 survives at each size used
    // here, the smallest being 8.
    Bytes bytes = Datagram(type, sequence, 1);
    bytes.resize(size);
    return bytes;
}

class RtpStretchTransceiverTest : public testing::Test {
protected:
    std::unique_ptr<INetManager> manager{CreateNetManager(L"TransceiverTest", true)};
    RawSocket server = RawSocket::Udp(Loopback(0, kServerHost));
    RawSocket serverB = RawSocket::Udp(Loopback(0, L"127.0.0.3"));
    std::unique_ptr<IRtpIo> io = CreateRtpStretchTransceiver(manager.get(), L"");
    // The cast relies on the factory returning this very type. Both references die with io.
    RtpStretchTransceiver& transceiver = static_cast<RtpStretchTransceiver&>(*io);
    RtpStretchReceiver& receiver = transceiver.GetReceiverForTest();
    std::mutex eventsMutex;
    std::vector<RtpInputEvent> events;

    // The mutex and event list are declared after io and would be destroyed before it, so io must
    // go first, while its callback can still use them.
    void TearDown() override { io.reset(); }

    RtpIoParams Params(bool listenA = true, bool listenB = false) {
        RtpIoParams params;
        params.name = L"StreamTest";
        if (listenA)
            params.listenA = Loopback(0);
        if (listenB)
            params.listenB = Loopback(0);
        params.destA = server.LocalAddr();
        params.destB = serverB.LocalAddr();
        params.payloadType = kMono48k;
        params.samplesPerPacket = kFrames;
        params.stretchOnPull = true; // pushes add exactly their samples
        return params;
    }
    void InitAndStart(const RtpIoParams& params) {
        ASSERT_TRUE(io->Init(params).IsOk());
        ASSERT_TRUE(io->Start().IsOk());
        // Set after Start, so tests send nothing until this helper returns. The lock lets the
        // callback run on a thread other than the test's.
        io->SetEventCallback([this](RtpInputEvent event) {
            std::lock_guard lock(eventsMutex);
            events.push_back(event);
        });
    }
    // Listening on port 0 lets the system choose, so the address must be asked of the open socket.
    SockAddr ListenAddr(size_t index = 0) { return nettest::LocalAddrOf(receiver.GetSocketForTest(index)); }
    int64_t Level() { return receiver.GetBuffersForTest().at(0)->GetLevel(); }
    void Send(const Bytes& datagram, RawSocket& from) { ASSERT_TRUE(from.SendTo(datagram, ListenAddr())); }
    void Send(const Bytes& datagram) { Send(datagram, server); }
    // Sends a datagram of kFrames and waits until the buffer holds them.
    void SendAndWait(int sequence) {
        // Read before the send, or the new samples could already be in it. The wait uses >=
        // because the first datagram can add more than its own 48.
        const int64_t before = Level();
        Send(Datagram(kMono48k, sequence, kFrames));
        ASSERT_TRUE(WaitUntil([&] { return Level() >= before + kFrames; }));
    }
    std::vector<RtpInputEvent> Events() {
        std::lock_guard lock(eventsMutex);
        return events;
    }
};

TEST_F(RtpStretchTransceiverTest, LossBecomesFrameCountOfZeros) {
    InitAndStart(Params());
    SendAndWait(100);
    const int64_t start = Level();
    SendAndWait(101);
    for (int sequence : {103, 104, 105}) // held until 105 shows that 102 is lost
        Send(Datagram(kMono48k, sequence, kFrames));
    // 101 adds 48, then the zeros for 102 and the three held datagrams add 4 * 48, in total 240.
    ASSERT_TRUE(WaitUntil([&] { return Level() == start + 5 * kFrames; }));
    std::vector<float> out(static_cast<size_t>(Level()));
    receiver.GetBuffersForTest()[0]->Pull(out.data(), out.size());
    // The last 144 samples are 103's to 105's, the 48 before them the loss.
    const size_t end = out.size();
    for (size_t i = end - 4 * kFrames; i < end - 3 * kFrames; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    for (size_t i = end - 3 * kFrames; i < end; ++i)
        EXPECT_NEAR(out[i], 0.25f, 1e-3) << i;
}

TEST_F(RtpStretchTransceiverTest, LossTakesFramesOfLastInOrderDatagramNotOfAnOddOneAhead) {
    RtpIoParams params = Params();
    params.delay = kLongDelay;
    params.delayMax = kLongDelayMax;
    InitAndStart(params);
    SendAndWait(100);
    SendAndWait(101);
    const int64_t start = Level();
    // 105 of the largest size reveals the loss of 102 to 104.
    Send(Datagram(kMono48k, 105, kMaxDatagramFrames));
    ASSERT_TRUE(WaitUntil([&] { return Level() != start; }));
    // The zeros are 3 * 48 = 144, sized by 101, so the level rises by 144 + 710 = 854; sized by
    // 105 they would be 3 * 710.
    EXPECT_EQ(Level(), start + 3 * kFrames + static_cast<int64_t>(kMaxDatagramFrames));
}

TEST_F(RtpStretchTransceiverTest, DatagramWithoutFramesIsDroppedAndCounted) {
    InitAndStart(Params());
    SendAndWait(100);
    const int64_t start = Level();
    // Neither size holds a whole 2-byte frame. Had one been taken as 104, the real 104 below would
    // be a repeat and add nothing.
    for (size_t size : {kRtpHeaderSize, kRtpHeaderSize + 1})
        Send(ShortDatagram(kMono48k, 104, size)); // would reveal 101 to 103 as lost
    ASSERT_TRUE(WaitUntil([&] { return receiver.GetEmptyCountForTest() == 2; }));
    EXPECT_EQ(Level(), start);
    // The real 104 fills the loss of 101 to 103 with 48 zeros each.
    Send(Datagram(kMono48k, 104, kFrames));
    ASSERT_TRUE(WaitUntil([&] { return Level() == start + 4 * kFrames; }));
}

TEST_F(RtpStretchTransceiverTest, WrongTypeAndShortDatagramsAreDropped) {
    InitAndStart(Params());
    SendAndWait(100);
    const int64_t start = Level();
    // Both bad datagrams carry 101, so accepting either would show: the real 101 would then count
    // as a repeat.
    Send(Datagram(107, 101, 16));
    Send(ShortDatagram(kMono48k, 101, 8));
    SendAndWait(101); // loopback keeps the order: the two above came first
    EXPECT_EQ(Level(), start + kFrames);
}

TEST_F(RtpStretchTransceiverTest, DatagramsFromAnotherHostAreCountedAndLoggedButPlayed) {
    test::LogCapture capture;
    InitAndStart(Params());
    // Same host as the server but its own port; only the host decides whether a sender is foreign,
    // so 101 is not counted below.
    RawSocket samePortElsewhere = RawSocket::Udp(Loopback(0, kServerHost));
    SendAndWait(100);
    const int64_t start = Level();
    Send(Datagram(kMono48k, 101, kFrames), samePortElsewhere); // the server's host, another port
    ASSERT_TRUE(WaitUntil([&] { return Level() == start + kFrames; }));
    RawSocket stranger = RawSocket::Udp(Loopback(0, kOtherHost));
    const int64_t before = Level();
    for (int sequence : {102, 103, 104})
        Send(Datagram(kMono48k, sequence, kFrames), stranger);
    ASSERT_TRUE(WaitUntil([&] { return Level() == before + 3 * kFrames; }));
    // Only 102 to 104 count, yet all five datagrams reached the buffer.
    EXPECT_EQ(receiver.GetForeignCountForTest(), 3u);
    EXPECT_EQ(capture.Count(L"not the server"), 1u); // at most one line a minute
}

TEST_F(RtpStretchTransceiverTest, StreamErrorAndOkFollowTheSamples) {
    test::LogCapture capture;
    InitAndStart(Params());
    std::vector<float> out(kFrames);
    float* channels[] = {out.data()};
    io->Read(channels, kFrames); // nothing received yet: no report
    EXPECT_TRUE(Events().empty());
    SendAndWait(100);
    ASSERT_TRUE(WaitUntil([&] {
        io->Read(channels, kFrames);
        return io->GetStreamState();
    }));
    // No datagram comes in meanwhile, so the repeated reads empty the buffer until the state
    // turns.
    ASSERT_TRUE(WaitUntil([&] {
        io->Read(channels, kFrames);
        return !io->GetStreamState();
    }));
    SendAndWait(101);
    ASSERT_TRUE(WaitUntil([&] {
        io->Read(channels, kFrames);
        return io->GetStreamState();
    }));
    // Many reads ran, but an event is sent only when the state changes.
    EXPECT_EQ(Events(), (std::vector<RtpInputEvent>{RtpInputEvent::Active, RtpInputEvent::Inactive,
                                                    RtpInputEvent::Active}));
    EXPECT_EQ(capture.Count(L"RtpStretchTransceiver.Receiver: Stream OK"), 2u);
    EXPECT_EQ(capture.Count(L"RtpStretchTransceiver.Receiver: Stream ERROR"), 1u);
}

TEST_F(RtpStretchTransceiverTest, ReadOutsideStartLeavesBuffersUntouched) {
    ASSERT_TRUE(io->Init(Params()).IsOk());
    // Samples are waiting, so an untouched output means that Read did nothing, not that it had
    // nothing to give.
    SendAndWait(100);
    // Outside the usual -1 to 1 range of float audio and not zero, so even written silence would
    // show.
    constexpr float kMark = 7.0f;
    std::vector<float> out(kFrames, kMark);
    float* channels[] = {out.data()};
    io->Read(channels, kFrames);
    EXPECT_EQ(out, std::vector<float>(kFrames, kMark));
    ASSERT_TRUE(io->Start().IsOk());
    io->Stop();
    io->Read(channels, kFrames);
    EXPECT_EQ(out, std::vector<float>(kFrames, kMark));
}

TEST_F(RtpStretchTransceiverTest, ListenBOnlyAndDestAOnly) {
    RtpIoParams params = Params(false, true);
    params.destB.Unset();
    InitAndStart(params);
    EXPECT_EQ(receiver.GetSocketForTest(0), nullptr);
    ASSERT_NE(receiver.GetSocketForTest(1), nullptr);
    // Sent to index 1 directly, since Send uses index 0, which has no socket here.
    ASSERT_TRUE(server.SendTo(Datagram(kMono48k, 100, kFrames), ListenAddr(1)));
    ASSERT_TRUE(WaitUntil([&] { return Level() > 0; }));
    std::vector<float> samples(kFrames, 0.5f);
    const float* channels[] = {samples.data()};
    // 48 frames make exactly one packet, the header and 96 bytes of 16-bit samples.
    io->Write(channels, kFrames);
    EXPECT_EQ(server.ReceiveFrom().size(), kRtpHeaderSize + 2 * kFrames);
}

TEST_F(RtpStretchTransceiverTest, InitFailures) {
    ErrInfo noListen = io->Init(Params(false, false));
    ASSERT_FALSE(noListen.IsOk());
    noListen.SetChecked();
    EXPECT_EQ(noListen.GetErrStr(), L"Not a single socket is open");
    RtpIoParams noDest = Params();
    noDest.destA.Unset();
    noDest.destB.Unset();
    ErrInfo result = io->Init(noDest);
    ASSERT_FALSE(result.IsOk());
    result.SetChecked();
    EXPECT_NE(receiver.GetSocketForTest(0), nullptr); // the receiver stays open
    // Start reports success even though Init failed, so IsStarted is what tells whether it runs.
    ASSERT_TRUE(io->Start().IsOk());
    EXPECT_FALSE(io->IsStarted());
}

TEST_F(RtpStretchTransceiverTest, SecondInitRestartsTheSenderSequence) {
    InitAndStart(Params());
    std::vector<float> samples(kFrames, 0.5f);
    const float* channels[] = {samples.data()};
    io->Write(channels, kFrames);
    io->Write(channels, kFrames);
    // No Start follows this Init, yet the next write must still arrive, with its sequence back at
    // 0.
    ASSERT_TRUE(io->Init(Params()).IsOk());
    io->Write(channels, kFrames);
    std::vector<int> sequences;
    for (int i = 0; i < 3; ++i) {
        const Bytes datagram = server.ReceiveFrom();
        ASSERT_GE(datagram.size(), kRtpHeaderSize);
        sequences.push_back(datagram[2] * 256 + datagram[3]);
    }
    EXPECT_EQ(sequences, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(io->GetName(), L"StreamTest");
}

} // namespace
