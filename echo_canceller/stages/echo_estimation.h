#pragma once

#include "core/frame.h"
#include "stages/kernel_family.h"

#include <cstdint>

struct aec_Instance;

// Echo estimation: the echo model (peak hold of the reference's transients) and the adaptive filter
// (per-bin, per-partition correlation of reference and microphone transients), combined into the echo
// estimate (ARC scales it afterwards, see level_control.h).
namespace aec {

// Bytes of the per-bin states for bins bins (N/2) and partitions tail partitions.
int EchoModelStateBytes(int bins);
int FilterStateBytes(int bins, int partitions, KernelFamily family);
// Bytes of the frame scratch the stage needs in the shared area.
int EchoEstimationScratchBytes(int bins, int partitions);

void ResetEchoEstimation(aec_Instance& instance);

// Runs when echoSupp is not 0: fills frame.buf.echoEstimate and frame.buf.binGains (the filter's echo
// gains, Q15) from the reference and microphone magnitudes; uses frame.buf.binFlags for the filter's
// activity mask.
void EstimateEcho(aec_Instance& instance, Frame& frame);

} // namespace aec
