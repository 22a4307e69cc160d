/*
 * Turns magnitudes into log levels: the AVX2 form takes whole vectors from the front and the
 * scalar loop finishes from where that stopped.
 */
#include "dsp/log_levels.h"

#include "stages/kernel_family.h"

namespace aec {

void MagnitudeLevels(const int32_t* magnitude, int count, int32_t* levels) {
    MagnitudeLevels(BestHasAvx2(), magnitude, count, levels);
}

void MagnitudeLevels(bool avx2, const int32_t* magnitude, int count, int32_t* levels) {
    const LogTables log = GetLogTables();
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
        done = MagnitudeLevelsAvx2(magnitude, count, log, levels);
#else
    (void)avx2;
#endif
    // With 19 values the AVX2 form returns 16, leaving 16 to 18 here; otherwise done is 0 and all
    // are done here.
    MagnitudeLevelsScalar(magnitude, log, done, count, levels);
}

void MagnitudeLevelsScalar(const int32_t* magnitude, const LogTables& log, int from, int to,
                           int32_t* levels) {
    for (int k = from; k < to; ++k)
        levels[k] = log.MagToLog(magnitude[k]);
}

} // namespace aec
