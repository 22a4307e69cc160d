#pragma once

#include "stages/adaptive_filter_kernels.h"
#include "stages/kernel_family.h"
#include "stages/stage_states.h"

#include <cstdint>

// The adaptive filter's state in block 0 and its run over one frame. The state is a sequence of planes
// of one float per bin, strided by FilterPlaneStride of the capacity's bins: the reference transient
// history (capacity partitions + 8 frames), the microphone transient history (8 frames), the smoothed
// reference, the smoothed microphone and one coefficient plane per capacity partition. Both histories
// are rings: the heads say which plane holds frame 0.
namespace aec {

// Planes lie one cache line further apart than their bins need: at a plane size of a multiple of 2 KB
// the same bin of every plane falls into the same two sets of a level-1 cache, and the 30 to 60 planes
// that the kernels walk for each block of bins evict one another.
inline constexpr int kFilterPlanePadFloats = 16;

// Floats from one plane to the next; a multiple of 8, as the capacity's bins are, so every plane stays
// 32-byte aligned.
constexpr int FilterPlaneStride(int capBins) {
    return capBins + kFilterPlanePadFloats;
}

struct FilterShape {
    int capBins;        // bins of the capacity; the planes lie FilterPlaneStride(capBins) apart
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
