#include "stages/reference_detector.h"

#include "dsp/fixed_point.h"
#include "dsp/log_domain.h"
#include "stages/activity.h"

#include <algorithm>

namespace aec {
namespace {

constexpr int16_t kHangover = 80;
constexpr int16_t kHangoverStep = 20;
constexpr int32_t kTracker1Fall = 6;
constexpr int32_t kTracker2Fall = 24;
constexpr int32_t kTrackerLowest = -6000;
constexpr int32_t kTracker1Above2 = 1200;
constexpr int32_t kStepSize = 603;
constexpr int16_t kMaxStep = 3;

// The half-duplex trackers: far-end level, near-end level, and the attenuation now applied.
constexpr int kFar = 0;
constexpr int kNear = 1;
constexpr int kApplied = 2;
constexpr int32_t kLevelFall = 60; // 0.6 dB per frame for both level trackers

// The curves over the level difference: from 15 dB of difference on, the range 15 .. 30 dB is spread
// over the 31 points of 1 dB from -30 to 0 dB; each depth falls linearly in dB from 0 to its deepest
// attenuation (the choice for the curves: straight lines in dB).
constexpr int32_t kLeastDifference = 1499;
constexpr int32_t kCurveRange = 3000;
constexpr int32_t kCurvePoint = 100;
constexpr int32_t kDeepest[4] = {0, 600, 1500, 4000};
// How fast the applied attenuation follows the curve, hundredths of a dB per frame, by hdSpeed.
constexpr int32_t kSpeedSteps[4] = {100, 300, 600, 1200};
// The soft algorithm takes the attenuation back to 0 as the microphone rises from -25 to -10 dB.
constexpr int32_t kSoftFrom = -2500;
constexpr int32_t kSoftTo = -1000;

int32_t CurvePoint(int depth, int32_t index) {
    return -kDeepest[depth] * index / (kCurveRange / kCurvePoint);
}

int32_t SoftCorrection(int32_t attenuation, int32_t micLevel) {
    if (micLevel <= kSoftFrom)
        return attenuation;
    if (micLevel >= kSoftTo)
        return 0;
    return attenuation * (kSoftTo - micLevel) / (kSoftTo - kSoftFrom);
}

int16_t StepCounter(int16_t counter, int32_t tracker1) {
    if (-tracker1 > kStepSize * counter + kStepSize)
        return static_cast<int16_t>(std::min<int>(counter + 1, kMaxStep));
    if (-tracker1 < kStepSize * counter - kStepSize)
        return static_cast<int16_t>(std::max(counter - 1, 0));
    return counter;
}

int16_t Track(int16_t tracker, int32_t fall, int32_t level) {
    return static_cast<int16_t>(
        std::clamp(std::max(tracker - fall, level), int32_t{kTrackerFloor}, int32_t{INT16_MAX}));
}

} // namespace

int32_t HalfDuplexCurve(int depth, int32_t difference) {
    depth = std::clamp(depth, 0, 3);
    if (depth == 0 || difference <= kLeastDifference)
        return 0;
    // Differences below 30 dB are scaled up to the whole range of the curve.
    const int32_t x = difference < kCurveRange ? (difference - kLeastDifference - 1) * 2 : kCurveRange;
    const int32_t index = std::min(x / kCurvePoint, kCurveRange / kCurvePoint - 1);
    const int32_t frac = x - index * kCurvePoint;
    const int32_t a = CurvePoint(depth, index);
    const int32_t b = CurvePoint(depth, index + 1);
    return a + (b - a) * frac / kCurvePoint;
}

ReferenceResult UpdateReference(ReferenceDetectorState& s, int32_t refLevel, int32_t micLevel,
                                const HalfDuplexSettings& hd) {
    if (UpdateActivity(s.activity, refLevel))
        s.hangover = kHangover;
    s.hangover = static_cast<int16_t>(std::max(s.hangover - kHangoverStep, 0));
    const bool present = s.hangover > 0;
    if (present) {
        const int32_t t2 = std::max({s.tracker2 - kTracker2Fall, refLevel, kTrackerLowest});
        const int32_t t1 =
            std::min(std::max({s.tracker1 - kTracker1Fall, refLevel, kTrackerLowest}), t2 + kTracker1Above2);
        s.tracker1 = Sat16(t1);
        s.tracker2 = Sat16(t2);
    }

    int16_t gain = INT16_MAX;
    s.hdTrackers[kFar] = Track(s.hdTrackers[kFar], kLevelFall, refLevel);
    s.hdTrackers[kNear] = Track(s.hdTrackers[kNear], kLevelFall, micLevel);
    const int depth = std::clamp(hd.depth, 0, 3);
    if (depth != 0) {
        int32_t target = HalfDuplexCurve(depth, s.hdTrackers[kFar] - s.hdTrackers[kNear]);
        if (hd.alg == 1)
            target = SoftCorrection(target, micLevel);
        const int32_t step = kSpeedSteps[std::clamp(hd.speed, 0, 3)];
        const int32_t applied = std::clamp<int32_t>(s.hdTrackers[kApplied], -kDeepest[depth], 0);
        s.hdTrackers[kApplied] = static_cast<int16_t>(std::clamp(target, applied - step, applied + step));
        gain = Sat16(LogToMag(s.hdTrackers[kApplied]));
    }
    s.stepCounter = StepCounter(s.stepCounter, s.tracker1);
    return {present, gain};
}

} // namespace aec
