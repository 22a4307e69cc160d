/*
 * Pushes packets with chosen sequences into a reorder queue and compares what its callback hands
 * out, written as plain ints with -1 for a loss. The table cases cover ordering, gaps, late
 * packets, resets and the wrap at 65535; the tests below them cover releasing held packets and the
 * loss report. Where a clock is passed in, it reads a local variable, so time moves only when the
 * test changes it.
 */
#include "rtp/rtp_reorder_queue.h"

#include "rtp/rtp_packet.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Network::PacketPtr;
using Network::RtpReorderQueue;

// With 100 expected, 101 and 102 are held, 103 and 104 give up on the gap and are output, and 105
// resets.
constexpr uint32_t kSlots = 2;
// With 100 expected, 80 is 20 behind and dropped, while 79 is 21 behind and resets.
constexpr uint32_t kLateWindow = 20;
constexpr int kLost = -1;                  // an empty output
constexpr int64_t kMidMinute = 1000000030; // seconds of the wall clock
constexpr const wchar_t* kResetText = L"Queue: RTP stream sync RESET";

PacketPtr PacketWith(int sequence) {
    Network::RtpPacket packet;
    packet.Create(110, 1);
    Network::RtpHeader header = packet.GetHeader();
    header.SetSequence(static_cast<uint64_t>(sequence));
    packet.SetHeader(header);
    return packet.GetPacket();
}

int SequenceOf(const PacketPtr& packet) {
    if (!packet)
        return kLost;
    Network::RtpHeader header;
    std::copy(packet->Data(), packet->Data() + Network::kRtpHeaderSize, header.bytes.begin());
    return header.GetSequence();
}

// Pushes are 16-bit sequences, but expected and expectedAfter are running counts that can pass
// 65535.
struct Case {
    const char* name;
    uint64_t expected;
    std::vector<int> pushes;
    std::vector<int> outputs;
    uint64_t expectedAfter;
    uint32_t filled;
    uint32_t lost;
    size_t resets;
};

// GoogleTest finds this by its signature and prints the name in place of the raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class RtpReorderQueueTest : public testing::TestWithParam<Case> {};

TEST_P(RtpReorderQueueTest, OutputsInSequenceOrder) {
    const Case& c = GetParam();
    test::LogCapture capture;
    int64_t now = kMidMinute; // mid-minute: no loss report within a case
    RtpReorderQueue queue(L"Queue", [&now] { return now; });
    queue.Setup(kSlots, kLateWindow);
    queue.SetExpectedForTest(c.expected);
    std::vector<int> outputs;
    queue.SetOutputCallback([&outputs](const PacketPtr& packet) { outputs.push_back(SequenceOf(packet)); });
    for (int sequence : c.pushes)
        queue.Push(PacketWith(sequence));
    EXPECT_EQ(outputs, c.outputs);
    EXPECT_EQ(queue.GetExpected(), c.expectedAfter);
    EXPECT_EQ(queue.GetFilled(), c.filled);
    EXPECT_EQ(queue.GetLost(), c.lost);
    EXPECT_EQ(capture.Count(kResetText), c.resets);
}

// In-order output counts on past the wrap: 65535 then 0 leaves 65537. After WrapGap the
// expectation is 2, the received sequence 1 plus one. A reset drops held packets without counting
// them as lost, so {101, 105} outputs 105 alone.
const Case kCases[] = {
    {"InOrder", 100, {100, 101, 102}, {100, 101, 102}, 103, 0, 0, 0},
    {"HeldUntilPredecessor", 100, {101, 102, 100}, {100, 101, 102}, 103, 0, 0, 0},
    {"SecondNetworkCopyReplacesHeld", 100, {101, 101, 100}, {100, 101}, 102, 0, 0, 0},
    {"HeldCopyCountsOnce", 100, {101, 101}, {}, 100, 1, 0, 0},
    {"DuplicateOfLastIgnored", 100, {100, 100}, {100}, 101, 0, 0, 0},
    {"GapOfThree", 100, {103}, {kLost, kLost, kLost, 103}, 104, 0, 3, 0},
    {"GapWithHeldPacket", 100, {101, 104}, {kLost, 101, kLost, kLost, 104}, 105, 0, 3, 0},
    {"DrainStopsAtHole", 100, {102, 100}, {100}, 101, 1, 0, 0},
    {"TooFarAheadResets", 100, {101, 105}, {105}, 106, 0, 0, 1},
    {"LatePacketDropped", 100, {90}, {}, 100, 0, 0, 0},
    {"TooOldResets", 100, {79}, {79}, 80, 0, 0, 1},
    {"EdgeOfLateWindowDropped", 100, {80}, {}, 100, 0, 0, 0},
    {"WrapHeldThenDrained", 65535, {0, 65535}, {65535, 0}, 65537, 0, 0, 0},
    {"WrapOfLaterCount", 3 * 65536 + 65535, {0, 65535, 1}, {65535, 0, 1}, 3 * 65536 + 65538, 0, 0, 0},
    {"WrapGap", 65534, {1}, {kLost, kLost, kLost, 1}, 2, 0, 3, 0},
    {"FirstPacketZero", 0, {0}, {0}, 1, 0, 0, 0},
    {"FirstPacketFarResets", 0, {5000, 5001}, {5000, 5001}, 5002, 0, 0, 1},
    {"FirstPacket65535Ignored", 0, {65535}, {}, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RtpReorderQueueTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(RtpReorderQueue, ReleasedSlotsOutputNothingAndKeepExpected) {
    RtpReorderQueue queue(L"Queue");
    queue.Setup(kSlots, kLateWindow);
    queue.SetExpectedForTest(100);
    std::vector<int> outputs;
    queue.SetOutputCallback([&outputs](const PacketPtr& packet) { outputs.push_back(SequenceOf(packet)); });
    queue.Push(PacketWith(101));
    // Packet 101 is discarded here; had it stayed, pushing 100 would have output both and left
    // 102.
    queue.ReleaseSlots();
    EXPECT_EQ(queue.GetFilled(), 0u);
    queue.Push(PacketWith(100));
    EXPECT_EQ(outputs, (std::vector<int>{100}));
    EXPECT_EQ(queue.GetExpected(), 101u);
}

TEST(RtpReorderQueue, LossReportedOncePerMinuteWithLosses) {
    test::LogCapture capture;
    int64_t now = kMidMinute;
    RtpReorderQueue queue(L"Queue", [&now] { return now; });
    queue.Setup(kSlots, kLateWindow);
    queue.SetExpectedForTest(100);
    queue.Push(PacketWith(103)); // three lost; the first look only starts the timer
    queue.Push(PacketWith(104));
    EXPECT_EQ(capture.Count(L"Queue: RTP stream zero packets count"), 0u);
    now += 60;
    // The total of 3 has waited since the first push; reporting it sets the count back to zero, so
    // there is no second line.
    queue.Push(PacketWith(105));
    queue.Push(PacketWith(106));
    EXPECT_EQ(capture.Count(L"Queue: RTP stream zero packets count: 3"), 1u);
    EXPECT_EQ(queue.GetLost(), 0u);
    now += 60;
    queue.Push(PacketWith(107)); // a minute without losses writes nothing
    // The prefix without a number also matches the earlier line, so 1 means no new one.
    EXPECT_EQ(capture.Count(L"Queue: RTP stream zero packets count"), 1u);
}

} // namespace
