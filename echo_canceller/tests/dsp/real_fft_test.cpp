/*
 * Checks the in-place real transforms against slow direct sums in double precision, against each
 * other, and across the vector forms. The data array holds n samples on one side of a transform
 * and n / 2 + 1 complex bins as real and imaginary pairs on the other, so it needs n + 2 floats.
 * The forward transform is unscaled and the inverse divides by n, so the pair restores its input.
 * The form tests then use the scalar family as reference at the same five sizes.
 */
#include "dsp/real_fft.h"

#include "platform/cpu_features.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace aec;

// Sums the definition directly, which takes time in proportion to n squared. Bins above n / 2 are
// left out, since for real input they are the conjugates of the lower ones.
std::vector<std::complex<double>> DirectDft(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        // Taking k * t modulo n keeps the angle within one turn, so large products lose no
        // precision in it.
        for (size_t t = 0; t < n; ++t)
            sum += static_cast<double>(x[t]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * double((k * t) % n) / double(n));
        out[k] = sum;
    }
    return out;
}

class RealFft : public testing::TestWithParam<int> {};

TEST_P(RealFft, ForwardMatchesDirectDft) {
    const int n = GetParam();
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = dist(rng);
    std::vector<float> data(static_cast<size_t>(n + 2)), work(static_cast<size_t>(FftWorkFloats(n)));
    // The transform overwrites its input, so x is kept for the reference.
    std::copy(x.begin(), x.end(), data.begin());
    RealFftForward(n, data.data(), work.data());
    const auto expected = DirectDft(x);
    const double tolerance = 1e-4; // float rounding; the magnitudes are about sqrt(n)
    for (int k = 0; k <= n / 2; ++k) {
        ASSERT_NEAR(data[2 * k], expected[k].real(), tolerance) << "bin " << k;
        ASSERT_NEAR(data[2 * k + 1], expected[k].imag(), tolerance) << "bin " << k;
    }
}

TEST_P(RealFft, InverseMatchesDirectInverse) {
    const int n = GetParam();
    std::mt19937 rng(static_cast<unsigned>(n) + 1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<std::complex<double>> spectrum(static_cast<size_t>(n / 2 + 1));
    for (auto& c : spectrum)
        c = {dist(rng), dist(rng)};
    // The first and the last bin of a real signal's spectrum are real; with imaginary parts there
    // the sum below would not describe the same signal.
    spectrum.front().imag(0);
    spectrum.back().imag(0);
    std::vector<float> data(static_cast<size_t>(n + 2)), work(static_cast<size_t>(FftWorkFloats(n)));
    for (int k = 0; k <= n / 2; ++k) {
        data[2 * k] = static_cast<float>(spectrum[k].real());
        data[2 * k + 1] = static_cast<float>(spectrum[k].imag());
    }
    RealFftInverse(n, data.data(), work.data());
    // Every seventh sample limits the cost of the direct sum. As 7 is odd, even and odd t both
    // come up, and with them both signs of the last bin.
    for (int t = 0; t < n; t += 7) {
        // x[t] = (1/N) sum over all N bins, the upper half being the conjugates of the lower.
        double sum = spectrum[0].real() + spectrum[n / 2].real() * ((t % 2) ? -1.0 : 1.0);
        // Each inner bin stands for itself and its conjugate, whose imaginary parts cancel, hence
        // twice the real part.
        for (int k = 1; k < n / 2; ++k)
            sum += 2.0 *
                   std::real(spectrum[k] * std::polar(1.0, 2.0 * std::numbers::pi * double((k * t) % n) / n));
        ASSERT_NEAR(data[t], sum / n, 1e-6) << "sample " << t;
    }
}

TEST_P(RealFft, InverseUndoesForward) {
    const int n = GetParam();
    std::vector<float> data(static_cast<size_t>(n + 2)), work(static_cast<size_t>(n)),
        x(static_cast<size_t>(n));
    // No scale is applied before the comparison below, so a missing or doubled division by n would
    // show.
    for (int t = 0; t < n; ++t)
        x[t] = data[t] = std::sin(0.37f * t) + 0.25f * std::cos(1.9f * t);
    RealFftForward(n, data.data(), work.data());
    RealFftInverse(n, data.data(), work.data());
    for (int t = 0; t < n; ++t)
        ASSERT_NEAR(data[t], x[t], 1e-5) << t;
}

INSTANTIATE_TEST_SUITE_P(EverySize, RealFft, testing::Values(512, 1024, 1536, 2048, 3072));

struct FormCase {
    KernelFamily family;
    uint32_t features; // what the processor must have
    int n;
};

class RealFftForms : public testing::TestWithParam<FormCase> {};

// Both directions of a vector form against the scalar form on the same random input.
TEST_P(RealFftForms, AgreeWithScalarForm) {
    const FormCase c = GetParam();
    // All the bits must be present, not just one: the AVX cases ask for SSE2 as well.
    if ((aec_GetCpuFeatures() & c.features) != c.features)
        GTEST_SKIP() << "the processor lacks this form";
    std::mt19937 rng(static_cast<unsigned>(c.n) + 7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> input(static_cast<size_t>(c.n + 2));
    for (float& v : input)
        v = dist(rng);
    // Both copies start from the same input. The work array can be shared because the calls follow
    // one another.
    std::vector<float> scalar = input, vector = input, work(static_cast<size_t>(FftWorkFloats(c.n)));
    RealFftForward(KernelFamily::Scalar, c.n, scalar.data(), work.data());
    RealFftForward(c.family, c.n, vector.data(), work.data());
    // The tolerance grows with the values: about 4.5e-4 at 512 and 1.1e-3 at 3072.
    const double forwardTolerance = 2e-5 * std::sqrt(static_cast<double>(c.n)); // magnitudes near sqrt(n)
    for (int i = 0; i < c.n + 2; ++i)
        ASSERT_NEAR(vector[static_cast<size_t>(i)], scalar[static_cast<size_t>(i)], forwardTolerance) << i;

    // The forward calls have overwritten both arrays. The input now serves as a spectrum, and its
    // first and last bins have random imaginary parts, so the forms must also agree on how they
    // treat those.
    scalar = input;
    vector = input;
    RealFftInverse(KernelFamily::Scalar, c.n, scalar.data(), work.data());
    RealFftInverse(c.family, c.n, vector.data(), work.data());
    // The inverse yields n samples; the last two floats of the array are not compared.
    for (int i = 0; i < c.n; ++i)
        ASSERT_NEAR(vector[static_cast<size_t>(i)], scalar[static_cast<size_t>(i)], 1e-6) << i;
}

std::vector<FormCase> EveryFormAndSize() {
    std::vector<FormCase> cases;
    for (int n : {512, 1024, 1536, 2048, 3072}) {
        cases.push_back({KernelFamily::Sse2, aec_kCpuSse2, n});
        cases.push_back({KernelFamily::Avx, aec_kCpuSse2 | aec_kCpuAvx, n});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryForm, RealFftForms, testing::ValuesIn(EveryFormAndSize()),
                         [](const testing::TestParamInfo<FormCase>& info) {
                             // Gives names such as Avx1536. GoogleTest wants them unique and made
                             // of letters, digits and underscores.
                             return std::string(info.param.family == KernelFamily::Avx ? "Avx" : "Sse2") +
                                    std::to_string(info.param.n);
                         });

// A power of two or three times one is not enough: 4096 and 768 have those shapes and are still
// refused.
TEST(RealFft, KnowsOnlyItsSizes) {
    EXPECT_TRUE(IsFftSize(1536));
    EXPECT_FALSE(IsFftSize(4096));
    EXPECT_FALSE(IsFftSize(768));
}

} // namespace
