/*
 * Checks the processor feature bits and the choice of kernel family made from them. The first
 * tests depend on the machine, so they compare bits with each other, while the family tests pass
 * in fixed bit sets and give the same result anywhere.
 */
#include "platform/cpu_features.h"

#include "stages/kernel_family.h"

#include <gtest/gtest.h>

namespace {

using namespace aec;

TEST(CpuFeatures, AvxComesWithSse2AndAvx2WithAvx) {
    const uint32_t features = aec_GetProcessorFeatures();
    EXPECT_EQ(features & ~(aec_kCpuSse2 | aec_kCpuAvx | aec_kCpuAvx2), 0u);
    if (features & aec_kCpuAvx) {
        EXPECT_TRUE(features & aec_kCpuSse2);
    }
    if (features & aec_kCpuAvx2) {
        EXPECT_TRUE(features & aec_kCpuAvx);
    }
#if defined(__x86_64__)
    EXPECT_TRUE(features & aec_kCpuSse2) << "every x86-64 processor has SSE2";
#endif
    EXPECT_EQ(aec_GetProcessorFeatures(), features);
}

// AVX2 is masked out here, so the filter kernels are chosen without regard to it.
TEST(CpuFeatures, TheFilterFeaturesNameSse2AndAvxOnly) {
    EXPECT_EQ(aec_GetCpuFeatures(), aec_GetProcessorFeatures() & (aec_kCpuSse2 | aec_kCpuAvx));
}

TEST(KernelFamily, PrefersAvxThenSse2) {
    EXPECT_EQ(ChooseKernelFamily(0), KernelFamily::Scalar);
    EXPECT_EQ(ChooseKernelFamily(aec_kCpuSse2), KernelFamily::Sse2);
    EXPECT_EQ(ChooseKernelFamily(aec_kCpuSse2 | aec_kCpuAvx), KernelFamily::Avx);
    // AVX2 adds no family of its own; HasAvx2 reports it separately.
    EXPECT_EQ(ChooseKernelFamily(aec_kCpuSse2 | aec_kCpuAvx | aec_kCpuAvx2), KernelFamily::Avx);
}

TEST(KernelFamily, Avx2FormsNeedBothAvxBits) {
    EXPECT_FALSE(HasAvx2(aec_kCpuSse2 | aec_kCpuAvx));
    EXPECT_FALSE(HasAvx2(aec_kCpuSse2 | aec_kCpuAvx2));
    EXPECT_TRUE(HasAvx2(aec_kCpuSse2 | aec_kCpuAvx | aec_kCpuAvx2));
}

} // namespace
