#include "stages/suppression.h"

#include "core/instance.h"

#include <cstring>

namespace aec {
namespace {

constexpr int kNoiseBytesPerBin = 4 + 2; // noise estimate, smoothed noise weight
constexpr int kNoiseFrameBytes = 2;      // frame-wide floor level

} // namespace

int NoiseStateBytes(int bins) {
    return bins * kNoiseBytesPerBin + kNoiseFrameBytes;
}

int SuppressionScratchBytes(int) {
    return 0;
}

void ResetSuppression(aec_Instance& instance) {
    const int bins = instance.params.capacity.row.fftSize / 2;
    std::memset(instance.noiseState, 0, static_cast<size_t>(NoiseStateBytes(bins)));
    instance.stages.comfortNoiseSeed = 0;
}

void SuppressNoiseAndEcho(aec_Instance& instance, Frame& frame) {
    // Not built yet: the working spectrum is the microphone spectrum.
    const int bins = instance.params.working.row.fftSize / 2;
    std::memcpy(frame.buf.workMagnitude, frame.buf.micMagnitude, static_cast<size_t>(bins) * sizeof(int32_t));
}

void ApplyNlp(aec_Instance&, Frame& frame) {
    // Not built yet: no NLP attenuation beyond the half-duplex gain, which is left unapplied.
    frame.nlpGain = frame.hdGain;
}

void AddComfortNoise(aec_Instance&, Frame&) {
    // Not built yet: no comfort noise.
}

} // namespace aec
