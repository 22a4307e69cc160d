#pragma once

#include "core/frame.h"

struct aec_Instance;

// Noise removal, echo suppression, noise estimation and suppression gains, the NLP gain and comfort
// noise, in the order of aec_Process.
namespace aec {

int NoiseStateBytes(int bins);
int SuppressionScratchBytes(int bins);

void ResetSuppression(aec_Instance& instance);

// From frame.buf.micMagnitude (and the echo estimate) to frame.buf.workMagnitude, with the half-duplex
// gain of the frame; updates the noise estimate, the presence flags (frame.buf.binFlags) and the frame's
// activity results. Needs frame.farPresent and frame.hdGain.
void SuppressNoiseAndEcho(aec_Instance& instance, Frame& frame);

// Sets frame.nlpGain and frame.outActive, the activity of frame.buf.workMagnitude under that gain
// (AttenuateNlp scales the working spectrum). Uses the shared scratch.
void ApplyNlp(aec_Instance& instance, Frame& frame);

// Adds one frame of comfort noise to the output accumulator (noise spectrum, inverse FFT, synthesis).
// Uses frame.buf.rinSpectrum and frame.buf.echoEstimate as scratch.
void AddComfortNoise(aec_Instance& instance, Frame& frame);

} // namespace aec
