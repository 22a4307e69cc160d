#pragma once

#include "stages/adaptive_filter_kernels.h"
#include "stages/kernel_family.h"
#include "stages/stage_states.h"

#include <cstdint>

// The adaptive filter's state in block 0 and its run over one frame. The state is a sequence of planes
// of one float per bin, strided by the capacity's bins: the reference transient history (capacity
// partitions + 8 frames), the microphone transient history (8 frames), the smoothed reference, the
// smoothed microphone and one coefficient plane per capacity partition. Both histories are rings: the
// heads say which plane holds frame 0.
namespace aec {

struct FilterShape {
    int capBins;        // plane stride
    int capPartitions;  // planes reserved
    int bins;           // working bins (a multiple of 8)
    int partitions;     // working partitions
    int partitionConst; // 4096 + 512 * partitions
};

int FilterStateFloats(int capBins, int capPartitions);

// The kernel of a family; the scalar one where the family's form is not built.
FilterKernel GetFilterKernel(KernelFamily family);

// Moves both rings on by one frame and returns the view the kernel works on.
FilterView AdvanceFilter(float* state, const FilterShape& shape, FilterRing& ring);

} // namespace aec
