#include "platform/cpu_features.h"

#include "stages/kernel_family.h"

#include <gtest/gtest.h>

namespace {

using namespace aec;

TEST(CpuFeatures, AvxComesWithSse2) {
    const uint32_t features = aec_GetCpuFeatures();
    EXPECT_EQ(features & ~(aec_kCpuSse2 | aec_kCpuAvx), 0u);
    if (features & aec_kCpuAvx) {
        EXPECT_TRUE(features & aec_kCpuSse2);
    }
#if defined(__x86_64__)
    EXPECT_TRUE(features & aec_kCpuSse2) << "every x86-64 processor has SSE2";
#endif
    EXPECT_EQ(aec_GetCpuFeatures(), features);
}

TEST(KernelFamily, PrefersAvxThenSse2) {
    EXPECT_EQ(ChooseKernelFamily(0), KernelFamily::Scalar);
    EXPECT_EQ(ChooseKernelFamily(aec_kCpuSse2), KernelFamily::Sse2);
    EXPECT_EQ(ChooseKernelFamily(aec_kCpuSse2 | aec_kCpuAvx), KernelFamily::Avx);
}

} // namespace
