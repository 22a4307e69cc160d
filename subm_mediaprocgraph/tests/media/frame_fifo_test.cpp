/*
 * Exercises a queue of fixed-size sample frames and the function that turns a queue length in
 * milliseconds into a depth. A write to a full queue and a read from an empty one both return
 * false, and the empty read leaves the caller's buffer alone, so the tests look at the result of
 * each call. Most tests fill, drain and lap a small queue on one thread; the last queue test puts
 * one writer and one reader on separate threads. Where log lines are counted, the capture is
 * created before the code that may log.
 */
#include "media/frame_fifo.h"

#include "support/log_capture.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

namespace {

using Media::FrameFifo;

constexpr size_t kFrame = 4;

std::vector<float> Frame(float value) {
    return std::vector<float>(kFrame, value);
}

// The buffer starts at -1, a value no test writes. A read that delivers nothing is thereby told
// apart from a frame of zeros.
std::vector<float> ReadFrame(FrameFifo& fifo, bool& ok) {
    std::vector<float> out(kFrame, -1.0f);
    ok = fifo.Read(out.data(), out.size());
    return out;
}

TEST(FrameFifo, DepthThreeHoldsThreeFramesInWriteOrder) {
    FrameFifo fifo(kFrame, 3);
    for (float v : {1.0f, 2.0f, 3.0f})
        EXPECT_TRUE(fifo.Write(Frame(v).data(), kFrame));
    // All three places are usable, and the refused frame 4 leaves no trace: after one read makes
    // room for 5, the remaining order is 2, 3, 5.
    EXPECT_FALSE(fifo.Write(Frame(4.0f).data(), kFrame));
    bool ok = false;
    EXPECT_EQ(ReadFrame(fifo, ok), Frame(1.0f));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fifo.Write(Frame(5.0f).data(), kFrame));
    for (float v : {2.0f, 3.0f, 5.0f}) {
        EXPECT_EQ(ReadFrame(fifo, ok), Frame(v));
        EXPECT_TRUE(ok);
    }
    ReadFrame(fifo, ok);
    EXPECT_FALSE(ok);
}

TEST(FrameFifo, NewQueueIsEmpty) {
    FrameFifo fifo(kFrame, 2);
    // Starts as true, so the false checked below must have come from the read.
    bool ok = true;
    EXPECT_EQ(ReadFrame(fifo, ok), Frame(-1.0f));
    EXPECT_FALSE(ok);
}

TEST(FrameFifo, ShortFrameIsPaddedWithZeros) {
    FrameFifo fifo(kFrame, 2);
    const float two[] = {7.0f, 8.0f};
    // Only two of the four samples are given. The rest must read back as zeros.
    ASSERT_TRUE(fifo.Write(two, 2));
    bool ok = false;
    EXPECT_EQ(ReadFrame(fifo, ok), (std::vector<float>{7.0f, 8.0f, 0.0f, 0.0f}));
}

TEST(FrameFifo, WriterLappingAReaderAtTheEndOfTheTableFindsItFull) {
    FrameFifo fifo(kFrame, 3);
    bool ok = false;
    for (float v : {1.0f, 2.0f, 3.0f})
        ASSERT_TRUE(fifo.Write(Frame(v).data(), kFrame));
    // Three writes and three reads take both ends once round the queue and leave it empty. Three
    // more writes bring the writer level with the reader again, which now has to count as full.
    for (int i = 0; i < 3; ++i)
        ReadFrame(fifo, ok);
    for (float v : {4.0f, 5.0f, 6.0f})
        EXPECT_TRUE(fifo.Write(Frame(v).data(), kFrame));
    EXPECT_FALSE(fifo.Write(Frame(7.0f).data(), kFrame));
    for (float v : {4.0f, 5.0f, 6.0f}) {
        EXPECT_EQ(ReadFrame(fifo, ok), Frame(v));
        EXPECT_TRUE(ok);
    }
    ReadFrame(fifo, ok);
    EXPECT_FALSE(ok);
}

TEST(FrameFifo, KeepsOrderOverManyLaps) {
    constexpr size_t kDepth = 3;
    FrameFifo fifo(kFrame, kDepth);
    float next = 0.0f, expected = 0.0f;
    for (int round = 0; round < 20; ++round) {
        size_t written = 0;
        // The bound lets one write too many through, so a queue that fails to fill up is caught by
        // the assertion below instead of looping for ever.
        while (written <= kDepth && fifo.Write(Frame(next).data(), kFrame)) {
            next += 1.0f;
            ++written;
        }
        ASSERT_LE(written, kDepth);
        bool ok = false;
        // Reads one, two or three frames in turn, so refilling starts from different positions:
        // the first round writes 3 and reads 1, the second writes 1 and reads 2.
        for (int i = 0; i < round % 3 + 1; ++i) {
            EXPECT_EQ(ReadFrame(fifo, ok), Frame(expected));
            EXPECT_TRUE(ok);
            expected += 1.0f;
        }
    }
}

TEST(FrameFifo, DepthZeroIsAlwaysFullAndEmptyAndLoggedOnce) {
    test::LogCapture log;
    FrameFifo fifo(kFrame, 0);
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(fifo.Write(Frame(1.0f).data(), kFrame));
        EXPECT_EQ(ReadFrame(fifo, ok), Frame(-1.0f));
        EXPECT_FALSE(ok);
    }
    // Three refused writes and three refused reads together leave a single line.
    EXPECT_EQ(log.Count(L"FrameFifo: depth 0"), 1u);
}

TEST(FrameFifo, WriterAndReaderThreadsKeepOrder) {
    constexpr int kFrames = 2000;
    // Far fewer places than the 2000 frames sent, so the writer can run into a full queue while
    // the reader catches up.
    FrameFifo fifo(kFrame, 8);
    std::thread writer([&] {
        for (int i = 0; i < kFrames;) {
            // The counter moves on only after an accepted write. A refused frame is offered again,
            // so the reader can expect every number in order.
            if (fifo.Write(Frame(static_cast<float>(i)).data(), kFrame))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    int expected = 0;
    while (expected < kFrames) {
        bool ok = false;
        const std::vector<float> frame = ReadFrame(fifo, ok);
        // An empty queue just means that the reader is ahead, so it tries again without counting a
        // frame.
        if (!ok) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(frame, Frame(static_cast<float>(expected)));
        ++expected;
    }
    writer.join();
}

struct DepthCase {
    const char* name;
    uint32_t lengthMs;
    uint32_t depth;
    const wchar_t* logged; // nullptr: nothing is logged
};

void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameQueueDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(FrameQueueDepthTest, CutsAndLogs) {
    test::LogCapture log;
    // The length is part of the name, so each case looks for log lines under a name of its own.
    const std::wstring name = L"QueueUnderTest" + std::to_wstring(GetParam().lengthMs);
    EXPECT_EQ(Media::FrameQueueDepth(GetParam().lengthMs, name), GetParam().depth);
    if (GetParam().logged)
        EXPECT_EQ(log.Count(name + L": queue length " + GetParam().logged), 1u);
    else
        EXPECT_EQ(log.Count(name), 0u);
}

// Lengths of 1 to 19 ms are kept but logged, zero passes silently, and anything above 9999 ms is
// cut to 9999 and logged. The cases sit on both sides of each of these limits.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FrameQueueDepthTest,
    testing::Values(DepthCase{"zero", 0, 0, nullptr},
                    DepthCase{"one", 1, 1, L"1 ms is shorter than a 20 ms period"},
                    DepthCase{"nineteen", 19, 19, L"19 ms is shorter than a 20 ms period"},
                    DepthCase{"one_period", 20, 20, nullptr}, DepthCase{"typical", 100, 100, nullptr},
                    DepthCase{"longest", 9999, 9999, nullptr},
                    DepthCase{"above_longest", 10000, 9999, L"10000 ms cut to 9999 ms"},
                    DepthCase{"huge", std::numeric_limits<uint32_t>::max(), 9999,
                              L"4294967295 ms cut to 9999 ms"}),
    [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

} // namespace
