#include "dsp/log_levels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/log_domain_avx2.h"

// This unit is compiled for AVX2; it is run only when the processor has it.
namespace aec {

int MagnitudeLevelsAvx2(const int32_t* magnitude, int count, const LogTables& tables, int32_t* levels) {
    const Avx2LogTables log(tables);
    int k = 0;
    for (; k + Avx2LogTables::kLanes <= count; k += Avx2LogTables::kLanes) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(magnitude + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + k), log.MagToLogAny(x));
    }
    return k;
}

} // namespace aec

#endif
