#pragma once

#include "platform/cpu_features.h"
#include "stages/kernel_family.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace ectest {

// One vector form of a loop, and what the processor must have to run it.
struct VectorForm {
    const char* name;
    aec::KernelFamily family;
    uint32_t features;
};

inline bool ProcessorRuns(const VectorForm& form) {
    return (aec_GetCpuFeatures() & form.features) == form.features;
}

// The SSE2 and AVX forms, named by VectorFormName.
inline auto EveryVectorForm() {
    return testing::Values(VectorForm{"Sse2", aec::KernelFamily::Sse2, aec_kCpuSse2},
                           VectorForm{"Avx", aec::KernelFamily::Avx, aec_kCpuSse2 | aec_kCpuAvx});
}

inline std::string VectorFormName(const testing::TestParamInfo<VectorForm>& info) {
    return info.param.name;
}

} // namespace ectest
