#pragma once

#include "dsp/log_domain.h"

#include <cstdint>

// The log-domain levels of a run of magnitudes (LogTables::MagToLog of each).
namespace aec {

// The plain call runs the AVX2 form where the processor has it; both forms give the same levels.
void MagnitudeLevels(const int32_t* magnitude, int count, int32_t* levels);
void MagnitudeLevels(bool avx2, const int32_t* magnitude, int count, int32_t* levels);

// The levels of values from .. to - 1, and an AVX2 form that does whole vectors from value 0 and returns
// how many it did (x86 only; run it only where the processor has AVX2).
void MagnitudeLevelsScalar(const int32_t* magnitude, const LogTables& log, int from, int to, int32_t* levels);
int MagnitudeLevelsAvx2(const int32_t* magnitude, int count, const LogTables& log, int32_t* levels);

} // namespace aec
