#pragma once

#include <cstdint>

// The small per-instance states of the level stages, kept inside the instance record.
namespace aec {

inline constexpr int16_t kTrackerFloor = -10000;

// A slow-falling and a fast-falling peak of a spectrum's level.
struct ActivityPair {
    int16_t slow;
    int16_t fast;
};

struct ReferenceDetectorState {
    ActivityPair activity;
    int16_t hangover;
    int16_t tracker1;
    int16_t tracker2;
    int16_t stepCounter;
    int16_t hdTrackers[3];
};

struct AttenuationState {
    ActivityPair activity;
    int16_t state;
    int16_t timerMs;
    int16_t level;
};

struct MicLevellingState {
    int16_t mode;
    int16_t micTracker;
    int16_t background;
    int16_t outActive;
    int16_t outInactive;
    int16_t hold;
    int16_t period;
    int16_t phase;
    int16_t closeGap;
};

// Which plane of each adaptive-filter history ring holds frame 0.
struct FilterRing {
    int16_t refHead;
    int16_t micHead;
};

struct StageStates {
    ActivityPair afterNoiseRemoval;
    ActivityPair afterEchoSuppression;
    ActivityPair afterNlp;
    ReferenceDetectorState reference;
    AttenuationState attenuation;
    MicLevellingState levelling;
    FilterRing filterRing;
    uint32_t comfortNoiseSeed;
};

} // namespace aec
