#pragma once

#include "stages/stage_states.h"

#include <cstdint>

// The reference detector: whether far-end signal is present (an activity pair with a hangover), two
// reference level trackers with a step counter, and the half-duplex gain that lowers the microphone
// while the far end clearly dominates.
namespace aec {

struct HalfDuplexSettings {
    int depth; // 0 off, 1 low, 2 moderate, 3 true
    int alg;   // 0 hard, 1 soft (less attenuation while the microphone is loud)
    int speed; // 0 .. 3
};

struct ReferenceResult {
    bool present;
    int16_t hdGain; // Q15
};

// One frame with the reference level and the microphone level (hundredths of a dB).
ReferenceResult UpdateReference(ReferenceDetectorState& s, int32_t refLevel, int32_t micLevel,
                                const HalfDuplexSettings& hd);

// The half-duplex attenuation (hundredths of a dB, 0 or below) that the curve of a depth gives for a
// far-over-near level difference; 0 up to a difference of 1499.
int32_t HalfDuplexCurve(int depth, int32_t difference);

} // namespace aec
