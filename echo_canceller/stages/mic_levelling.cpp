/*
 * Follows speech peaks, background and output level in slow trackers and turns them into gain
 * steps. Each step first updates the trackers and counters, then decides only if the period has
 * run out and speech has been followed by a pause. The mode selects the thresholds for that
 * decision, and the decision may change the mode for the next one. A frame takes two steps, so
 * every count here runs down twice per frame.
 */
#include "stages/mic_levelling.h"

#include <algorithm>

namespace aec {
namespace {

enum Mode : int16_t { kWatching = 0, kRaising = 1, kHolding = 2 };

// Periods and holds count steps: 50 steps last 25 frames, and a hold of 1500 lasts 750 frames.
constexpr int16_t kFastPeriod = 25;
constexpr int16_t kSlowPeriod = 50;
constexpr int16_t kHoldingPeriods = 3;
constexpr int16_t kFastHold = 750;
constexpr int16_t kSlowHold = 1500;
constexpr int16_t kPhaseSpeech = 1;
constexpr int16_t kPhasePause = 2;
constexpr int32_t kCloseGap = 500;
constexpr int32_t kLoudBackground = -999;

constexpr int kStepDb[5] = {-3, -1, 0, 1, 3};
struct Limits {
    int16_t low;
    int16_t high;
};
constexpr Limits kLimits[4] = {{-12, 12}, {-12, 18}, {-12, 24}, {-18, 24}};

// An output tracker falls by 0.03 dB while at or above the level, else rises by at most 1 dB towards it.
int16_t FollowOutput(int16_t tracker, int32_t level) {
    if (tracker >= level)
        return static_cast<int16_t>(std::max(tracker - 3, -32768));
    return static_cast<int16_t>(tracker + std::min(100, level - tracker));
}

void Observe(MicLevellingState& s, const LevellingInput& in) {
    if (in.active) {
        s.phase = kPhaseSpeech;
        // The peak tracker jumps up to a louder level at once but falls by only 1 per step.
        s.micTracker = static_cast<int16_t>(std::max(s.micTracker - 1, in.micLevel));
        s.outActive = FollowOutput(s.outActive, in.outLevel);
    } else {
        // Only speech can lead to a pause. The pause then stays pending until a decision uses it
        // or new speech replaces it.
        if (s.phase == kPhaseSpeech)
            s.phase = kPhasePause;
        s.background = static_cast<int16_t>(s.background + (s.background < in.micLevel ? 10 : -3));
        s.outInactive = FollowOutput(s.outInactive, in.outLevel);
    }
    s.closeGap = s.outActive - s.outInactive < kCloseGap ? 1 : 0;
}

// Starts raising: hold set, the tracker restarts from the microphone level.
int Restart(MicLevellingState& s, const LevellingInput& in, int16_t hold) {
    s.mode = kRaising;
    s.hold = hold;
    s.micTracker = static_cast<int16_t>(in.micLevel);
    return -2;
}

int Watch(MicLevellingState& s, const LevellingInput& in, int16_t hold) {
    const int32_t t = s.micTracker;
    if (t >= -499)
        return Restart(s, in, hold);
    if (t >= -999)
        return -1;
    if (t < -1800)
        return 2;
    // Holding is entered only from this middle range, -1800 to -1000, and only after the hold has
    // run out.
    if (s.hold == 0)
        s.mode = kHolding;
    return 0;
}

int Raise(MicLevellingState& s, const LevellingInput& in, int16_t hold) {
    const int32_t t = s.micTracker;
    if (t < -2800) {
        s.mode = kWatching;
        s.hold = hold;
        return 2;
    }
    if (t >= -999) {
        // The old peak is dropped so that the next decision rests on levels seen after this
        // lowering; mode and hold stay as they are.
        s.micTracker = static_cast<int16_t>(in.micLevel);
        return -2;
    }
    if (t < -1800)
        return 1;
    if (s.hold == 0)
        s.mode = kHolding;
    return 0;
}

int Hold(MicLevellingState& s, const LevellingInput& in, int16_t hold) {
    const int32_t t = s.micTracker;
    if (t >= -99)
        return Restart(s, in, hold);
    if (t >= -499)
        return -1;
    const bool quietOutput = s.outActive < -2300;
    // From -500 down to -1300 the result is 0 whatever the output. From -1301 to -1800 it is 0
    // unless the output is quiet: -1500 gives 1 with outActive at -2500, but 0 at -2000.
    if ((t >= -999 && quietOutput) || (t >= -1800 && (t >= -1300 || !quietOutput)))
        return 0;
    return 1;
}

} // namespace

int LevellingStep(MicLevellingState& s, const LevellingInput& in) {
    Observe(s, in);
    if (s.hold > 0)
        --s.hold;
    if (s.period > 0)
        --s.period;
    if (s.period > 0 || s.phase != kPhasePause)
        return 0;
    // Using up the pause means that new speech and another pause must come before the next
    // decision.
    s.phase = 0;
    s.closeGap = 0;
    const int16_t period = in.fast ? kFastPeriod : kSlowPeriod;
    const int16_t hold = in.fast ? kFastHold : kSlowHold;
    // A loud background overrides the mode's own thresholds and leaves mode and hold unchanged.
    if (s.background >= kLoudBackground) {
        s.period = kSlowPeriod;
        return -2;
    }
    switch (s.mode) {
    case kWatching:
        s.period = period;
        return Watch(s, in, hold);
    case kRaising:
        s.period = period;
        return Raise(s, in, hold);
    default:
        s.period = static_cast<int16_t>(period * kHoldingPeriods);
        return Hold(s, in, hold);
    }
}

int LevellingResult(MicLevellingState& s, const LevellingInput& in) {
    // At most one of the two steps decides, because a decision clears the phase and starts a new
    // period. With period at 2 in a pause, the first step returns 0 and the second decides.
    const int first = LevellingStep(s, in);
    const int second = LevellingStep(s, in);
    return second != 0 ? second : first;
}

int16_t NextMicGain(int16_t gainDb, int result, int micLimits) {
    if (result == 0)
        return gainDb;
    const Limits& l = kLimits[std::clamp(micLimits, 0, 3)];
    // With limits -12 to 12, a gain of 11 and a result of 2 give 14, held to 12. A result of 0
    // returns earlier, so changed limits take effect only at the next nonzero result.
    const int next = gainDb + kStepDb[std::clamp(result, -2, 2) + 2];
    return static_cast<int16_t>(std::clamp<int>(next, l.low, l.high));
}

} // namespace aec
