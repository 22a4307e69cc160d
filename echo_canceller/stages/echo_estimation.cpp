#include "stages/echo_estimation.h"

#include "core/instance.h"

#include <cstring>

namespace aec {
namespace {

constexpr int kEchoModelBytesPerBin = 4 + 2 + 2; // mean, two peak-hold levels
constexpr int kFilterHistoryFrames = 8;
constexpr int kFilterFixedFloats = kFilterHistoryFrames * 2 + 2; // microphone history, two smoothed values

} // namespace

int EchoModelStateBytes(int bins) {
    return bins * kEchoModelBytesPerBin;
}

int FilterStateBytes(int bins, int partitions, KernelFamily) {
    // Reference history of partitions + 8 frames, the fixed part and one coefficient per partition;
    // N/2 is a multiple of 8, so both vector forms hold the same content without padding.
    return bins * (2 * partitions + kFilterFixedFloats) * static_cast<int>(sizeof(float));
}

int EchoEstimationScratchBytes(int, int) {
    return 0;
}

void ResetEchoEstimation(aec_Instance& instance) {
    const aec_Capacity& cap = instance.params.capacity;
    const int bins = cap.row.fftSize / 2;
    std::memset(instance.echoModelState, 0, static_cast<size_t>(EchoModelStateBytes(bins)));
    std::memset(instance.filterState, 0,
                static_cast<size_t>(FilterStateBytes(bins, cap.maxPartitions,
                                                     ChooseKernelFamily(instance.params.cpuFeatures))));
}

void EstimateEcho(aec_Instance& instance, Frame& frame) {
    // Not built yet: no echo in any bin.
    const int bins = instance.params.working.row.fftSize / 2;
    std::memset(frame.buf.echoEstimate, 0, static_cast<size_t>(bins) * sizeof(int32_t));
    std::memset(frame.buf.binGains, 0, static_cast<size_t>(bins) * sizeof(int16_t));
}

} // namespace aec
