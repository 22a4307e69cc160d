/*
 * Joins the frame-wide level stages to the instance: each function reads its options and frame
 * levels, hands them to a stage's arithmetic together with that stage's kept state, and puts the
 * result in the frame or the instance. The half-duplex gain set by the reference detector is read
 * again by the NLP attenuation, so the detector has to run first. ARC gains persist between calls
 * in instance.arcState, where one function moves them and another applies them. Loops cover the
 * working row's bins, while stored planes are laid out and cleared by the capacity's.
 */
#include "stages/level_control.h"

#include "core/instance.h"
#include "dsp/fixed_point.h"
#include "dsp/log_domain.h"
#include "dsp/spectrum.h"
#include "options/option_word.h"
#include "stages/activity.h"
#include "stages/arc.h"
#include "stages/companding.h"
#include "stages/mic_levelling.h"
#include "stages/nlp_attenuation.h"
#include "stages/reference_detector.h"

#include <cstring>

namespace aec {
namespace {

constexpr int16_t kReferenceStart = -6000;
constexpr int16_t kHdTrackerStart[3] = {-10000, -3000, -6000};
constexpr int16_t kAttenuationStart = -6000;
constexpr int16_t kOutputTrackerStart = -6000;

constexpr ActivityPair kIdlePair{kTrackerFloor, kTrackerFloor};

int Bins(const aec_Instance& instance) {
    return instance.params.working.row.fftSize / 2;
}

// The stride comes from the capacity row, so the planes keep their places whatever size the
// working row has.
ArcPlanes Arc(aec_Instance& instance) {
    return GetArcPlanes(instance.arcState, instance.params.capacity.row.fftSize / 2);
}

} // namespace

int ArcStateBytes(int bins) {
    return ArcBytes(bins);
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
    // Clearing by capacity also zeroes the bins that the present working size does not reach.
    std::memset(instance.arcState, 0, static_cast<size_t>(ArcStateBytes(bins)));
}

void UpdateReferenceDetector(aec_Instance& instance, Frame& frame) {
    const HalfDuplexSettings hd{OptionValue(instance, kHdDepth), OptionValue(instance, kHdAlg),
                                OptionValue(instance, kHdSpeed)};
    const int32_t refLevel = SpectrumLevel(frame.buf.refMagnitude, Bins(instance));
    const ReferenceResult r = UpdateReference(instance.stages.reference, refLevel, frame.micLevel, hd);
    frame.farPresent = r.present;
    frame.hdGain = r.hdGain;
}

void ApplyArc(aec_Instance& instance, Frame& frame) {
    if (OptionValue(instance, kArcLevel) != 0)
        ScaleByArc(Arc(instance), Bins(instance), frame.buf.echoEstimate);
}

void AttenuateNlp(aec_Instance& instance, Frame& frame) {
    const int bins = Bins(instance);
    int32_t* work = frame.buf.workMagnitude;
    AttenuationState& s = instance.stages.attenuation;
    // The state machine limits the NLP's own attenuation, beyond the half-duplex gain it contains.
    const int32_t hdDb = MagToLog(frame.hdGain);
    // Subtracting logs takes the half-duplex part out of the gain. With nlpGain at -3000 and
    // hdGain at -1000, nlpDb is -2000; a level of -1500 then limits it to -1500, and the new gain
    // stands at -2500.
    const int32_t nlpDb = MagToLog(frame.nlpGain) - hdDb;
    const int32_t limitedDb =
        UpdateAttenuation(s, frame.nearActive, frame.outActive, nlpDb, OptionValue(instance, kNlpStrength));
    // The gain is rewritten only when the limit makes it shallower, so an unlimited gain is not
    // rounded by a trip through the log domain.
    if (limitedDb > nlpDb)
        frame.nlpGain = Sat16(LogToMag(hdDb + limitedDb));
    // INT16_MAX stands for unity here. Multiplying by it would still lose a little: 1000 x 32767
    // >> 15 is 999.
    if (frame.nlpGain != INT16_MAX) {
        const int64_t gain = frame.nlpGain; // Q15
        for (int k = 0; k < bins; ++k)
            work[k] = static_cast<int32_t>((work[k] * gain) >> 15);
    }
    // The state machine's own pair follows the output as it leaves; the residual test of the next
    // frame compares with it.
    UpdateActivity(s.activity, SpectrumLevel(work, bins));
}

void UpdateCompanding(aec_Instance& instance, Frame& frame) {
    frame.compGain = CompandingGain(OptionValue(instance, kCompProfile), frame.outLevel);
}

void UpdateArc(aec_Instance& instance, Frame& frame) {
    const int arcLevel = OptionValue(instance, kArcLevel);
    // With either option off the gains stand still and keep their last values.
    if (arcLevel == 0 || OptionValue(instance, kEchoSupp) == 0)
        return;
    UpdateArcGains(Arc(instance), frame.buf.binGains, Bins(instance),
                   frame.nearActive && frame.residualActive, arcLevel);
}

void LevelMicrophone(aec_Instance& instance, Frame& frame) {
    const aec_Config& config = instance.params.config;
    const bool internal = OptionValue(instance, kMicLevelling) == 1;
    // With neither internal levelling nor a callback nobody would use a result, so the trackers
    // and timers are not stepped either.
    if (!internal && config.callback == nullptr) {
        instance.micGainDb = 0;
        return;
    }
    const LevellingInput in{frame.micLevel, frame.outLevel, frame.echoSuppressedActive,
                            OptionValue(instance, kMicSpeed) == 1};
    const int result = LevellingResult(instance.stages.levelling, in);
    if (internal) {
        instance.micGainDb = NextMicGain(instance.micGainDb, result, OptionValue(instance, kMicLimits));
        return;
    }
    // The host is asked to make the change itself, so no internal gain is kept beside it.
    instance.micGainDb = 0;
    if (result != 0)
        config.callback(config.user, 0, result);
}

} // namespace aec
