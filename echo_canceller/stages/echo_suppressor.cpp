#include "stages/echo_suppressor.h"

#include "dsp/fixed_point.h"
#include "dsp/frequency_smoothing.h"
#include "dsp/log_domain.h"

#include <algorithm>
#include <array>

namespace aec {
namespace {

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

constexpr int kGainKernel = 39;
// Gains count at -30 dB or above in the smoothing, so that a few bins without a gain do not hide the
// gain of their neighbours.
constexpr int32_t kGainLogFloor = -3000;

} // namespace

const EchoRow& GetEchoRow(int echoSupp) {
    return kEchoRows[static_cast<size_t>(std::clamp(echoSupp, 0, 7))];
}

int EchoSuppressorScratchBytes(int bins) {
    return 2 * bins * static_cast<int>(sizeof(int32_t));
}

void SuppressEcho(const EchoRow& row, const int16_t* filterGains, const int32_t* echo, int bins,
                  void* scratch, int32_t* work) {
    auto* logGain = static_cast<int32_t*>(scratch);
    int32_t* smoothed = logGain + bins;
    const LogTables log = GetLogTables();
    for (int k = 0; k < bins; ++k)
        logGain[k] = std::max(log.MagToLog(filterGains[k]), kGainLogFloor);
    SmoothAcross(logGain, bins, kGainKernel, smoothed);
    for (int k = 0; k < bins; ++k) {
        const int64_t gain = std::min(log.LogToMag(smoothed[k]), int32_t{32767}); // Q15
        const int64_t factor = row.factor1 + ((row.factor3 * gain) >> 15);        // Q12
        work[k] = Sat32(std::max<int64_t>(0, work[k] - ((factor * echo[k]) >> 12)));
    }
}

void EchoFloorScalar(const EchoFloorBins& b, int from, int to) {
    for (int k = from; k < to; ++k) {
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
    const EchoFloorBins b{echo, mic, (factor * floorGain) >> 12, work};      // Q15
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
