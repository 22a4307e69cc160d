/*
 * Subtracts the scaled echo estimate from the working magnitude, and separately lifts that
 * magnitude to a floor derived from the same estimate. The removal runs in three passes, gain
 * levels, smoothing, subtraction, because smoothing reads neighbouring bins and needs the levels
 * complete. In both steps a vector form may do the leading bins and the scalar form finishes from
 * the count it returns.
 */
#include "stages/echo_suppressor.h"

#include "dsp/fixed_point.h"
#include "dsp/frequency_smoothing.h"
#include "dsp/log_domain.h"

#include <algorithm>
#include <array>

namespace aec {
namespace {

// Factors are Q12, so 4096 is 1.0 and the largest, 24576, is 6.0. Floors are positive
// attenuations, negated where they are used. Row 0 removes nothing.
constexpr std::array<EchoRow, 8> kEchoRows = {{
    {0, 0, 0, 0, 0},
    {4096, 2048, 0, 1500, 1000},
    {4096, 2048, 4096, 2500, 1500},
    {8192, 4096, 4096, 4000, 2500},
    {12288, 6144, 8192, 5000, 3000},
    {16384, 8192, 8192, 6000, 4000},
    {16384, 8192, 16384, 6500, 4500},
    {24576, 16384, 24576, 7000, 5000},
}};

// The floor of the gains' levels keeps a few bins without a gain from hiding the gain of their neighbours.
constexpr int kGainKernel = 39;

} // namespace

const EchoRow& GetEchoRow(int echoSupp) {
    return kEchoRows[static_cast<size_t>(std::clamp(echoSupp, 0, 7))];
}

// Two 32-bit arrays, the raw levels and behind them the smoothed ones: 8 bytes per bin.
int EchoSuppressorScratchBytes(int bins) {
    return 2 * bins * static_cast<int>(sizeof(int32_t));
}

void SuppressEcho(const EchoRow& row, const int16_t* filterGains, const int32_t* echo, int bins,
                  void* scratch, int32_t* work) {
    SuppressEcho(BestHasAvx2(), row, filterGains, echo, bins, scratch, work);
}

void SuppressEcho(bool avx2, const EchoRow& row, const int16_t* filterGains, const int32_t* echo, int bins,
                  void* scratch, int32_t* work) {
    auto* logGain = static_cast<int32_t*>(scratch);
    int32_t* smoothed = logGain + bins;
    const LogTables log = GetLogTables();
    int levelsDone = 0;
    int removalDone = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
        levelsDone = EchoGainLevelsAvx2(filterGains, bins, log, logGain);
#endif
    // Must finish the last bins before the smoothing, which would otherwise read stale scratch
    // there.
    EchoGainLevelsScalar(filterGains, log, levelsDone, bins, logGain);
    SmoothAcross(logGain, bins, kGainKernel, smoothed);
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
        removalDone = RemoveEchoAvx2(row, smoothed, echo, bins, log, work);
#else
    (void)avx2;
#endif
    RemoveEchoScalar(row, smoothed, echo, log, removalDone, bins, work);
}

void EchoGainLevelsScalar(const int16_t* filterGains, const LogTables& log, int from, int to,
                          int32_t* levels) {
    for (int k = from; k < to; ++k)
        levels[k] = std::max(log.MagToLog(filterGains[k]), kEchoGainLogFloor);
}

void RemoveEchoScalar(const EchoRow& row, const int32_t* smoothed, const int32_t* echo, const LogTables& log,
                      int from, int to, int32_t* work) {
    for (int k = from; k < to; ++k) {
        const int64_t gain = std::min(log.LogToMag(smoothed[k]), int32_t{INT16_MAX}); // Q15
        // With row 3 and a gain of 16384 the factor is 8192 + 2048 = 10240, or 2.5. An echo of
        // 1000 then takes 2500 away: work of 4000 becomes 1500, work of 2000 becomes 0.
        const int64_t factor = row.factor1 + ((row.factor3 * gain) >> 15);            // Q12
        work[k] = Sat32(std::max<int64_t>(0, work[k] - ((factor * echo[k]) >> kEchoFactorShift)));
    }
}

void EchoFloorScalar(const EchoFloorBins& b, int from, int to) {
    for (int k = from; k < to; ++k) {
        // The microphone caps the floor, so the lift cannot push a bin above what was picked up.
        // With scale 1843, an echo of 10000 gives 562; a microphone value of 300 lowers that to
        // 300, and work of 450 then stays 450.
        const int64_t floor = std::min<int64_t>(b.mic[k], (b.echo[k] * b.scale) >> 15);
        b.work[k] = Sat32(std::max<int64_t>(b.work[k], floor));
    }
}

void HoldEchoFloor(const EchoRow& row, bool active, const int32_t* echo, const int32_t* mic, int bins,
                   int32_t* work) {
    HoldEchoFloor(BestKernelFamily(), row, active, echo, mic, bins, work);
}

void HoldEchoFloor(KernelFamily family, const EchoRow& row, bool active, const int32_t* echo,
                   const int32_t* mic, int bins, int32_t* work) {
    const int64_t factor = active ? row.factor2 : row.factor1;
    const int64_t floorGain = LogToMag(-(active ? row.floor2 : row.floor1)); // Q15
    // Q12 times Q15, shifted back to Q15. Row 3 gives about 0.056 in active frames (1.0 at -25 dB)
    // and about 0.02 otherwise (2.0 at -40 dB).
    const EchoFloorBins b{echo, mic, (factor * floorGain) >> 12, work};      // Q15
    // Stays 0 when neither vector family is chosen, and the scalar form then covers every bin.
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        done = EchoFloorAvx(b, bins);
    else if (family == KernelFamily::Sse2)
        done = EchoFloorSse2(b, bins);
#else
    (void)family;
#endif
    EchoFloorScalar(b, done, bins);
}

} // namespace aec
