/*
 * Checks a growing ring of samples on contents that straddle the end of the storage, where index
 * mistakes would show. The tests take a fresh ring from WrappedRing, act on it and compare the
 * contents in order, usually through Held, which copies without removing.
 */
#include "rtp/sample_ring.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

std::vector<float> Held(const dsp::SampleRing& ring) {
    std::vector<float> out(ring.Fill());
    EXPECT_EQ(ring.Peek(out.data(), 0, out.size()), out.size());
    return out;
}

std::vector<float> Ramp(size_t n, float first) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// A ring of size 8 whose contents 1..6 wrap around the end of the storage.
dsp::SampleRing WrappedRing() {
    dsp::SampleRing ring;
    ring.Reserve(8);
    // Five zeros added and dropped move the start to index 5 of an empty ring, so 1, 2, 3 land at
    // 5 to 7 and 4, 5, 6 at 0 to 2.
    ring.AppendZeros(5);
    ring.Advance(5);
    const std::vector<float> values = Ramp(6, 1.0f);
    ring.Append(values.data(), values.size());
    return ring;
}

TEST(SampleRingTest, AppendWrapsAndPeeksInOrder) {
    dsp::SampleRing ring = WrappedRing();
    EXPECT_EQ(ring.Size(), 8u);
    EXPECT_EQ(Held(ring), Ramp(6, 1.0f));
    float out[4] = {};
    EXPECT_EQ(ring.Peek(out, 4, 4), 2u);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], 6.0f);
    EXPECT_EQ(ring.Peek(out, 6, 4), 0u);
}

TEST(SampleRingTest, ViewGivesTwoSpansAcrossTheEnd) {
    dsp::SampleRing ring = WrappedRing();
    const dsp::SampleRing::Spans spans = ring.View(5);
    EXPECT_EQ(spans.first.size(), 3u);
    EXPECT_EQ(spans.second.size(), 2u);
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(spans[i], static_cast<float>(i + 1));
    }
}

TEST(SampleRingTest, AppendGrowsAFullRingKeepingContents) {
    dsp::SampleRing ring = WrappedRing();
    const std::vector<float> more = Ramp(4, 7.0f);
    // Two places are free and four are needed: the size becomes 6 + 4 = 10, and the wrapped
    // samples must still come out in order.
    ring.Append(more.data(), more.size());
    EXPECT_EQ(ring.Size(), 10u);
    EXPECT_EQ(Held(ring), Ramp(10, 1.0f));
}

TEST(SampleRingTest, EraseCutsToWhatIsHeld) {
    // Here removed is the length really cut: {4, 10} reaches past the sixth sample and removes
    // two.
    struct Case {
        size_t pos, len, removed;
        std::vector<float> left;
    };
    const Case cases[] = {
        {0, 2, 2, {3, 4, 5, 6}},
        {2, 2, 2, {1, 2, 5, 6}},
        {4, 10, 2, {1, 2, 3, 4}},
        {6, 1, 0, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        dsp::SampleRing ring = WrappedRing();
        EXPECT_EQ(ring.Erase(c.pos, c.len), c.removed) << c.pos;
        EXPECT_EQ(Held(ring), c.left) << c.pos;
        EXPECT_EQ(ring.Size(), 8u);
    }
}

TEST(SampleRingTest, DuplicateInsertsACopyAfterTheRange) {
    dsp::SampleRing ring = WrappedRing();
    ASSERT_TRUE(ring.Duplicate(2, 2));
    EXPECT_EQ(Held(ring), (std::vector<float>{1, 2, 3, 4, 3, 4, 5, 6}));
}

TEST(SampleRingTest, DuplicateRefusesRangesNotHeldOrNotFitting) {
    struct Case {
        size_t pos, len;
    };
    // The first starts past the contents, the second runs one beyond them, and the third would
    // need 6 + 3 = 9 places; unlike Append, Duplicate does not grow the ring.
    const Case cases[] = {{6, 1}, {5, 2}, {0, 3}};
    for (const Case& c : cases) {
        dsp::SampleRing ring = WrappedRing();
        EXPECT_FALSE(ring.Duplicate(c.pos, c.len)) << c.pos << "+" << c.len;
        EXPECT_EQ(Held(ring), Ramp(6, 1.0f));
        EXPECT_EQ(ring.Size(), 8u);
    }
}

TEST(SampleRingTest, AdvanceDropsTheFront) {
    dsp::SampleRing ring = WrappedRing();
    // Four dropped samples carry the start across the end of the storage, from index 5 to 1.
    ring.Advance(4);
    EXPECT_EQ(Held(ring), (std::vector<float>{5, 6}));
}

} // namespace
