#pragma once

#include "stages/stage_states.h"

#include <cstdint>

// The near-end/far-end state machine that limits how deep the NLP may attenuate. States: 0 idle,
// 1 deciding, 2 echo only, 3 double talk, 4 towards echo only, 5 towards double talk, 6 after echo.
// Each state moves the attenuation level (hundredths of a dB) by its own step, within the strength's
// limit and 0: it falls while the far end alone is heard and rises at once when both ends talk, so that
// the NLP backs off while the near end speaks.
namespace aec {

// One frame: near (the working spectrum after noise removal is active) and out (the spectrum under the
// NLP gain is active) move the state; returns nlpDb, the NLP's attenuation in hundredths of a dB (0 or
// below), held at the attenuation level or above. nlpStrength 0 gives 0 always.
int32_t UpdateAttenuation(AttenuationState& s, bool near, bool out, int32_t nlpDb, int nlpStrength);

// The lowest attenuation level of a strength (0 for strength 0).
int32_t AttenuationLimit(int nlpStrength);

} // namespace aec
