#pragma once

#include "stages/stage_states.h"

#include <cstdint>

// Activity of a spectrum by a pair of level trackers: a slow-falling peak (0.2 dB per frame) and a
// fast-falling peak (2.4 dB per frame), both held at -100 dB or above. A level is active while the two
// peaks lie within 25 dB of each other and the fast one is at -54.99 dB or above.
namespace aec {

// Moves the pair by one frame's level and tells whether that level is active.
bool UpdateActivity(ActivityPair& pair, int32_t level);

// The same test without moving the pair.
bool TestActivity(const ActivityPair& pair, int32_t level);

} // namespace aec
