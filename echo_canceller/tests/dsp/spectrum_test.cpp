/*
 * Follows a spectrum from windowed frame to magnitudes, level and gains, and checks each step
 * against wide integer or double arithmetic. Spectra are 16-bit pairs with a shared exponent, so a
 * true value is the integer times 2^-exp, and functions that rescale return the new exponent.
 * Magnitudes are 32-bit and levels count hundredths of a decibel. The scalar functions are
 * compared with the arithmetic, then the vector forms with the scalar ones, bit for bit.
 */
#include "dsp/spectrum.h"

#include "../support/vector_forms.h"
#include "dsp/block_fft.h"
#include "dsp/fixed_point.h"
#include "dsp/rate_modes.h"
#include "dsp/windowing.h"
#include "stages/kernel_family.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace aec;
using namespace ectest;

// Zero energy has no logarithm, so silence needs a fixed level of its own.
TEST(SpectrumLevel, SilenceIsMinus12000) {
    std::vector<int32_t> mag(256, 0);
    EXPECT_EQ(SpectrumLevel(mag.data(), 256), kSilentLevel);
}

TEST(SpectrumLevel, OneFullScaleBinIsTheOffset) {
    std::vector<int32_t> mag(256, 0);
    // The energy 2^30 is the reference, so only the offset of 427 remains. A magnitude of 1 lies
    // 30 factors of two in energy below it, or 90.31 dB.
    mag[10] = 32768;
    EXPECT_NEAR(SpectrumLevel(mag.data(), 256), 427, 1);
    mag[10] = 16384; // -6.02 dB
    EXPECT_NEAR(SpectrumLevel(mag.data(), 256), 427 - 602, 1);
    mag[10] = 1;
    EXPECT_NEAR(SpectrumLevel(mag.data(), 256), 427 - 9031, 1);
}

TEST(SpectrumLevel, SaturatesHugeEnergies) {
    std::vector<int32_t> mag(1536, INT32_MAX);
    // 1536 squares of about 2^62 exceed 64 bits, so the sum stops near 2^64: 1000 * log10(2^34) is
    // 10235, and the offset makes it 10662.
    EXPECT_NEAR(SpectrumLevel(mag.data(), 1536),
                std::lround(1000.0 * std::log10(std::ldexp(1.0, 64 - 30))) + 427, 2);
}

// A full-scale tone windowed and transformed at each size gives the same magnitude scale, apart from the
// extra 2/3 of the sizes that are not a power of two.
class MagnitudeScale : public testing::TestWithParam<int> {};

TEST_P(MagnitudeScale, PeakBinIsAQuarterOfFullScale) {
    const int n = GetParam();
    // Rounded up for the sizes that are not a power of two: 1536 gives 11, as 2048 would.
    const int log2n = static_cast<int>(std::ceil(std::log2(n)));
    const bool radix3 = (n & (n - 1)) != 0;
    std::vector<int16_t> x(static_cast<size_t>(n)), framed(static_cast<size_t>(n)),
        spectrum(static_cast<size_t>(n + 2));
    std::vector<float> scratch(static_cast<size_t>(BlockFftScratchBytes(n)) / 4);
    const int bin = n / 6;
    for (int t = 0; t < n; ++t)
        x[t] = static_cast<int16_t>(std::lround(32767.0 * std::cos(2.0 * std::numbers::pi * bin * t / n)));
    // Windowing returns an exponent of its own, which has to go into the transform and on to the
    // magnitudes for the scale to come out right.
    int exp = WindowFrame(x.data(), 0, HannWindow(n), n, framed.data());
    exp = ForwardBlockFft(n, framed.data(), exp, spectrum.data(), scratch.data());
    // Only n / 2 magnitudes are made; the spectrum's last pair has none.
    std::vector<int32_t> mag(static_cast<size_t>(n / 2));
    MagnitudeSpectrum(spectrum.data(), exp, n, log2n, mag.data());
    // |X| = 32767 * (sum of the window) / 2 = 32767 n / 4, divided by 2^ceil(log2 n).
    const double expected = 32767.0 * n / 4.0 * (radix3 ? 2.0 / 3.0 : 1.0) / std::ldexp(1.0, log2n);
    EXPECT_NEAR(mag[bin], expected, expected * 2e-3);
    // A Hann window spreads a tone that lies exactly on a bin to both neighbours at half its
    // height.
    EXPECT_NEAR(mag[bin + 1], expected / 2, expected * 2e-3);
}

INSTANTIATE_TEST_SUITE_P(EverySize, MagnitudeScale, testing::Values(512, 1024, 1536, 2048, 3072));

// Random spectra with full-scale and extreme values, for comparing the fast loops with plain 64-bit
// arithmetic.
std::vector<int16_t> RandomSpectrum(int n, std::mt19937& rng) {
    std::uniform_int_distribution<int> value(INT16_MIN, INT16_MAX);
    std::vector<int16_t> spectrum(static_cast<size_t>(n + 2));
    for (int16_t& v : spectrum)
        v = static_cast<int16_t>(value(rng));
    // Two minima give the largest energy, 2^30 + 2^30 = 2^31, which no longer fits a signed 32-bit
    // value. The pair 0 and 1 gives the smallest above zero.
    spectrum[0] = INT16_MIN;
    spectrum[1] = INT16_MIN;
    spectrum[2] = INT16_MAX;
    spectrum[3] = INT16_MIN;
    spectrum[4] = 0;
    spectrum[5] = 1;
    return spectrum;
}

TEST(MagnitudeSpectrum, MatchesTheIntegerRootAtEveryShift) {
    std::mt19937 rng(7);
    const int n = 512;
    const std::vector<int16_t> spectrum = RandomSpectrum(n, rng);
    std::vector<int32_t> mag(static_cast<size_t>(n / 2));
    // The shift exp + 9 runs from -36, where any nonzero magnitude saturates, to 39, where all
    // become 0.
    for (int exp = -45; exp <= 30; ++exp) {
        MagnitudeSpectrum(spectrum.data(), exp, n, 9, mag.data());
        for (int k = 0; k < n / 2; ++k) {
            const int32_t re = spectrum[2 * k];
            const int32_t im = spectrum[2 * k + 1];
            // Each square fits a signed 32-bit value but their sum may not, so the addition is
            // unsigned.
            const uint32_t sum = static_cast<uint32_t>(re * re) + static_cast<uint32_t>(im * im);
            // The root is cut to an integer before the shift, so the order of the two steps shows
            // in the result.
            ASSERT_EQ(mag[k], Sat32(ShiftRound(Sqrt32(sum), exp + 9))) << "exp " << exp << " bin " << k;
        }
    }
}

TEST(SpectrumLevel, SaturatedAndPlainSumsMeetAtTheBoundary) {
    // Just below and at the peak where the plain sum gives way to the saturating one.
    std::vector<int32_t> mag(1536, (1 << 26) - 1);
    const int32_t below = SpectrumLevel(mag.data(), 1536);
    mag[100] = 1 << 26;
    EXPECT_NEAR(SpectrumLevel(mag.data(), 1536), below, 1);
    // A negative value of the same size must cross the boundary as well, so a test of the signed
    // maximum alone would not do.
    mag[200] = -(1 << 26);
    EXPECT_NEAR(SpectrumLevel(mag.data(), 1536), below, 1);
    const double energy = 1536.0 * std::ldexp(1.0, 52);
    // 1000 * log10(1536 * 2^22) is about 9809, and the offset makes it 10236.
    EXPECT_NEAR(below, 1000.0 * std::log10(energy / std::ldexp(1.0, 30)) + 427, 2);
}

TEST(BinGains, MatchIntegerDivision) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> any(-1000, INT32_MAX);
    std::vector<int32_t> processed(4096), mic(4096);
    // Every third mic value is its own small index, zero included. Every fifth processed value is
    // one below the mic's, so the share lies just under 1: at k = 15 it is 14 of 15, or 30583.
    for (size_t k = 0; k < mic.size(); ++k) {
        mic[k] = k % 3 == 0 ? static_cast<int32_t>(k) : any(rng);
        processed[k] = k % 5 == 0 ? mic[k] - 1 : any(rng);
    }
    mic[1] = INT32_MAX;
    processed[1] = INT32_MAX - 1;
    std::vector<int16_t> gains(mic.size());
    BinGains(processed.data(), mic.data(), static_cast<int>(mic.size()), gains.data());
    for (size_t k = 0; k < mic.size(); ++k) {
        // The inner maximum keeps the upper bound at 0 or above; std::clamp is undefined when its
        // bounds are the wrong way round.
        const int64_t kept = std::clamp<int64_t>(processed[k], 0, std::max(mic[k], 0));
        // The shift by 15 needs 64 bits. Equal values give 32768, which Sat16 lowers to 32767, and
        // a mic value of 0 or less is never divided by.
        const int16_t expected = mic[k] <= 0 ? int16_t{0} : Sat16((kept << 15) / mic[k]);
        ASSERT_EQ(gains[k], expected) << "bin " << k << ": " << processed[k] << " of " << mic[k];
    }
}

TEST(BinGains, KeepTheSmallerShare) {
    // In order: equal, half, more than the mic, nothing, and two bins whose mic value cannot be
    // divided by.
    const int32_t processed[] = {100, 50, 200, 0, 10, 7};
    const int32_t mic[] = {100, 100, 100, 100, 0, -3};
    int16_t gains[6];
    BinGains(processed, mic, 6, gains);
    EXPECT_EQ(gains[0], 32767);
    EXPECT_EQ(gains[1], 16384);
    EXPECT_EQ(gains[2], 32767);
    EXPECT_EQ(gains[3], 0);
    EXPECT_EQ(gains[4], 0);
    EXPECT_EQ(gains[5], 0);
}

TEST(ApplyBinGains, ScalesRenormalisesAndClearsTheEdges) {
    const int n = 8;
    // Four gains cover bins 0 to 3. The imaginary part of bin 0 and the whole of bin 4, here 77,
    // 55 and 66, are to be cleared whatever they held.
    int16_t spectrum[n + 2] = {1000, 77, 1000, -1000, 1000, 1000, 400, 400, 55, 66};
    const int16_t gains[n / 2] = {32767, 16384, 0, 32767};
    const int exp = ApplyBinGains(spectrum, 0, gains, 16384 /* 2.0 */, n);
    // The function may pick any exponent, so values are compared with it taken out.
    auto value = [&](int i) { return std::ldexp(static_cast<double>(spectrum[i]), -exp); };
    EXPECT_NEAR(value(0), 2000.0, 1.0);
    EXPECT_EQ(spectrum[1], 0);
    // Half the bin gain times the common gain of 2 leaves 1000 as it was.
    EXPECT_NEAR(value(2), 1000.0, 1.0);
    EXPECT_NEAR(value(3), -1000.0, 1.0);
    EXPECT_EQ(spectrum[4], 0);
    EXPECT_NEAR(value(6), 800.0, 1.0);
    EXPECT_EQ(spectrum[8], 0);
    EXPECT_EQ(spectrum[9], 0);
    // The largest value, about 2000, can be shifted left by 4 to nearly 32000; one more would
    // overflow.
    EXPECT_GE(spectrum[0], 16384) << "renormalised to 16 bits";
}

class ApplyBinGainsForms : public testing::TestWithParam<VectorForm> {};

// Random spectra and gains over a count of bins that is not a multiple of any vector's bins, with
// companding gains from the smallest to the largest, small gains (no shift back, halves to round) and
// silence.
TEST_P(ApplyBinGainsForms, GiveTheScalarFormsValues) {
    const VectorForm c = GetParam();
    if (!ProcessorRuns(c))
        GTEST_SKIP() << "the processor lacks this form";
    std::mt19937 rng(11);
    const int n = 2 * 1021;
    std::uniform_int_distribution<int> anyGain(0, INT16_MAX);
    std::uniform_int_distribution<int> smallGain(0, 3);
    // 8192 stands for a gain of 1. The others are the largest, the smallest above zero, the most
    // negative and silence.
    for (const int16_t comp : {int16_t{8192}, int16_t{32767}, int16_t{1}, int16_t{-32768}, int16_t{0}}) {
        for (const bool small : {false, true}) {
            const std::vector<int16_t> in = RandomSpectrum(n, rng);
            std::vector<int16_t> gains(static_cast<size_t>(n / 2));
            for (int16_t& g : gains)
                g = static_cast<int16_t>(small ? smallGain(rng) : anyGain(rng));
            // Bin 1 of the random spectrum holds both 16-bit limits, so here the largest gain
            // meets the largest values.
            gains[1] = INT16_MAX;
            // The gains are applied in place, so each form gets its own copy.
            std::vector<int16_t> expected = in, actual = in;
            const int expExpected =
                ApplyBinGains(KernelFamily::Scalar, expected.data(), 3, gains.data(), comp, n);
            const int expActual = ApplyBinGains(c.family, actual.data(), 3, gains.data(), comp, n);
            // Equal integers mean equal spectra only if the exponents agree too.
            EXPECT_EQ(expActual, expExpected) << "comp " << comp << ", small " << small;
            EXPECT_EQ(actual, expected) << "comp " << comp << ", small " << small;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, ApplyBinGainsForms, EveryVectorForm(), VectorFormName);

TEST(DbToGain, GivesMantissaAndExponent) {
    for (int db : {-18, -12, -3, 0, 1, 6, 12, 24}) {
        const DbGain g = DbToGain(db);
        // A mantissa of at least 16384 uses the full 15 bits. For 6 dB, a gain of 1.9953, a
        // mantissa of about 32690 with exponent 1 fits.
        EXPECT_GE(g.mantissa, 16384);
        EXPECT_NEAR(std::ldexp(g.mantissa / 32768.0, g.exponent), std::pow(10.0, db / 20.0),
                    1e-4 * std::pow(10.0, db / 20.0))
            << db;
    }
}

TEST(ApplyGain, MovesTheExponent) {
    int16_t spectrum[10] = {20000, 0, -20000, 100};
    const DbGain g = DbToGain(6);
    const int exp = ApplyGain(spectrum, 3, 8, g);
    // 20000 with exponent 3 stands for 2500, and 6 dB more makes it about 4988. The returned
    // exponent has to be used, not the 3 passed in.
    EXPECT_NEAR(std::ldexp(static_cast<double>(spectrum[0]), -exp), 20000.0 / 8 * std::pow(10.0, 0.3), 2.0);
}

struct SquaresCase {
    const char* name;
    int bins;
    int32_t largest; // magnitudes lie in -largest - 1 .. largest
};

class PlainSquaresForms : public testing::TestWithParam<SquaresCase> {};

// The AVX2 sums and the level against the scalar ones, with the extremes at the start.
TEST_P(PlainSquaresForms, Avx2GivesTheScalarFormsSumsAndLevel) {
    if (!BestHasAvx2())
        GTEST_SKIP() << "the processor lacks AVX2";
    const SquaresCase c = GetParam();
    std::mt19937 rng(67);
    // Negating first and then subtracting 1 reaches INT32_MIN without overflow when largest is
    // INT32_MAX.
    std::uniform_int_distribution<int32_t> value(-c.largest - 1, c.largest);
    for (int round = 0; round < 8; ++round) {
        std::vector<int32_t> m(static_cast<size_t>(c.bins));
        for (int32_t& v : m)
            v = value(rng);
        const int32_t extremes[] = {-c.largest - 1, c.largest, 0, -1, 1, c.largest - 1, -c.largest, 7};
        // Each round starts the extremes one place later, so they pass through different lanes. An
        // array of 5 takes only the first five.
        for (size_t k = 0; k < m.size() && k < std::size(extremes); ++k)
            m[(k + static_cast<size_t>(round)) % m.size()] = extremes[k];
        PlainSquares expected;
        PlainSquaresScalar(m.data(), 0, c.bins, expected);
        PlainSquares sums;
        // The AVX2 function returns how many values it has summed. The scalar one then continues
        // from there into the same sums, which must end up equal to a scalar run over everything.
        const int done = PlainSquaresAvx2(m.data(), c.bins, sums);
        PlainSquaresScalar(m.data(), done, c.bins, sums);
        ASSERT_EQ(sums.energy, expected.energy) << "round " << round;
        ASSERT_EQ(sums.bits, expected.bits) << "round " << round;
        // The level is compared too, as it depends on which way of summing is chosen from these
        // sums.
        ASSERT_EQ(SpectrumLevel(true, m.data(), c.bins), SpectrumLevel(false, m.data(), c.bins))
            << "round " << round;
    }
}

// The largest magnitudes lie on both sides of 2^26, and the counts include one too short to fill a
// vector.
INSTANTIATE_TEST_SUITE_P(Ranges, PlainSquaresForms,
                         testing::Values(SquaresCase{"WholeRange", 1021, INT32_MAX},
                                         SquaresCase{"BelowThePlainSumsPeak", 1536, (1 << 26) - 1},
                                         SquaresCase{"UsualMagnitudes", 1536, 50000},
                                         SquaresCase{"MoreBinsThanThePlainSumTakes", 3000, 1 << 20},
                                         SquaresCase{"FewerThanALane", 5, INT32_MAX}),
                         [](const testing::TestParamInfo<SquaresCase>& info) {
                             return std::string(info.param.name);
                         });

// The AVX2 magnitudes against the scalar ones over whole-range spectra, with both extremes in pairs, at
// every shift either side of its limits.
TEST(MagnitudeSpectrumAvx2, GivesTheScalarFormsMagnitudes) {
    // The flag passed below selects the AVX2 code directly, so the check has to come first.
    if (!BestHasAvx2())
        GTEST_SKIP() << "the processor lacks AVX2";
    constexpr int kN = 3072;
    constexpr int kLog2N = 12;
    std::mt19937 rng(71);
    std::uniform_int_distribution<int32_t> any16(INT16_MIN, INT16_MAX);
    std::vector<int16_t> spectrum(kN + 2);
    for (int16_t& v : spectrum)
        v = static_cast<int16_t>(any16(rng));
    // Eight pairs, among them both limits in equal and mixed signs, and pairs with one part zero.
    const int16_t extremes[] = {INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX, INT16_MIN, INT16_MAX, 0,  0,
                                0,         INT16_MIN, 1,         -1,        INT16_MAX, 0,         -1, -1};
    std::copy(std::begin(extremes), std::end(extremes), spectrum.begin());
    // The total shift runs from -40, far into saturation, to 30, where even the largest root,
    // 46340, is rounded to 0.
    for (int exp = -kLog2N - 40; exp <= 30 - kLog2N; ++exp) {
        std::vector<int32_t> expected(kN / 2), magnitude(kN / 2);
        MagnitudeSpectrum(false, spectrum.data(), exp, kN, kLog2N, expected.data());
        MagnitudeSpectrum(true, spectrum.data(), exp, kN, kLog2N, magnitude.data());
        ASSERT_EQ(magnitude, expected) << "shift " << exp + kLog2N;
    }
}

} // namespace
