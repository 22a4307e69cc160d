#pragma once

#include "dsp/log_domain.h"
#include "stages/kernel_family.h"

#include <cstdint>

// ARC: per bin, a smoothed copy of the filter's echo gain, raised by arcLevel x 6 dB; where the raised
// gain passes 1.0 it scales the echo estimate up. The state lies in block 0 as two planes strided by
// the capacity's bins: the smoothed gains (Q15) and the ARC gains (Q12).
namespace aec {

inline constexpr int kArcShift = 12; // the Q12 ARC gains

struct ArcPlanes {
    int16_t* smoothed;
    int16_t* gain;
};

int ArcBytes(int capBins);
ArcPlanes GetArcPlanes(void* state, int capBins);

// One frame's update from the filter gains (Q15); active when both activity tests of the frame hold. The
// plain call runs the AVX2 form where the processor has it; both forms give the same values.
void UpdateArcGains(const ArcPlanes& planes, const int16_t* filterGains, int bins, bool active, int arcLevel);
void UpdateArcGains(bool avx2, const ArcPlanes& planes, const int16_t* filterGains, int bins, bool active,
                    int arcLevel);

inline constexpr int kArcRateShift = 15;          // the smoothing rate is of 32768
inline constexpr int32_t kArcGainOffset = 33;     // added to the smoothed gain before its level is taken
inline constexpr int32_t kArcRaisedUnity = 32768; // a raised gain below this leaves the estimate
inline constexpr int32_t kArcUnity = 1 << kArcShift;

// The smoothing rate and the raise in hundredths of a dB of one frame.
struct ArcStep {
    int32_t rate;
    int32_t raise;
};

// The update over bins from .. to - 1, and an AVX2 form that does whole vectors of bins from bin 0 and
// returns how many it did (x86 only; run it only where the processor has AVX2).
void ArcGainsScalar(const ArcPlanes& planes, const int16_t* filterGains, ArcStep step, int from, int to);
int ArcGainsAvx2(const ArcPlanes& planes, const int16_t* filterGains, int bins, ArcStep step,
                 const LogTables& tables);

// echo x ARC gain, saturating. The plain call runs the form the processor allows; every form gives the
// same values.
void ScaleByArc(const ArcPlanes& planes, int bins, int32_t* echo);
void ScaleByArc(KernelFamily family, const ArcPlanes& planes, int bins, int32_t* echo);

// The scaling over bins from .. to - 1: a scalar form and SSE2 and AVX forms; the vector forms do whole
// vectors of bins from bin 0 and return how many bins they did. Present on x86 only; run them only where
// the processor has the instruction set.
void ArcScaleScalar(const int16_t* gain, int32_t* echo, int from, int to);
int ArcScaleSse2(const int16_t* gain, int32_t* echo, int bins);
int ArcScaleAvx(const int16_t* gain, int32_t* echo, int bins);

} // namespace aec
