#pragma once

#include "core/frame.h"

struct aec_Instance;

// Noise removal, echo suppression, noise estimation and suppression gains, the NLP gain and comfort
// noise. This build carries the stage's memory and reset; the stages themselves are not built yet and
// pass the microphone magnitude through unchanged and add no comfort noise.
namespace aec {

int NoiseStateBytes(int bins);
int SuppressionScratchBytes(int bins);

void ResetSuppression(aec_Instance& instance);

// From frame.buf.micMagnitude (and the echo estimate) to frame.buf.workMagnitude, with the half-duplex
// gain of the frame; updates the noise estimate and frame.nearActive.
void SuppressNoiseAndEcho(aec_Instance& instance, Frame& frame);

// Sets frame.nlpGain and scales frame.buf.workMagnitude by it.
void ApplyNlp(aec_Instance& instance, Frame& frame);

// Adds one frame of comfort noise to the output accumulator (noise spectrum, inverse FFT, synthesis).
void AddComfortNoise(aec_Instance& instance, Frame& frame);

} // namespace aec
