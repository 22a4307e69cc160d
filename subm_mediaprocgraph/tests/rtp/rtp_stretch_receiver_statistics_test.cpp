/*
 * Feeds a receiver over loopback and reads its per-minute statistics back from captured log lines.
 * The fixture's clock is a variable, so a report appears with the first datagram handled after a
 * test adds a minute. Nothing pulls samples, so the buffer level only rises, by 48 for each
 * datagram after the first, and the expected ranges follow by arithmetic. The fixture switches the
 * statistics stream on; the last test leaves it alone and expects silence.
 */
#include "env/environment.h"
#include "log/debug_log.h"
#include "net/i_net_manager.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_stretch_receiver.h"
#include "support/log_capture.h"
#include "support/net_test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace Network;
using nettest::Loopback;
using nettest::RawSocket;
using nettest::WaitUntil;

constexpr uint8_t kMono48k = 110;
constexpr unsigned kFrames = 48;
constexpr int64_t kMidMinute = 1000000030; // seconds of the wall clock
constexpr int64_t kMinute = 60;
constexpr int32_t kStatisticsLevel = 2;
constexpr const wchar_t* kStream = L"StretchBuffer";

std::vector<uint8_t> Datagram(int sequence) {
    RtpPacket packet;
    packet.Create(kMono48k, kFrames);
    RtpHeader header = packet.GetHeader();
    header.SetSequence(static_cast<uint64_t>(sequence));
    packet.SetHeader(header);
    const Packet& bytes = *packet.GetPacket();
    // The bytes are copied out, since the local packet goes away on return.
    return {bytes.Data(), bytes.Data() + bytes.Size()};
}

// The log's statistics stream on for the life of the object.
class StatisticsStream {
public:
    StatisticsStream() : _level(_log->GetLoggingLevel()) {
        _log->SetLoggingLevel(kStatisticsLevel);
        _log->SetStreamEnabled(kStream, true);
    }
    ~StatisticsStream() {
        // The level returns to what it was, but the stream is switched off whatever its earlier
        // state.
        _log->SetStreamEnabled(kStream, false);
        _log->SetLoggingLevel(_level);
    }

private:
    // Declared before _level, whose initializer already calls through it; swapping the two would
    // use an unset pointer.
    std::shared_ptr<IDebugLog> _log = GetEnvironment()->GetLog();
    int32_t _level;
};

class RtpStretchReceiverStatisticsTest : public testing::Test {
protected:
    StatisticsStream stream;
    test::LogCapture capture;
    // Atomic, so that the receiver can read the clock on another thread while a test advances it.
    std::atomic<int64_t> now = kMidMinute;
    // Must outlive the receiver, which is given a bare pointer to it; members are destroyed in
    // reverse order.
    std::unique_ptr<INetManager> manager{CreateNetManager(L"StatisticsTest", true)};
    std::unique_ptr<RtpStretchReceiver> receiver =
        std::make_unique<RtpStretchReceiver>(L"Stats", manager.get(), [this] { return now.load(); });
    RawSocket server = RawSocket::Udp(Loopback(0));

    void SetUp() override {
        RtpStretchReceiverParams params;
        params.listenA = Loopback(0);
        params.listenB = Loopback(0);
        params.payloadType = kMono48k;
        params.delay = 15;
        params.delayMax = 30;
        ASSERT_TRUE(receiver->Init(params).IsOk());
    }
    void TearDown() override { receiver.reset(); }

    int64_t Level() { return receiver->GetBuffersForTest().at(0)->GetLevel(); }
    static std::wstring RangeLine(int64_t min, int64_t max) {
        return L"FifoElemsMin=" + std::to_wstring(min) + L" FifoElemsMax=" + std::to_wstring(max) + L" ";
    }
    void SendAndWait(int sequence, size_t socket) {
        // Read before sending: if the datagram were handled before the reading, the wait would
        // have nothing left to see. Waiting each time also fixes the order between the two
        // sockets.
        const uint64_t before = receiver->GetHandledCountForTest();
        ASSERT_TRUE(
            server.SendTo(Datagram(sequence), nettest::LocalAddrOf(receiver->GetSocketForTest(socket))));
        ASSERT_TRUE(WaitUntil([&] { return receiver->GetHandledCountForTest() > before; }));
    }
};

TEST_F(RtpStretchReceiverStatisticsTest, MinuteReportsLevelRangeAndPerSocketTiming) {
    SendAndWait(100, 0);
    const int64_t first = Level(); // the first push fills up to the middle of the band
    SendAndWait(101, 1);
    SendAndWait(102, 0);
    capture.Sync();
    EXPECT_EQ(capture.Count(L"FifoElemsMin"), 0u);
    now += kMinute;
    SendAndWait(103, 0);
    EXPECT_EQ(capture.Count(L"STATISTICS: Stats: STAT: " + RangeLine(first, first + 3 * kFrames)), 1u);
    // Socket 0 took 100, 102 and 103, which makes three Dur steps but two Freq steps, one between
    // each pair of neighbours. Socket 1 took only 101.
    EXPECT_EQ(capture.Count(L"STATISTICS: Stats.ch-0.Dur: steps=3 "), 1u);
    EXPECT_EQ(capture.Count(L"STATISTICS: Stats.ch-1.Dur: steps=1 "), 1u);
    EXPECT_EQ(capture.Count(L"STATISTICS: Stats.ch-0.Freq: steps=2 "), 1u);
    EXPECT_EQ(capture.Count(L"STATISTICS: Stats.ch-1.Freq"), 0u); // one datagram: no step yet
}

TEST_F(RtpStretchReceiverStatisticsTest, RangeStartsAgainAfterReport) {
    SendAndWait(100, 0);
    const int64_t first = Level();
    now += kMinute;
    SendAndWait(101, 0);
    now += kMinute;
    SendAndWait(102, 0);
    EXPECT_EQ(capture.Count(RangeLine(first, first + kFrames)), 1u);
    // 102 is the only datagram since the last report, so both ends are first + 96.
    EXPECT_EQ(capture.Count(RangeLine(first + 2 * kFrames, first + 2 * kFrames)), 1u);
}

TEST(RtpStretchReceiverStatistics, OffWithoutTheStream) {
    test::LogCapture capture;
    std::unique_ptr<INetManager> manager{CreateNetManager(L"StatisticsOff", true)};
    RtpStretchReceiver receiver(L"Quiet", manager.get());
    RtpStretchReceiverParams params;
    params.listenA = Loopback(0);
    params.payloadType = kMono48k;
    ASSERT_TRUE(receiver.Init(params).IsOk());
    RawSocket server = RawSocket::Udp(Loopback(0));
    ASSERT_TRUE(server.SendTo(Datagram(1), nettest::LocalAddrOf(receiver.GetSocketForTest(0))));
    // Without this wait the count of zero could pass before the datagram was handled.
    ASSERT_TRUE(WaitUntil([&] { return receiver.GetHandledCountForTest() == 1; }));
    EXPECT_EQ(capture.Count(L"STATISTICS"), 0u);
}

} // namespace
