#pragma once

#include "stages/stage_states.h"

#include <cstdint>

// The near-end/far-end state machine that limits the output during far-end-only periods. States:
// 0 idle, 1 deciding, 2 echo only, 3 double talk, 4 towards echo only, 5 towards double talk, 6 after
// echo. Each state moves the attenuation level (hundredths of a dB) by its own step, within the
// strength's limit and 0.
namespace aec {

// One frame: near (the working spectrum after noise removal is active) and out (the spectrum after the
// NLP gain is active) move the state; returns the frame's gain in hundredths of a dB (0 or below) for an
// output at outLevel. nlpStrength 0 gives 0 always.
int32_t UpdateAttenuation(AttenuationState& s, bool near, bool out, int32_t outLevel, int nlpStrength);

// The lowest attenuation level of a strength (0 for strength 0).
int32_t AttenuationLimit(int nlpStrength);

} // namespace aec
