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

} // namespace aec
