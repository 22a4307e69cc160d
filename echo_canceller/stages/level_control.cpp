#include "stages/level_control.h"

#include "core/instance.h"

#include <cstring>

namespace aec {
namespace {

constexpr int kArcBytesPerBin = 2 + 2; // smoothed filter gain, ARC gain
constexpr int16_t kReferenceStart = -6000;
constexpr int16_t kHdTrackerStart[3] = {-10000, -3000, -6000};
constexpr int16_t kAttenuationStart = -6000;
constexpr int16_t kOutputTrackerStart = -6000;
constexpr int16_t kUnityCompanding = 8192;

constexpr ActivityPair kIdlePair{kTrackerFloor, kTrackerFloor};

} // namespace

int ArcStateBytes(int bins) {
    return bins * kArcBytesPerBin;
}

int LevelControlScratchBytes(int) {
    return 0;
}

void ResetLevelControl(aec_Instance& instance) {
    StageStates& s = instance.stages;
    s.afterNoiseRemoval = kIdlePair;
    s.afterEchoSuppression = kIdlePair;
    s.afterNlp = kIdlePair;
    s.reference = {kIdlePair,       0, kReferenceStart,
                   kReferenceStart, 0, {kHdTrackerStart[0], kHdTrackerStart[1], kHdTrackerStart[2]}};
    s.attenuation = {kIdlePair, 0, 0, kAttenuationStart};
    s.levelling = {0, kTrackerFloor, kTrackerFloor, kOutputTrackerStart, kOutputTrackerStart, 0, 0, 0, 0};
    const int bins = instance.params.capacity.row.fftSize / 2;
    std::memset(instance.arcState, 0, static_cast<size_t>(ArcStateBytes(bins)));
}

// Not built yet: each of the following applies no gain.
void UpdateReferenceDetector(aec_Instance&, Frame& frame) {
    frame.hdGain = 0x7FFF;
}
void ApplyArc(aec_Instance&, Frame&) {}
void AttenuateNlp(aec_Instance&, Frame&) {}
void UpdateCompanding(aec_Instance&, Frame& frame) {
    frame.compGain = kUnityCompanding;
}
void UpdateArc(aec_Instance&, Frame&) {}
void LevelMicrophone(aec_Instance& instance, Frame&) {
    instance.micGainDb = 0;
}

} // namespace aec
