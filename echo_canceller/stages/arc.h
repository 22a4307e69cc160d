#pragma once

#include <cstdint>

// ARC: per bin, a smoothed copy of the filter's echo gain, raised by arcLevel x 6 dB; where the raised
// gain passes 1.0 it scales the echo estimate up. The state lies in block 0 as two planes strided by
// the capacity's bins: the smoothed gains (Q15) and the ARC gains (Q12).
namespace aec {

struct ArcPlanes {
    int16_t* smoothed;
    int16_t* gain;
};

int ArcBytes(int capBins);
ArcPlanes GetArcPlanes(void* state, int capBins);

// One frame's update from the filter gains (Q15); active when both activity tests of the frame hold.
void UpdateArcGains(const ArcPlanes& planes, const int16_t* filterGains, int bins, bool active, int arcLevel);

// echo x ARC gain, saturating.
void ScaleByArc(const ArcPlanes& planes, int bins, int32_t* echo);

} // namespace aec
