#pragma once

#include "core/frame.h"

struct aec_Instance;

// Frame-wide level stages: the reference detector and half-duplex gain, the NLP attenuation state
// machine, companding, ARC and microphone levelling, in the order of aec_Process.
namespace aec {

int ArcStateBytes(int bins);
int LevelControlScratchBytes(int bins);

void ResetLevelControl(aec_Instance& instance);

// Sets frame.hdGain and frame.farPresent from the reference magnitude and frame.micLevel.
void UpdateReferenceDetector(aec_Instance& instance, Frame& frame);
// Scales frame.buf.echoEstimate by the ARC gains (arcLevel not 0).
void ApplyArc(aec_Instance& instance, Frame& frame);
// Scales frame.buf.workMagnitude by frame.nlpGain, its attenuation beyond the half-duplex gain limited by
// the state machine's level (needs frame.nearActive, outActive); updates frame.nlpGain.
void AttenuateNlp(aec_Instance& instance, Frame& frame);
// Sets frame.compGain (Q13) from frame.outLevel.
void UpdateCompanding(aec_Instance& instance, Frame& frame);
// Moves the ARC gains by the filter's gains (frame.buf.binGains).
void UpdateArc(aec_Instance& instance, Frame& frame);
// Moves instance.micGainDb (applied to the next frame), or asks the host through the callback.
void LevelMicrophone(aec_Instance& instance, Frame& frame);

} // namespace aec
