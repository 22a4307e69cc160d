#pragma once

#include "dsp/log_domain.h"
#include "stages/kernel_family.h"

#include <cstdint>

// Removal of the echo estimate from the working magnitude, and the floor that keeps the residual near
// the echo estimate's shape instead of digging holes.
namespace aec {

// One row of the echoSupp table (1 .. 7).
struct EchoRow {
    int16_t factor1; // Q12
    int16_t factor2; // Q12
    int16_t factor3; // Q12
    int16_t floor1;  // hundredths of a dB
    int16_t floor2;
};
const EchoRow& GetEchoRow(int echoSupp);

// Scratch bytes of SuppressEcho in the shared area.
int EchoSuppressorScratchBytes(int bins);

// Step 3: the filter gains (Q15) smoothed across frequency in the log domain; per bin the work loses
// (factor 1 + factor 3 x smoothed gain) x echo estimate, at least 0.
// The plain call runs the AVX2 forms of both per-bin loops where the processor has AVX2; both forms give
// the same values.
void SuppressEcho(const EchoRow& row, const int16_t* filterGains, const int32_t* echo, int bins,
                  void* scratch, int32_t* work);
void SuppressEcho(bool avx2, const EchoRow& row, const int16_t* filterGains, const int32_t* echo, int bins,
                  void* scratch, int32_t* work);

inline constexpr int32_t kEchoGainLogFloor = -3000; // gains count at -30 dB or above in the smoothing
inline constexpr int kEchoFactorShift = 12;         // the Q12 factors

// The two per-bin loops of step 3 over bins from .. to - 1: the filter gains' levels, and the removal of
// the echo under the smoothed levels. The AVX2 forms do whole vectors of bins from bin 0 and return how
// many they did (x86 only; run them only where the processor has AVX2).
void EchoGainLevelsScalar(const int16_t* filterGains, const LogTables& log, int from, int to,
                          int32_t* levels);
int EchoGainLevelsAvx2(const int16_t* filterGains, int bins, const LogTables& log, int32_t* levels);
void RemoveEchoScalar(const EchoRow& row, const int32_t* smoothed, const int32_t* echo, const LogTables& log,
                      int from, int to, int32_t* work);
int RemoveEchoAvx2(const EchoRow& row, const int32_t* smoothed, const int32_t* echo, int bins,
                   const LogTables& log, int32_t* work);

// Step 7: work is held at least at min(mic, echo x factor x 10^(-floor / 20)): floor 2 with factor 2 in
// active frames, floor 1 with factor 1 otherwise.
// The plain call runs the form the processor allows; every form gives the same values.
void HoldEchoFloor(const EchoRow& row, bool active, const int32_t* echo, const int32_t* mic, int bins,
                   int32_t* work);
void HoldEchoFloor(KernelFamily family, const EchoRow& row, bool active, const int32_t* echo,
                   const int32_t* mic, int bins, int32_t* work);

// The per-bin part of step 7 with the frame's floor scale (Q15) over bins from .. to - 1: a scalar form
// and SSE2 and AVX forms; the vector forms do whole vectors of bins from bin 0 and return how many bins
// they did. Present on x86 only; run them only where the processor has the instruction set.
struct EchoFloorBins {
    const int32_t* echo;
    const int32_t* mic;
    int64_t scale;
    int32_t* work;
};
void EchoFloorScalar(const EchoFloorBins& b, int from, int to);
int EchoFloorSse2(const EchoFloorBins& b, int bins);
int EchoFloorAvx(const EchoFloorBins& b, int bins);

} // namespace aec
