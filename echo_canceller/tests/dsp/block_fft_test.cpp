/*
 * Tests the 16-bit block transforms, whose true values are the stored integers times 2^-exp.
 * ForwardBlockFft takes the frame's exponent and returns the spectrum's, and InverseBlockFft takes
 * that one and returns the new frame's, so the exponent has to travel with the data from call to
 * call. Buffers sizes the arrays for one transform length, and the parameterised tests share it
 * over five lengths.
 */
#include "dsp/block_fft.h"

#include "dsp/rate_modes.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using namespace aec;

struct Buffers {
    // The spectrum takes n + 2 values, a real and an imaginary part for bins 0 to n / 2. The
    // scratch size is given in bytes, hence the division.
    explicit Buffers(int n)
        : frame(static_cast<size_t>(n)), spectrum(static_cast<size_t>(n + 2)),
          scratch(static_cast<size_t>(BlockFftScratchBytes(n)) / sizeof(float)) {}
    std::vector<int16_t> frame;
    std::vector<int16_t> spectrum;
    std::vector<float> scratch;
};

class BlockFft : public testing::TestWithParam<int> {};

// A tone of amplitude a in bin k has |X_k| = a n / 2; sizes that are not a power of two carry 2/3 more.
TEST_P(BlockFft, KeepsTheOutputScaling) {
    const int n = GetParam();
    const bool radix3 = (n & (n - 1)) != 0;
    Buffers b(n);
    // n / 8 is whole at each tested size, so the tone makes whole periods and its neighbouring
    // bins stay almost empty.
    const int bin = n / 8;
    for (int t = 0; t < n; ++t)
        b.frame[t] =
            static_cast<int16_t>(std::lround(1000.0 * std::cos(2.0 * std::numbers::pi * bin * t / n)));
    const int inExp = 3; // the frame stands for values 8 times smaller
    const int exp = ForwardBlockFft(n, b.frame.data(), inExp, b.spectrum.data(), b.scratch.data());
    const double peak = std::ldexp(static_cast<double>(b.spectrum[2 * bin]), -exp);
    // At 512 this is 125 * 256 = 32000; at 1536 it is 125 * 768 * 2 / 3 = 64000.
    const double expected = 1000.0 / 8.0 * n / 2.0 * (radix3 ? 2.0 / 3.0 : 1.0);
    EXPECT_NEAR(peak / expected, 1.0, 1e-3);
    EXPECT_GE(std::abs(b.spectrum[2 * bin]), 16384) << "the largest value is normalised to 16 bits";
    EXPECT_LT(std::abs(b.spectrum[2 * bin + 2]) + std::abs(b.spectrum[2 * bin - 2]), 8);
}

// The engine transforms windowed frames; a 16-bit spectrum keeps them to about -60 dB.
TEST_P(BlockFft, InverseRestoresAWindowedFrame) {
    const int n = GetParam();
    Buffers b(n);
    const int16_t* window = HannWindow(n);
    const double amplitude = 20000.0;
    for (int t = 0; t < n; ++t)
        b.frame[t] = static_cast<int16_t>(
            std::lround(amplitude * window[t] / 32768.0 * std::sin(0.05 * t) * std::cos(0.0031 * t * t / n)));
    const std::vector<int16_t> original = b.frame;
    int exp = ForwardBlockFft(n, b.frame.data(), 2, b.spectrum.data(), b.scratch.data());
    exp = InverseBlockFft(n, b.spectrum.data(), exp, b.frame.data(), b.scratch.data());
    double worst = 0;
    double sum = 0;
    for (int t = 0; t < n; ++t) {
        // 2^-exp gives the true value, and 2^2 brings it back to the exponent the original was
        // passed with.
        const double d = std::ldexp(static_cast<double>(b.frame[t]), 2 - exp) - original[t];
        worst = std::max(worst, std::fabs(d));
        sum += d * d;
    }
    EXPECT_LT(std::sqrt(sum / n), amplitude * 1e-3);
    EXPECT_LT(worst, amplitude * 4e-3);
}

TEST_P(BlockFft, ZerosStayZeros) {
    const int n = GetParam();
    Buffers b(n);
    const int exp = ForwardBlockFft(n, b.frame.data(), 5, b.spectrum.data(), b.scratch.data());
    // Without a peak to normalise by, the exponent comes back as it went in.
    EXPECT_EQ(exp, 5);
    for (int16_t v : b.spectrum)
        ASSERT_EQ(v, 0);
}

INSTANTIATE_TEST_SUITE_P(EverySize, BlockFft, testing::Values(512, 1024, 1536, 2048, 3072));

// A shift of 14 would turn 3 into 49152, past 16 bits, so 13 is the largest that fits.
TEST(NormaliseTo16, PutsThePeakAtFullScale) {
    const float values[] = {0.25f, -3.0f, 1.0f};
    int16_t out[3];
    const int shift = NormaliseTo16(values, 3, out);
    EXPECT_EQ(shift, 13); // 3 * 2^13 = 24576
    EXPECT_EQ(out[0], 2048);
    EXPECT_EQ(out[1], -24576);
    EXPECT_EQ(out[2], 8192);
}

} // namespace
