/*
 * Tracks for each bin a slow mean of the reference and two hold levels that jump up with a
 * transient and then fall by a fixed step per frame. The second level falls at the fast rate and
 * serves only to time the first, whose magnitude becomes the estimate. An AVX2 pass may do the
 * leading bins; the scalar loop continues from its count, so no bin is updated twice.
 */
#include "stages/echo_model.h"

#include "dsp/fixed_point.h"
#include "dsp/log_domain.h"
#include "stages/kernel_family.h"

#include <algorithm>
#include <array>

namespace aec {
namespace {

constexpr int kTailIndexMs = 32;
// Hundredths of a dB per frame, indexed by tail length in 32 ms units. From entry 7 on, step times
// index stays near 1024 here and near 480 in the slow table, so longer tails fall more slowly; 256
// ms gives 128 and 60.
constexpr std::array<int16_t, 16> kFastDecay = {171, 171, 171, 171, 171, 171, 171, 146,
                                                128, 114, 102, 93,  85,  79,  73,  68};
constexpr std::array<int16_t, 16> kSlowDecay = {80, 80, 80, 80, 80, 80, 80, 69,
                                                60, 53, 48, 44, 40, 37, 34, 32};
constexpr int kSlowForBothFrom = 5;

// Written without branches, as the per-bin comparisons go either way.
int16_t Fall(int32_t level, int32_t step, int32_t transient) {
    return static_cast<int16_t>(std::max(std::max(level - step, transient), kLogFloor));
}

} // namespace

int EchoModelBytes(int capBins) {
    return capBins * static_cast<int>(sizeof(int32_t) + 2 * sizeof(int16_t));
}

// The 32-bit plane comes first, so the 16-bit planes behind it are aligned for any bin count. With
// 160 bins the levels start at bytes 640 and 960.
EchoModelPlanes GetEchoModelPlanes(void* state, int capBins) {
    auto* mean = static_cast<int32_t*>(state);
    auto* level1 = reinterpret_cast<int16_t*>(mean + capBins);
    return {mean, level1, level1 + capBins};
}

void ResetEchoModel(const EchoModelPlanes& planes, int capBins) {
    std::fill_n(planes.mean, capBins, 0);
    std::fill_n(planes.level1, capBins, static_cast<int16_t>(kLogFloor));
    std::fill_n(planes.level2, capBins, static_cast<int16_t>(kLogFloor));
}

EchoDecay GetEchoDecay(int tailMs, int echoSupp) {
    const size_t index = static_cast<size_t>(std::clamp(tailMs / kTailIndexMs, 0, 15));
    const int16_t slow = kSlowDecay[index];
    return {echoSupp >= kSlowForBothFrom ? slow : kFastDecay[index], slow};
}

void UpdateEchoModel(const EchoModelPlanes& planes, const int32_t* ref, int bins, EchoDecay decay,
                     int32_t* estimate) {
    UpdateEchoModel(BestHasAvx2(), planes, ref, bins, decay, estimate);
}

void UpdateEchoModel(bool avx2, const EchoModelPlanes& planes, const int32_t* ref, int bins, EchoDecay decay,
                     int32_t* estimate) {
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
        done = EchoModelAvx2(planes, ref, bins, decay, GetLogTables(), estimate);
#else
    (void)avx2;
#endif
    EchoModelScalar(planes, ref, decay, estimate, done, bins);
}

void EchoModelScalar(const EchoModelPlanes& planes, const int32_t* ref, EchoDecay decay, int32_t* estimate,
                     int from, int to) {
    const LogTables log = GetLogTables();
    for (int k = from; k < to; ++k) {
        const int64_t diff = int64_t{ref[k]} - planes.mean[k];
        // The shift rounds down: a difference of 100 leaves the mean alone, 101 adds 1, and -1
        // already takes 1 away.
        const int32_t mean = Sat32(planes.mean[k] + ((diff * kEchoMeanRate) >> kEchoMeanShift));
        planes.mean[k] = mean;
        const int32_t transient =
            log.MagToLog(Sat32(std::max<int64_t>(0, int64_t{ref[k]} - 2 * int64_t{mean})));
        const int32_t level2 = Fall(planes.level2[k], decay.fast, transient);
        // Compares the old first level with the new second one, so level2 has to be computed
        // first. With steps 128 and 60 and both levels equal, the first falls slowly for 12
        // frames; in the 13th the gap is 944 and it turns fast.
        const int32_t step = planes.level1[k] - level2 < kEchoHoldGap ? decay.slow : decay.fast;
        const int32_t level1 = Fall(planes.level1[k], step, transient);
        planes.level1[k] = static_cast<int16_t>(level1);
        planes.level2[k] = static_cast<int16_t>(level2);
        estimate[k] = log.LogToMag(level1);
    }
}

} // namespace aec
