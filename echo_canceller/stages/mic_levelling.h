#pragma once

#include "stages/stage_states.h"

#include <cstdint>

// Microphone levelling: watches the microphone's speech peaks, the background and the output, and once
// per period after speech has been followed by a pause proposes a gain step from -2 (lower a lot) to +2
// (raise a lot), or 0.
namespace aec {

struct LevellingInput {
    int32_t micLevel;
    int32_t outLevel;
    bool active; // near-end speech in this frame
    bool fast;   // micspeed 1
};

// One levelling step.
int LevellingStep(MicLevellingState& s, const LevellingInput& in);

// A frame's result: the step runs twice, and the second result counts unless it is 0.
int LevellingResult(MicLevellingState& s, const LevellingInput& in);

// The internal gain after a result, limited by miclimits (0 .. 3).
int16_t NextMicGain(int16_t gainDb, int result, int micLimits);

} // namespace aec
