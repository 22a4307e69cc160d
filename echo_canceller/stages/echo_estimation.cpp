/*
 * Turns reference and microphone magnitudes into the frame's echo estimate: the adaptive filter
 * gives a gain per bin, the echo model a decaying magnitude per bin, and their product is the
 * estimate. Both keep state in the instance between frames, laid out for the capacity's bins. A
 * reset must come before the first frame, as the model's levels start at the log floor, not at
 * zero.
 */
#include "stages/echo_estimation.h"

#include "core/instance.h"
#include "dsp/fixed_point.h"
#include "options/option_word.h"
#include "stages/adaptive_filter.h"
#include "stages/echo_model.h"

#include <cstring>

namespace aec {
namespace {

FilterShape ShapeOf(const aec_Params& p) {
    return {p.capacity.row.fftSize / 2, p.capacity.maxPartitions, p.working.row.fftSize / 2,
            p.working.partitions, p.working.partitionConst};
}

} // namespace

int EchoModelStateBytes(int bins) {
    return EchoModelBytes(bins);
}

int FilterStateBytes(int bins, int partitions, KernelFamily) {
    // Every form keeps the same planes, so the form may change after the state is laid out.
    return FilterStateFloats(bins, partitions) * static_cast<int>(sizeof(float));
}

int EchoEstimationScratchBytes(int, int) {
    return 0; // the filter's activity mask is the frame's flag buffer
}

void ResetEchoEstimation(aec_Instance& instance) {
    const aec_Capacity& cap = instance.params.capacity;
    const int bins = cap.row.fftSize / 2;
    ResetEchoModel(GetEchoModelPlanes(instance.echoModelState, bins), bins);
    std::memset(instance.filterState, 0,
                static_cast<size_t>(FilterStateBytes(bins, cap.maxPartitions,
                                                     ChooseKernelFamily(instance.params.cpuFeatures))));
    // The ring restarts together with the cleared planes, so that no old position is applied to an
    // empty history.
    instance.stages.filterRing = {0, 0};
}

void EstimateEcho(aec_Instance& instance, Frame& frame) {
    const aec_Params& p = instance.params;
    const FilterShape shape = ShapeOf(p);
    FrameBuffers& b = frame.buf;
    const FilterView view =
        AdvanceFilter(static_cast<float*>(instance.filterState), shape, instance.stages.filterRing);
    GetFilterKernel(ChooseKernelFamily(p.cpuFeatures))(view, b.refMagnitude, b.micMagnitude, shape.bins,
                                                       b.binFlags, b.binGains);

    const uint64_t word = p.config.options;
    const EchoDecay decay =
        GetEchoDecay(static_cast<int>(GetField(word, kTailMs)), static_cast<int>(GetField(word, kEchoSupp)));
    // The planes are located with capBins, not the working bins; another stride would find the
    // levels in the wrong place. The call leaves the bare model magnitude in echoEstimate, which
    // the loop below scales in place: a gain of 16384 turns 1000 into 500.
    UpdateEchoModel(GetEchoModelPlanes(instance.echoModelState, shape.capBins), b.refMagnitude, shape.bins,
                    decay, b.echoEstimate);
    // The echo estimate: the model's magnitude times the filter's gain (Q15).
    for (int k = 0; k < shape.bins; ++k)
        b.echoEstimate[k] = Sat32((int64_t{b.echoEstimate[k]} * b.binGains[k]) >> 15);
}

} // namespace aec
