#pragma once

#include "core/frame.h"

struct aec_Instance;

// Frame-wide level stages: the reference detector and half-duplex gain, the NLP attenuation state
// machine, companding, ARC and microphone levelling. This build carries their states, start values and
// memory; the stages themselves are not built yet and apply no gain (half-duplex 1.0, companding 1.0,
// microphone gain 0 dB, echo estimate unscaled).
namespace aec {

int ArcStateBytes(int bins);
int LevelControlScratchBytes(int bins);

void ResetLevelControl(aec_Instance& instance);

// Sets frame.hdGain from the reference magnitude and frame.micLevel.
void UpdateReferenceDetector(aec_Instance& instance, Frame& frame);
// Scales frame.buf.echoEstimate by the ARC gains.
void ApplyArc(aec_Instance& instance, Frame& frame);
// Attenuates frame.buf.workMagnitude by the state machine's level.
void AttenuateNlp(aec_Instance& instance, Frame& frame);
// Sets frame.compGain (Q13) from frame.outLevel.
void UpdateCompanding(aec_Instance& instance, Frame& frame);
void UpdateArc(aec_Instance& instance, Frame& frame);
// Moves instance.micGainDb, or asks the host through the callback.
void LevelMicrophone(aec_Instance& instance, Frame& frame);

} // namespace aec
