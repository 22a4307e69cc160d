/*
 * Follows the filter's gains with a slow average per bin, raises that average in the log domain
 * and scales the echo estimate by the result. The update must run before the scaling that is to
 * use its gains. In both, a vector form may take the leading bins and report how many it did, and
 * the scalar form finishes from there.
 */
#include "stages/arc.h"

#include "dsp/fixed_point.h"
#include "dsp/log_domain.h"

#include <algorithm>

namespace aec {
namespace {

constexpr int32_t kActiveRate = 163; // of 32768 per frame
constexpr int32_t kQuietRate = 54;
constexpr int32_t kRaisePerLevel = 600;

} // namespace

int ArcBytes(int capBins) {
    return capBins * static_cast<int>(2 * sizeof(int16_t));
}

// The second plane starts at the capacity, not at the bins in use, so its place holds when fewer
// bins run.
ArcPlanes GetArcPlanes(void* state, int capBins) {
    auto* smoothed = static_cast<int16_t*>(state);
    return {smoothed, smoothed + capBins};
}

void UpdateArcGains(const ArcPlanes& planes, const int16_t* filterGains, int bins, bool active,
                    int arcLevel) {
    UpdateArcGains(BestHasAvx2(), planes, filterGains, bins, active, arcLevel);
}

void UpdateArcGains(bool avx2, const ArcPlanes& planes, const int16_t* filterGains, int bins, bool active,
                    int arcLevel) {
    const ArcStep step{active ? kActiveRate : kQuietRate, kRaisePerLevel * std::clamp(arcLevel, 0, 3)};
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
        done = ArcGainsAvx2(planes, filterGains, bins, step, GetLogTables());
#else
    (void)avx2;
#endif
    ArcGainsScalar(planes, filterGains, step, done, bins);
}

void ArcGainsScalar(const ArcPlanes& planes, const int16_t* filterGains, ArcStep step, int from, int to) {
    const LogTables log = GetLogTables();
    for (int k = from; k < to; ++k) {
        const int32_t s = planes.smoothed[k];
        // From 0 towards 16384 at rate 163 the step is 81.5, rounded to 82. Differences up to 100
        // round to no step at that rate, so the average can rest slightly off its target.
        const int32_t moved =
            s + static_cast<int32_t>(ShiftRound(int64_t{filterGains[k] - s} * step.rate, kArcRateShift));
        planes.smoothed[k] = Sat16(moved);
        // The offset keeps a smoothed gain of 0 from reaching the logarithm as zero.
        const int32_t raised = log.LogToMag(log.MagToLog(planes.smoothed[k] + kArcGainOffset) + step.raise);
        // Dividing by 8 turns Q15 into Q12: 32768 gives 4096, which meets unity without a jump,
        // and from 262144 up the gain saturates.
        planes.gain[k] = raised < kArcRaisedUnity ? static_cast<int16_t>(kArcUnity) : Sat16(raised / 8);
    }
}

void ArcScaleScalar(const int16_t* gain, int32_t* echo, int from, int to) {
    // The shift rounds down for negative products too, matching the floor in the vector body.
    for (int k = from; k < to; ++k)
        echo[k] = Sat32((int64_t{echo[k]} * gain[k]) >> kArcShift);
}

void ScaleByArc(const ArcPlanes& planes, int bins, int32_t* echo) {
    ScaleByArc(BestKernelFamily(), planes, bins, echo);
}

void ScaleByArc(KernelFamily family, const ArcPlanes& planes, int bins, int32_t* echo) {
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        done = ArcScaleAvx(planes.gain, echo, bins);
    else if (family == KernelFamily::Sse2)
        done = ArcScaleSse2(planes.gain, echo, bins);
#else
    (void)family;
#endif
    // With the scalar family done is still 0, so this covers every bin.
    ArcScaleScalar(planes.gain, echo, done, bins);
}

} // namespace aec
