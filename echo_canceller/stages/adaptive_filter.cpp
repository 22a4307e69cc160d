/*
 * Divides one block of floats into the filter's planes and gives the kernel a view of pointers to
 * them for each frame. Moving a ring head back makes the oldest frame's plane the new frame 0, so
 * no history is copied. The plane count in FilterStateFloats must match the planes AdvanceFilter
 * hands out.
 */
#include "stages/adaptive_filter.h"

#include <cstddef>

namespace aec {
namespace {

constexpr int kFixedPlanes = 2 * kFilterMicFrames + 2; // the microphone history, two smoothed planes

int16_t StepBack(int16_t head, int length) {
    // Adding length first keeps the operand from going negative: 0 steps to length - 1.
    return static_cast<int16_t>((head + length - 1) % length);
}

} // namespace

int FilterStateFloats(int capBins, int capPartitions) {
    return FilterPlaneStride(capBins) * (2 * capPartitions + kFixedPlanes);
}

FilterKernel GetFilterKernel(KernelFamily family) {
#if defined(__x86_64__) || defined(__i386__)
    if (family == KernelFamily::Avx)
        return FilterKernelAvx;
    if (family == KernelFamily::Sse2)
        return FilterKernelSse2;
#else
    (void)family;
#endif
    return FilterKernelScalar;
}

FilterView AdvanceFilter(float* state, const FilterShape& shape, FilterRing& ring) {
    // The ring wraps at the working partitions, not the capacity.
    const int refFrames = shape.partitions + kFilterMicFrames;
    ring.refHead = StepBack(ring.refHead, refFrames);
    ring.micHead = StepBack(ring.micHead, kFilterMicFrames);
    const std::ptrdiff_t stride = FilterPlaneStride(shape.capBins);
    float* plane = state;
    const auto next = [&](int count) {
        float* p = plane;
        plane += count * stride;
        return p;
    };
    float* refBase = next(shape.capPartitions + kFilterMicFrames);
    float* micBase = next(kFilterMicFrames);
    FilterView v{};
    v.smoothedRef = next(1);
    v.smoothedMic = next(1);
    float* coeffBase = next(shape.capPartitions);
    // With 12 frames and the head at 11, frames 0, 1 and 2 lie in planes 11, 0 and 1.
    for (int j = 0; j < refFrames; ++j)
        v.ref[j] = refBase + (ring.refHead + j) % refFrames * stride;
    for (int l = 0; l < kFilterMicFrames; ++l)
        v.mic[l] = micBase + (ring.micHead + l) % kFilterMicFrames * stride;
    for (int i = 0; i < shape.partitions; ++i)
        v.coeff[i] = coeffBase + i * stride;
    v.partitions = shape.partitions;
    v.partitionScale = static_cast<float>(shape.partitionConst) / 4096.0f;
    return v;
}

} // namespace aec
