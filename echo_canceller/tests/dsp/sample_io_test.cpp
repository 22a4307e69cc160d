/*
 * Checks how samples enter and leave the sliding buffers. SanitiseSample is driven by a table of
 * special and ordinary values, and the history test shows its limits applied again as float frames
 * are pushed. The last test covers the other end, where a finished frame is taken from the front
 * of an accumulator.
 */
#include "dsp/sample_io.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using namespace aec;

// The name becomes part of the test's name, so it has to be unique and free of spaces and
// punctuation.
struct SanitiseCase {
    const char* name;
    float in;
    float out;
};

// GoogleTest finds this by argument lookup and prints the name in place of the struct's raw bytes.
void PrintTo(const SanitiseCase& c, std::ostream* os) {
    *os << c.name;
}

class Sanitise : public testing::TestWithParam<SanitiseCase> {};

TEST_P(Sanitise, KeepsSamplesFiniteAndWithinTwice) {
    EXPECT_EQ(SanitiseSample(GetParam().in), GetParam().out);
}

// Infinities become 0 like NaN, whereas finite values, however large, are limited to 2 with their
// sign kept.
INSTANTIATE_TEST_SUITE_P(
    Table, Sanitise,
    testing::Values(SanitiseCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f},
                    SanitiseCase{"PlusInfinity", std::numeric_limits<float>::infinity(), 0.0f},
                    SanitiseCase{"MinusInfinity", -std::numeric_limits<float>::infinity(), 0.0f},
                    SanitiseCase{"Huge", 1e30f, 2.0f}, SanitiseCase{"HugeNegative", -3.0e38f, -2.0f},
                    SanitiseCase{"JustOver", 2.5f, 2.0f}, SanitiseCase{"Loud", 1.5f, 1.5f},
                    SanitiseCase{"FullScale", -1.0f, -1.0f}, SanitiseCase{"Tiny", 1e-30f, 1e-30f}),
    [](const auto& info) { return info.param.name; });

TEST(PushHistory, MovesLeftAndAppends) {
    std::vector<int16_t> h = {1, 2, 3, 4, 5, 6};
    const int16_t frame[] = {7, 8};
    PushHistory(h.data(), 6, frame, 2, 0);
    EXPECT_EQ(h, (std::vector<int16_t>{3, 4, 5, 6, 7, 8}));
    std::vector<int32_t> h32 = {1, 2, 3, 4};
    const int32_t f32[] = {-9, 10};
    PushHistory(h32.data(), 4, f32, 2, 1);
    EXPECT_EQ(h32, (std::vector<int32_t>{3, 4, -9, 10}));
    std::vector<float> hf = {1, 2, 3};
    const float ff[] = {std::numeric_limits<float>::infinity(), 5.0f};
    // Two values come in, so 1 and 2 drop out and 3 moves to the front. Infinity is stored as 0
    // and 5 as 2.
    PushHistory(hf.data(), 3, ff, 2, 2);
    EXPECT_EQ(hf, (std::vector<float>{3.0f, 0.0f, 2.0f}));
}

TEST(PopOutput, CopiesFrameThenMovesAndZeroes) {
    std::vector<int32_t> acc = {1, 2, 3, 4, 5};
    int32_t out[2];
    // The first two values go out, the other three move to the front, and the freed places are
    // zeroed, ready for further adding.
    PopOutput(acc.data(), 5, 2, 1, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(acc, (std::vector<int32_t>{3, 4, 5, 0, 0}));
}

} // namespace
