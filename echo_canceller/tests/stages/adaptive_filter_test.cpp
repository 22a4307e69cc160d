/*
 * Checks the adaptive filter kernels, first against each other and then for behaviour. For each
 * frame the state's ring is advanced, which yields a view of the planes, and a kernel then updates
 * the planes and writes a gain and an active flag per bin. The comparison tests run the scalar
 * kernel and a vector kernel on twin states with the same input. The last two tests run whichever
 * kernel suits the processor and look at the coefficients it leaves behind.
 */
#include "stages/adaptive_filter.h"

#include "platform/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using namespace aec;

constexpr int kBins = 64;
constexpr int kStride = FilterPlaneStride(kBins);

// Filter state in 32-byte aligned planes, with its own view.
struct FilterState {
    FilterShape shape;
    std::vector<float> storage;
    // Points into storage, so a FilterState must not be copied: the copy would still refer to the
    // planes of its source.
    float* planes;
    // Advance moves this position, so two states stay comparable only if both are advanced equally
    // often.
    FilterRing ring{0, 0};

    explicit FilterState(int partitions, int capPartitions = kMaxFilterPartitions)
        : shape{kBins, capPartitions, kBins, partitions, 4096 + 512 * partitions},
          storage(static_cast<size_t>(FilterStateFloats(kBins, capPartitions) + 8), 0.0f) {
        // Skips to the next multiple of 32 bytes. An address 16 past one skips 16 bytes, or 4
        // floats; an aligned one skips none, thanks to the outer remainder. The skip stays under
        // 32 bytes, which the 8 spare floats cover.
        auto address = reinterpret_cast<uintptr_t>(storage.data());
        planes = storage.data() + ((32 - address % 32) % 32) / sizeof(float);
    }
    // Copies the planes for the full capacity, not just the partitions in use, so a comparison
    // also notices writes beyond them.
    std::vector<float> Copy() const {
        return std::vector<float>(planes, planes + FilterStateFloats(shape.capBins, shape.capPartitions));
    }
    // Call once per frame, before the kernel, and use the returned view for that frame.
    FilterView Advance() { return AdvanceFilter(planes, shape, ring); }
};

struct Frame {
    alignas(32) int32_t ref[kBins];
    alignas(32) int32_t mic[kBins];
    alignas(32) int16_t gains[kBins];
    alignas(32) uint8_t active[kBins];
};

void Randomise(FilterState& s, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int floats = FilterStateFloats(s.shape.capBins, s.shape.capPartitions);
    for (int i = 0; i < floats; ++i)
        s.planes[i] = 3000.0f * u(rng);
    // Coefficients lie in 0 .. 1.
    float* coeff = s.planes + static_cast<size_t>(s.shape.capPartitions + 18) * kStride;
    // Must follow the loop above, which fills every plane, coefficients included, with values up
    // to 3000.
    for (int i = 0; i < s.shape.capPartitions * kStride; ++i)
        coeff[i] = u(rng);
}

struct KernelCase {
    const char* name;
    FilterKernel kernel;
    // Feature bits that must all be present before the kernel may run; without them its
    // instructions could stop the process.
    uint32_t needs;
};

void PrintTo(const KernelCase& c, std::ostream* os) {
    *os << c.name;
}

class KernelForms : public testing::TestWithParam<KernelCase> {};

// One frame of random input, the same for both states: the scalar form runs on a, the form under test on b.
void StepBoth(FilterState& a, FilterState& b, FilterKernel kernel, std::mt19937& rng, bool silentRef,
              Frame& fa, Frame& fb) {
    std::uniform_int_distribution<int32_t> mag(0, 60000);
    for (int k = 0; k < kBins; ++k) {
        // One draw feeds both frames, so the states can differ only through their kernels.
        fa.ref[k] = fb.ref[k] = silentRef ? 0 : mag(rng);
        fa.mic[k] = fb.mic[k] = mag(rng);
    }
    FilterKernelScalar(a.Advance(), fa.ref, fa.mic, kBins, fa.active, fa.gains);
    kernel(b.Advance(), fb.ref, fb.mic, kBins, fb.active, fb.gains);
}

// The vector forms give the scalar form's values within float rounding, frame after frame.
TEST_P(KernelForms, AgreeWithTheScalarFormOnRandomInput) {
    const KernelCase& c = GetParam();
    if ((aec_GetCpuFeatures() & c.needs) != c.needs)
        GTEST_SKIP() << "processor lacks " << c.name;
    std::mt19937 rng(11);
    for (int partitions : {1, 7, 13, 26}) {
        FilterState a(partitions), b(partitions);
        Randomise(a, rng);
        // Both rings are still at their start, so equal planes make the two states identical.
        std::copy_n(a.planes, FilterStateFloats(kBins, kMaxFilterPartitions), b.planes);
        for (int f = 0; f < 12; ++f) {
            Frame fa{}, fb{};
            // Frames 4 and 9 have a silent reference.
            StepBoth(a, b, c.kernel, rng, f % 5 == 4, fa, fb);
            for (int k = 0; k < kBins; ++k) {
                ASSERT_EQ(fa.active[k], fb.active[k]) << "bin " << k << " frame " << f;
                // Gains are whole numbers, so a tiny float difference can tip one to the next
                // value; the active flags have no such leeway.
                ASSERT_NEAR(fa.gains[k], fb.gains[k], 1) << "bin " << k << " frame " << f;
            }
        }
        const std::vector<float> sa = a.Copy(), sb = b.Copy();
        for (size_t i = 0; i < sa.size(); ++i)
            ASSERT_NEAR(sa[i], sb[i], 1e-5f * std::max(1.0f, std::fabs(sa[i]))) << "float " << i;
    }
}

// Bit for bit, frame after frame, with whole blocks of bins inactive beside blocks where some bins adapt:
// the smoothed reference of every other run of eight bins stands far above any transient of its history.
TEST_P(KernelForms, GiveTheScalarFormsBitsWithInactiveBlocks) {
    const KernelCase& c = GetParam();
    if ((aec_GetCpuFeatures() & c.needs) != c.needs)
        GTEST_SKIP() << "processor lacks " << c.name;
    constexpr int kRunBins = 8;
    std::mt19937 rng(13);
    for (int partitions : {1, 13, 26}) {
        FilterState a(partitions), b(partitions);
        Randomise(a, rng);
        // This advance serves only to find the smoothed reference. The ring is reset below so that
        // a starts level with b, and the planes are copied after the fill so that b gets the
        // raised bins too.
        FilterView first = a.Advance();
        for (int k = 0; k < kBins; k += 2 * kRunBins)
            std::fill_n(first.smoothedRef + k, kRunBins, 1.0e6f);
        a.ring = {0, 0};
        std::copy_n(a.planes, FilterStateFloats(kBins, kMaxFilterPartitions), b.planes);
        int inactiveBins = 0;
        for (int f = 0; f < 12; ++f) {
            Frame fa{}, fb{};
            StepBoth(a, b, c.kernel, rng, f % 4 == 3, fa, fb);
            for (int k = 0; k < kBins; ++k) {
                ASSERT_EQ(fa.active[k], fb.active[k]) << "bin " << k << " frame " << f;
                ASSERT_EQ(fa.gains[k], fb.gains[k]) << "bin " << k << " frame " << f;
                inactiveBins += fa.active[k] == 0 ? 1 : 0;
            }
            // Comparing bytes is stricter than comparing floats: it tells 0.0 from -0.0. The copy
            // is made only for its size.
            ASSERT_EQ(std::memcmp(a.planes, b.planes, a.Copy().size() * sizeof(float)), 0) << "frame " << f;
        }
        // The 32 raised bins over 12 frames account for 384, so the count must go beyond them, yet
        // stay below the full 768 so that the adapting path is exercised as well.
        EXPECT_GT(inactiveBins, 12 * kBins / 2) << "the inactive blocks";
        EXPECT_LT(inactiveBins, 12 * kBins) << "some bins adapt";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, KernelForms,
                         testing::Values(KernelCase{"SSE2", FilterKernelSse2, aec_kCpuSse2},
                                         KernelCase{"AVX", FilterKernelAvx, aec_kCpuAvx | aec_kCpuSse2}),
                         [](const auto& info) { return std::string(info.param.name); });

FilterKernel ProcessorKernel() {
    return GetFilterKernel(ChooseKernelFamily(aec_GetCpuFeatures()));
}

TEST(AdaptiveFilter, SilentReferenceKeepsCoefficientsAndGivesTheLargest) {
    std::mt19937 rng(5);
    FilterState s(13);
    Randomise(s, rng);
    // An all-zero reference history: the reference planes are the first capacity + 8 planes.
    std::fill_n(s.planes, static_cast<size_t>(kMaxFilterPartitions + kFilterMicFrames) * kStride, 0.0f);
    // The coefficients start 18 planes after the partition capacity, one plane per partition, so
    // partition i of bin k is at i * kStride + k.
    const float* coeff = s.planes + static_cast<size_t>(kMaxFilterPartitions + 18) * kStride;
    const std::vector<float> before(coeff, coeff + 13 * kStride);
    Frame f{};
    // The microphone is loud while the reference is silent, which shows that microphone energy
    // alone does not move the coefficients.
    for (int k = 0; k < kBins; ++k)
        f.mic[k] = 1000 * k;
    ProcessorKernel()(s.Advance(), f.ref, f.mic, kBins, f.active, f.gains);
    EXPECT_EQ(std::vector<float>(coeff, coeff + 13 * kStride), before);
    for (int k = 0; k < kBins; ++k) {
        float largest = 0.0f;
        for (int i = 0; i < 13; ++i)
            largest = std::max(largest, before[static_cast<size_t>(i * kStride + k)]);
        EXPECT_EQ(f.active[k], 0);
        // The gain is the bin's largest coefficient in 15-bit fractions, cut to a whole number:
        // 0.5 gives 16384, and 1.0 is held at 32767 because 32768 would not fit.
        EXPECT_EQ(f.gains[k], static_cast<int16_t>(std::min(largest * 32768.0f, 32767.0f))) << k;
    }
}

// A microphone that repeats the reference's transients lag frames later (three times as loud) drives
// coefficient lag (and the gain) towards 1.0; a fresh filter reports gain 0 until its first active frame.
TEST(AdaptiveFilter, DelayedTransientsDriveTheirPartition) {
    for (int lag : {0, 3, 9}) {
        FilterState s(13);
        std::mt19937 rng(static_cast<uint32_t>(lag));
        std::uniform_int_distribution<int32_t> burst(20000, 40000);
        std::vector<std::vector<int32_t>> refs;
        bool sawActive = false;
        Frame f{};
        for (int frame = 0; frame < 400; ++frame) {
            std::vector<int32_t> ref(kBins);
            // Each bin bursts once in 8 frames over a floor of 100, and neighbouring bins take
            // turns. Over 400 frames that gives every bin 50 bursts to learn from.
            for (int k = 0; k < kBins; ++k)
                ref[static_cast<size_t>(k)] = (frame + k) % 8 == 0 ? burst(rng) : 100;
            refs.push_back(ref);
            for (int k = 0; k < kBins; ++k) {
                f.ref[k] = ref[static_cast<size_t>(k)];
                // With lag 3, frame 10 repeats the reference of frame 7; before frame 3 there is
                // nothing to repeat, so the microphone is silent.
                f.mic[k] =
                    frame >= lag ? 3 * refs[static_cast<size_t>(frame - lag)][static_cast<size_t>(k)] : 0;
            }
            ProcessorKernel()(s.Advance(), f.ref, f.mic, kBins, f.active, f.gains);
            // The flag is updated bin by bin, so in the first active frame the bins before the
            // first active one must still have gain 0. After that the check ends.
            if (!sawActive) {
                for (int k = 0; k < kBins; ++k) {
                    sawActive = sawActive || f.active[k] != 0;
                    if (!sawActive) {
                        ASSERT_EQ(f.gains[k], 0) << "frame " << frame;
                    }
                }
            }
        }
        ASSERT_TRUE(sawActive);
        const float* coeff = s.planes + static_cast<size_t>(kMaxFilterPartitions + 18) * kStride;
        for (int k = 0; k < kBins; ++k) {
            EXPECT_GT(coeff[lag * kStride + k], 0.9f) << "lag " << lag << " bin " << k;
            // 29500 / 32768 is just over 0.9, the same bound as for the coefficient.
            EXPECT_GT(f.gains[k], 29500) << "lag " << lag << " bin " << k;
        }
    }
}

} // namespace
