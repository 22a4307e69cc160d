#pragma once

#include "platform/cpu_features.h"

#include <cstdint>

namespace aec {

// The form of the vector routines an instance runs: AVX when the processor and the system allow it,
// SSE2 otherwise; the scalar form is the reference twin (and the fallback off x86).
enum class KernelFamily : uint8_t { Scalar, Sse2, Avx };

constexpr KernelFamily ChooseKernelFamily(uint32_t cpuFeatures) {
    if ((cpuFeatures & aec_kCpuAvx) != 0)
        return KernelFamily::Avx;
    if ((cpuFeatures & aec_kCpuSse2) != 0)
        return KernelFamily::Sse2;
    return KernelFamily::Scalar;
}

// The family this processor allows, asked once.
inline KernelFamily BestKernelFamily() {
    static const KernelFamily family = ChooseKernelFamily(aec_GetCpuFeatures());
    return family;
}

// The table-bound integer loops (log-domain lookups per bin) have an AVX2 form beside their scalar one;
// the other families' forms do not change with it.
constexpr bool HasAvx2(uint32_t cpuFeatures) {
    return (cpuFeatures & (aec_kCpuAvx | aec_kCpuAvx2)) == (aec_kCpuAvx | aec_kCpuAvx2);
}

// Whether this processor runs the AVX2 forms, asked once.
inline bool BestHasAvx2() {
    static const bool avx2 = HasAvx2(aec_GetProcessorFeatures());
    return avx2;
}

} // namespace aec
