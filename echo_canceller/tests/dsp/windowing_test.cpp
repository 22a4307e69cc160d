/*
 * Checks a symmetric 16-bit window table, a routine that windows a frame and scales it by a shared
 * power of two, and a routine that adds a windowed, scaled frame to an accumulator. The exponent
 * links the last two: a stored value stands for itself times 2^-exp. A format number (0 for
 * 16-bit, 1 for 32-bit, 2 for float) tells the routines how to read a buffer, so it must match the
 * element type passed.
 */
#include "dsp/windowing.h"

#include "dsp/rate_modes.h"
#include "dsp/sample_io.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using namespace aec;

TEST(HannWindow, MatchesTheKnownValues) {
    const int16_t* w = HannWindow(512);
    ASSERT_NE(w, nullptr);
    const int16_t start[] = {0, 1, 5, 11, 20, 31};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w[i], start[i]) << i;
    EXPECT_EQ(w[255], 32767);
    EXPECT_EQ(w[256], 32767);
    // Each of these lengths must read the same from both ends, so the peak is a pair of equal
    // samples, such as 255 and 256 for length 512.
    for (int n : {512, 1024, 1536, 2048, 3072}) {
        const int16_t* v = HannWindow(n);
        ASSERT_NE(v, nullptr) << n;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(v[i], v[n - 1 - i]) << n << " " << i;
    }
    EXPECT_EQ(HannWindow(4096), nullptr);
}

// 32767 is the closest 16-bit value to 1.0 in 15-bit fractions, so this window changes a sample by
// at most one step and the expected outputs can be worked out by hand.
std::vector<int16_t> Flat(int n) {
    return std::vector<int16_t>(static_cast<size_t>(n), 32767);
}

TEST(WindowFrame, Normalises16BitFrames) {
    const int n = 512;
    const std::vector<int16_t> flat = Flat(n);
    std::vector<int16_t> x(n, 0), out(n);
    x[256] = 1000;
    x[300] = -2000;
    const int exp = WindowFrame(x.data(), 0, flat.data(), n, out.data());
    EXPECT_EQ(exp, 4); // -2000 has 4 free leading bits
    // -32000 * 32767 / 32768 is about -31999.02 and the right shift rounds down to -32000, while
    // 16000 becomes 15999.
    EXPECT_EQ(out[300], (32767 * (-2000 * 16)) >> 15);
    EXPECT_EQ(out[256], (32767 * (1000 * 16)) >> 15);
}

TEST(WindowFrame, FullScaleNegative16BitNeedsNoShift) {
    const int n = 512;
    const std::vector<int16_t> flat = Flat(n);
    std::vector<int16_t> x(n, 32767), out(n);
    // Both extremes already fill 16 bits, so the exponent stays 0.
    x[7] = -32768;
    EXPECT_EQ(WindowFrame(x.data(), 0, flat.data(), n, out.data()), 0);
    EXPECT_EQ(out[7], -32767);
    EXPECT_EQ(out[8], 32766);
}

TEST(WindowFrame, Takes32BitUpperHalf) {
    const int n = 512;
    const std::vector<int16_t> flat = Flat(n);
    std::vector<int32_t> x(n, 0);
    std::vector<int16_t> out(n);
    x[1] = INT32_MIN;
    x[2] = 1 << 20;
    EXPECT_EQ(WindowFrame(x.data(), 1, flat.data(), n, out.data()), 0);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], 15); // 2^20 / 2^16 * 32767 / 32768
    // Without the full-scale sample, 2^20 can move up 10 bits to 2^30. Its upper half is 16384,
    // which the window turns into 16383.
    x[1] = 0;
    EXPECT_EQ(WindowFrame(x.data(), 1, flat.data(), n, out.data()), 10);
    EXPECT_EQ(out[2], 16383);
}

// A negative exp means the frame was scaled down. The scaled peak must stay below 1.0: 1.0 itself
// would need 32768, so it is halved (-1), 2.0 is quartered (-2), and 0.001 is raised by 2^9 to
// 0.512.
struct FloatCase {
    const char* name;
    float peak;
    int exp;
};

void PrintTo(const FloatCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowFloat : public testing::TestWithParam<FloatCase> {};

TEST_P(WindowFloat, NormalisesWithoutOverflow) {
    const FloatCase& c = GetParam();
    const int n = 512;
    const int16_t* w = HannWindow(n);
    std::vector<float> x(n, 0.0f);
    x[256] = c.peak;
    x[255] = -c.peak;
    std::vector<int16_t> out(n);
    const int exp = WindowFrame(x.data(), 2, w, n, out.data());
    EXPECT_EQ(exp, c.exp);
    // Undoes the scaling: for a peak of 2.0 the output is near 16384, and 16384 * 4 / 32768 gives
    // 2.0 again.
    const double value = std::ldexp(static_cast<double>(out[256]), -exp) / 32768.0;
    EXPECT_NEAR(value, c.peak, std::max(1e-3 * c.peak, 1e-7));
    EXPECT_GT(out[256], 8192);
    EXPECT_LT(out[255], -8192);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowFloat,
                         testing::Values(FloatCase{"FullScale", 1.0f, -1},
                                         FloatCase{"ThreeQuarters", 0.75f, 0},
                                         FloatCase{"OneAndAHalf", 1.5f, -1}, FloatCase{"Twice", 2.0f, -2},
                                         FloatCase{"Quiet", 1e-3f, 9}),
                         [](const auto& info) { return info.param.name; });

TEST(WindowFrame, FloatHistoryOfNonFiniteSamplesIsSilent) {
    const int n = 512;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    std::vector<float> history(n, 0.0f);
    PushHistory(history.data(), n, bad, 3, 2);
    // Filled with ones so that the zeros found below must have been written by the call.
    std::vector<int16_t> out(n, 1);
    WindowFrame(history.data(), 2, HannWindow(n), n, out.data());
    for (int16_t v : out)
        ASSERT_EQ(v, 0);
}

TEST(SynthesiseInto, AddsGainTimesWindowInEachFormat) {
    const int n = 512;
    const std::vector<int16_t> flat = Flat(n);
    std::vector<int16_t> frame(n, 16384);
    frame[1] = -16384;
    // Unity gain, exponent 1: the values stand for 8192.
    std::vector<int16_t> acc16(n, 100);
    SynthesiseInto(frame.data(), 1, flat.data(), 32767, n, 0, acc16.data());
    EXPECT_NEAR(acc16[0], 100 + 8192, 1);
    EXPECT_NEAR(acc16[1], 100 - 8192, 1);
    std::vector<int32_t> acc32(n, 0);
    SynthesiseInto(frame.data(), 1, flat.data(), 32767, n, 1, acc32.data());
    // A 32-bit sample carries the 16-bit value in its upper half, hence 65536; the tolerance of
    // 8192 * 8 is one 16-bit step.
    EXPECT_NEAR(acc32[0], 8192 * 65536, 8192 * 8);
    std::vector<float> accf(n, 0.0f);
    SynthesiseInto(frame.data(), 1, flat.data(), 32767, n, 2, accf.data());
    EXPECT_NEAR(accf[0], 0.25f, 1e-4f);
    EXPECT_NEAR(accf[1], -0.25f, 1e-4f);
}

TEST(SynthesiseInto, SaturatesIntegerAccumulators) {
    const int n = 512;
    const std::vector<int16_t> flat = Flat(n);
    std::vector<int16_t> frame(n, 32767);
    // 30000 plus nearly 32767 does not fit in 16 bits, so the sum must stop at the limit instead
    // of wrapping to a negative value.
    std::vector<int16_t> acc16(n, 30000);
    SynthesiseInto(frame.data(), 0, flat.data(), 32767, n, 0, acc16.data());
    EXPECT_EQ(acc16[0], 32767);
    std::vector<int32_t> acc32(n, INT32_MAX - 5);
    SynthesiseInto(frame.data(), 0, flat.data(), 32767, n, 1, acc32.data());
    EXPECT_EQ(acc32[0], INT32_MAX);
}

} // namespace
