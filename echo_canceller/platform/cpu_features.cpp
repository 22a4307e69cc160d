#include "platform/cpu_features.h"

namespace {

uint32_t AskProcessor() {
    uint32_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2"))
        features |= aec_kCpuSse2;
    // The compiler's runtime reports AVX only when OSXSAVE is set and XGETBV shows the YMM state enabled.
    if (__builtin_cpu_supports("avx"))
        features |= aec_kCpuAvx;
    if ((features & aec_kCpuAvx) != 0 && __builtin_cpu_supports("avx2"))
        features |= aec_kCpuAvx2;
#endif
    return features;
}

} // namespace

uint32_t aec_GetProcessorFeatures() {
    static const uint32_t features = AskProcessor();
    return features;
}

uint32_t aec_GetCpuFeatures() {
    return aec_GetProcessorFeatures() & (aec_kCpuSse2 | aec_kCpuAvx);
}
