#pragma once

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

// One frame's update from the filter gains (Q15); active when both activity tests of the frame hold.
void UpdateArcGains(const ArcPlanes& planes, const int16_t* filterGains, int bins, bool active, int arcLevel);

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
