/*
 * Sends sound through a real sender to two loopback sockets, one for each network, and inspects
 * the datagrams that arrive. Frames supplies samples that can be predicted, Params and InitOk set
 * up the sender, and HeaderOf and SampleOf take a received datagram apart. The sender gathers
 * frames across calls until a datagram is full, so the tests choose their frame counts to control
 * what goes out and what stays held. Sequence number and timestamp start at 0 with each Init and
 * move on with what was sent.
 */
#include "rtp/rtp_audio_sender.h"

#include "net/i_net_manager.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_payload_type.h"
#include "support/net_test_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Network;
using nettest::Loopback;
using nettest::RawSocket;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kMono48k = 110;
constexpr auto kReturnDeadline = std::chrono::seconds(10);

// Samples for each channel of a payload type, channel c frame f holding a value that tells both apart.
class Frames {
public:
    // The sample vectors are created at full size before their addresses are taken, so the
    // pointers stay good. Channel 1, frame 10 with a base of -0.3 holds -0.3 + 0.01 + 0.001 =
    // -0.289.
    Frames(unsigned channels, unsigned frames, float base) : _samples(channels, std::vector<float>(frames)) {
        for (unsigned c = 0; c < channels; ++c) {
            for (unsigned f = 0; f < frames; ++f)
                _samples[c][f] = base + 0.01f * static_cast<float>(c) + 0.0001f * static_cast<float>(f);
            _pointers.push_back(_samples[c].data());
        }
    }
    const float* const* Get() const { return _pointers.data(); }
    int Count() const { return static_cast<int>(_samples.empty() ? 0 : _samples[0].size()); }
    float At(unsigned channel, unsigned frame) const { return _samples[channel][frame]; }

private:
    std::vector<std::vector<float>> _samples;
    // These point into _samples. Moving a Frames keeps them valid, because the inner buffers
    // change owner without changing address, and that is what lets a std::vector of Frames grow. A
    // copy would still point at the samples of its source, so pass Frames by reference.
    std::vector<const float*> _pointers;
};

RtpHeader HeaderOf(const Bytes& datagram) {
    RtpHeader header;
    // The datagram must hold at least kRtpHeaderSize bytes; callers that are not sure check its
    // size first.
    std::copy(datagram.begin(), datagram.begin() + static_cast<long>(kRtpHeaderSize), header.bytes.begin());
    return header;
}

// A sample of one channel of a received datagram, decoded.
float SampleOf(const Bytes& datagram, unsigned frame, unsigned channel = 0) {
    Packet packet(datagram.size());
    packet.Resize(datagram.size());
    std::copy(datagram.begin(), datagram.end(), packet.Data());
    std::vector<float> out(RtpGetFrameCount(packet));
    RtpPacket::ReadChannel(packet, out.data(), channel, 1);
    // The at call throws for a frame the datagram does not hold, so a short datagram fails the
    // test instead of giving a stray value.
    return out.at(frame);
}

// Runs call on a thread of its own; a call that has not returned by the deadline ends the test program
// (it may hold locks or spin for ever).
void ExpectReturns(const std::function<void()>& call) {
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(kReturnDeadline) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the call did not return within the deadline\n");
        // Joining a stuck thread would hang the program, and destroying it unjoined would call
        // std::terminate. _Exit leaves at once, without running destructors or exit handlers that
        // might wait for the same locks.
        std::_Exit(EXIT_FAILURE);
    }
    thread.join();
}

class RtpAudioSenderTest : public testing::Test {
protected:
    std::unique_ptr<INetManager> manager{CreateNetManager(L"SenderTest", true)};
    RawSocket receiverA = RawSocket::Udp(Loopback(0, L"127.0.0.2"));
    RawSocket receiverB = RawSocket::Udp(Loopback(0, L"127.0.0.3"));
    // The sender gets a raw pointer to the manager, so it is declared after it and goes first;
    // TearDown makes that order explicit.
    std::unique_ptr<RtpAudioSender> sender = std::make_unique<RtpAudioSender>(L"Test.Sender", manager.get());

    void TearDown() override { sender.reset(); }

    // A destination that is not wanted keeps its default value, which the sender takes to mean
    // that this network has no socket.
    RtpAudioSenderParams Params(uint8_t type, int32_t samplesPerPacket, bool toA = true, bool toB = true) {
        RtpAudioSenderParams params;
        if (toA)
            params.destA = receiverA.LocalAddr();
        if (toB)
            params.destB = receiverB.LocalAddr();
        params.payloadType = type;
        params.samplesPerPacket = samplesPerPacket;
        return params;
    }
    // A void helper, because the ASSERT macros return from the enclosing function without a value.
    void InitOk(const RtpAudioSenderParams& params) { ASSERT_TRUE(sender->Init(params).IsOk()); }
};

TEST_F(RtpAudioSenderTest, OneDatagramPerCallOnBothNetworksWithCountingHeaders) {
    InitOk(Params(kMono48k, 48));
    EXPECT_TRUE(sender->HasSocketForTest(0));
    EXPECT_TRUE(sender->HasSocketForTest(1));
    const Frames first(1, 48, 0.1f), second(1, 48, 0.2f);
    sender->Send(first.Get(), first.Count());
    sender->Send(second.Get(), second.Count());
    for (RawSocket* receiver : {&receiverA, &receiverB}) {
        const Bytes one = receiver->ReceiveFrom();
        const Bytes two = receiver->ReceiveFrom();
        // 12 header bytes and 48 samples of 2 bytes make 108.
        ASSERT_EQ(one.size(), 108u);
        ASSERT_EQ(two.size(), 108u);
        // The second byte is the payload type shifted left by one: 110 * 2 = 220 = 0xDC. Sequence
        // and timestamp are still zero in the first datagram; the second has sequence 1 and
        // timestamp 48, the number of frames sent before it.
        EXPECT_EQ(Bytes(one.begin(), one.begin() + 12), (Bytes{0x02, 0xDC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(HeaderOf(two).GetSequence(), 1);
        EXPECT_EQ(HeaderOf(two).GetTimestamp(), 48u);
        EXPECT_NEAR(SampleOf(one, 47), first.At(0, 47), 1e-4);
        EXPECT_NEAR(SampleOf(two, 0), second.At(0, 0), 1e-4);
    }
}

TEST_F(RtpAudioSenderTest, BothNetworksCarryTheSameBytes) {
    InitOk(Params(100, 48));
    const Frames frames(2, 48, -0.3f);
    sender->Send(frames.Get(), frames.Count());
    const Bytes a = receiverA.ReceiveFrom();
    const Bytes b = receiverB.ReceiveFrom();
    // Type 100 carries two channels of 3 bytes a sample, so 48 frames give 12 + 288 = 300 bytes.
    ASSERT_EQ(a.size(), 12u + 48u * 2u * 3u);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(SampleOf(a, 10, 1), frames.At(1, 10), 1e-5);
}

TEST_F(RtpAudioSenderTest, DatagramSizesFollowTypeAndBound) {
    struct Case {
        uint8_t type;
        int32_t samplesPerPacket;
        unsigned framesPerCall;
        size_t size;
    };
    // A call of as many frames as one datagram holds, so that nothing stays held for the next case.
    const Case cases[] = {
        {110, 48, 48, 12 + 48 * 2},      {113, 32, 32, 12 + 32 * 2},      {107, 16, 16, 12 + 16 * 2},
        {100, 48, 48, 12 + 48 * 2 * 3},  {109, 48, 33, 12 + 33 * 16 * 2}, // at most 33 frames of 16 channels
        {108, 48, 32, 12 + 32 * 17 * 2},                                  // at most 32 frames of 17 channels
    };
    // A request for 48 samples is cut to what the type allows. Type 109 has 32 bytes a frame, and
    // 1472 / (32 + 12) gives 33; type 108 has 34, and 1472 / (34 + 12) gives 32.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        InitOk(Params(c.type, c.samplesPerPacket, true, false));
        const Frames frames(RtpChannelCount(c.type), c.framesPerCall, 0.5f);
        sender->Send(frames.Get(), frames.Count());
        const Bytes datagram = receiverA.ReceiveFrom();
        EXPECT_EQ(datagram.size(), c.size);
        EXPECT_EQ(HeaderOf(datagram).GetPayloadType(), c.type);
        // The same sender and receiver serve each case, so it is closed before the next Init
        // brings a new payload type.
        sender->Close();
    }
}

TEST_F(RtpAudioSenderTest, OnlyDestinationBMakesOneSocket) {
    InitOk(Params(kMono48k, 48, false, true));
    EXPECT_FALSE(sender->HasSocketForTest(0));
    EXPECT_TRUE(sender->HasSocketForTest(1));
    const Frames frames(1, 48, 0.25f);
    sender->Send(frames.Get(), frames.Count());
    const Bytes b = receiverB.ReceiveFrom();
    ASSERT_EQ(b.size(), 108u);
    EXPECT_EQ(HeaderOf(b).GetSequence(), 0);
}

// A failed Init must leave the sender in a state where Send can still be called and simply does
// nothing.
TEST_F(RtpAudioSenderTest, NoDestinationIsAnError) {
    ErrInfo result = sender->Init(Params(kMono48k, 48, false, false));
    ASSERT_FALSE(result.IsOk());
    result.SetChecked();
    EXPECT_EQ(result.GetErrStr(), L"Not a single socket is open");
    const Frames frames(1, 48, 0.25f);
    sender->Send(frames.Get(), frames.Count()); // nowhere to go
}

TEST_F(RtpAudioSenderTest, SelfReopeningSocketsSendToo) {
    RtpAudioSenderParams params = Params(kMono48k, 48);
    params.useAutoSocket = true;
    InitOk(params);
    const Frames frames(1, 48, 0.25f);
    sender->Send(frames.Get(), frames.Count());
    EXPECT_EQ(receiverA.ReceiveFrom().size(), 108u);
    EXPECT_EQ(receiverB.ReceiveFrom().size(), 108u);
}

TEST_F(RtpAudioSenderTest, OneDatagramEveryThirdCallOfSixteenFrames) {
    InitOk(Params(kMono48k, 48, true, false));
    std::vector<Frames> calls;
    // Six calls of 16 frames are 96 frames, exactly two datagrams of 48. Each call has its own
    // base value, which shows where its samples landed: frame 47 of the first datagram is frame 15
    // of the third call, as 47 - 32 = 15.
    for (int i = 0; i < 6; ++i)
        calls.emplace_back(1, 16, 0.1f * static_cast<float>(i));
    for (const Frames& call : calls)
        sender->Send(call.Get(), call.Count());
    // Datagrams keep their order on loopback: the first one holds the first three calls.
    const Bytes one = receiverA.ReceiveFrom();
    const Bytes two = receiverA.ReceiveFrom();
    ASSERT_EQ(one.size(), 108u);
    ASSERT_EQ(two.size(), 108u);
    EXPECT_NEAR(SampleOf(one, 0), calls[0].At(0, 0), 1e-4);
    EXPECT_NEAR(SampleOf(one, 16), calls[1].At(0, 0), 1e-4);
    EXPECT_NEAR(SampleOf(one, 47), calls[2].At(0, 15), 1e-4);
    EXPECT_EQ(HeaderOf(two).GetSequence(), 1);
    EXPECT_EQ(HeaderOf(two).GetTimestamp(), 48u);
    EXPECT_NEAR(SampleOf(two, 0), calls[3].At(0, 0), 1e-4);
}

TEST_F(RtpAudioSenderTest, NoFramesPerPacketCapsAtTheDatagramBound) {
    // With 0 samples per packet only the type's bound limits a large call: 1472 / (2 + 12) gives
    // 105 frames.
    InitOk(Params(kMono48k, 0, true, false));
    const Frames big(1, 200, 0.1f);
    sender->Send(big.Get(), big.Count());
    const Bytes one = receiverA.ReceiveFrom();
    ASSERT_EQ(one.size(), 12u + 105u * 2u);
    // The other 95 frames wait for the next call, which completes the second datagram.
    const Frames more(1, 10, 0.7f);
    sender->Send(more.Get(), more.Count());
    const Bytes two = receiverA.ReceiveFrom();
    ASSERT_EQ(two.size(), 12u + 105u * 2u);
    EXPECT_EQ(HeaderOf(two).GetSequence(), 1);
    EXPECT_EQ(HeaderOf(two).GetTimestamp(), 105u);
    // The second datagram starts at frame 105 of the big call, so its frame 94 is that call's
    // last, 105 + 94 = 199, and frame 95 is the first of the next call.
    EXPECT_NEAR(SampleOf(two, 94), big.At(0, 199), 1e-4);
    EXPECT_NEAR(SampleOf(two, 95), more.At(0, 0), 1e-4);
}

TEST_F(RtpAudioSenderTest, SequenceWrapsWhileTimestampGrows) {
    InitOk(Params(kMono48k, 48, true, false));
    const uint64_t sent = 65535;
    // Sets the counters as if 65535 packets of 48 frames had gone out. The 96 frames then make two
    // datagrams: the first has the highest 16-bit sequence number, the second wraps to 0, while
    // the timestamp moves on from 3145680 to 3145728.
    sender->SetCountersForTest(sent, sent * 48);
    const Frames frames(1, 96, 0.1f);
    sender->Send(frames.Get(), frames.Count());
    const RtpHeader last = HeaderOf(receiverA.ReceiveFrom());
    const RtpHeader wrapped = HeaderOf(receiverA.ReceiveFrom());
    EXPECT_EQ(last.GetSequence(), 65535);
    EXPECT_EQ(last.GetTimestamp(), 65535u * 48u);
    EXPECT_EQ(wrapped.GetSequence(), 0);
    EXPECT_EQ(wrapped.GetTimestamp(), 65536u * 48u);
}

TEST_F(RtpAudioSenderTest, InitRestartsCounters) {
    InitOk(Params(kMono48k, 48, true, false));
    sender->SetCountersForTest(7, 700);
    // Init is called again without a Close, and this alone must reset both counters.
    InitOk(Params(kMono48k, 48, true, false));
    const Frames frames(1, 48, 0.1f);
    sender->Send(frames.Get(), frames.Count());
    const RtpHeader header = HeaderOf(receiverA.ReceiveFrom());
    EXPECT_EQ(header.GetSequence(), 0);
    EXPECT_EQ(header.GetTimestamp(), 0u);
}

TEST_F(RtpAudioSenderTest, NonAudioTypeSendsNothingAndReturns) {
    // 99 and 114 lie just outside the audio types 100 to 113, while 0 and 255 are the ends of the
    // byte. Init accepts them, but such a type has no channels and a frame bound of 0, so Send
    // must give up rather than try to fill a datagram that can hold nothing.
    for (const uint8_t type : {uint8_t{0}, uint8_t{99}, uint8_t{114}, uint8_t{255}}) {
        SCOPED_TRACE(type);
        InitOk(Params(type, 48, true, false));
        const Frames frames(1, 48, 0.1f);
        ExpectReturns([&] { sender->Send(frames.Get(), frames.Count()); });
    }
    // The next datagram on the socket is the first of an audio type: nothing went out before it.
    InitOk(Params(kMono48k, 48, true, false));
    const Frames frames(1, 48, 0.1f);
    sender->Send(frames.Get(), frames.Count());
    const RtpHeader header = HeaderOf(receiverA.ReceiveFrom());
    EXPECT_EQ(header.GetPayloadType(), kMono48k);
    EXPECT_EQ(header.GetSequence(), 0);
}

TEST_F(RtpAudioSenderTest, NoFramesSendNothing) {
    InitOk(Params(kMono48k, 0, true, false));
    const Frames none(1, 0, 0.1f);
    ExpectReturns([&] {
        sender->Send(none.Get(), 0);
        sender->Send(none.Get(), -5);
    });
    const Frames frames(1, 48, 0.1f);
    sender->Send(frames.Get(), frames.Count());
    const Bytes one = receiverA.ReceiveFrom();
    EXPECT_EQ(one.size(), 108u);
    // Sequence 0 shows that the empty and negative counts did not use up a packet number. The 48
    // frames went out at once, although the bound is 105: with 0 samples per packet, a call below
    // the bound sets the size itself.
    EXPECT_EQ(HeaderOf(one).GetSequence(), 0);
}

} // namespace
