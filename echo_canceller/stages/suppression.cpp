#include "stages/suppression.h"

#include "core/instance.h"
#include "dsp/block_fft.h"
#include "dsp/fixed_point.h"
#include "dsp/log_domain.h"
#include "dsp/spectrum.h"
#include "dsp/windowing.h"
#include "options/option_word.h"
#include "stages/activity.h"
#include "stages/comfort_noise.h"
#include "stages/echo_suppressor.h"
#include "stages/noise_suppressor.h"
#include "stages/product_sums.h"
#include "stages/spectral_peaks.h"

#include <algorithm>

namespace aec {
namespace {

// The NLP gain in dB is the frame's suppression in dB times the profile's weight with Q14 scaling, so the
// weights 16384, 24576 and 32767 count as 1.0, 1.5 and 2.0.
constexpr int16_t kNlpWeights[4] = {0, 16384, 24576, 32767};
constexpr int kNlpWeightShift = 14;

int Bins(const aec_Instance& instance) {
    return instance.params.working.row.fftSize / 2;
}

NoisePlanes Noise(aec_Instance& instance) {
    return GetNoisePlanes(instance.noiseState, instance.params.capacity.row.fftSize / 2);
}

// 0x7FFF, the largest Q15 gain, counts as 1.0.
void Scale(int32_t* work, int bins, int16_t gainQ15) {
    if (gainQ15 == INT16_MAX)
        return;
    for (int k = 0; k < bins; ++k)
        work[k] = static_cast<int32_t>((int64_t{work[k]} * gainQ15) >> 15);
}

int32_t Level(const int32_t* work, int bins) {
    return SpectrumLevel(work, bins);
}

// The ratio of the two sums in hundredths of a dB, both reduced to 64 bits with one shift.
int32_t ProductRatio(const ProductSums& p) {
    if (p.power == 0)
        return 0;
    if (p.cross == 0)
        return kLogFloor;
    const unsigned __int128 larger = std::max(p.cross, p.power);
    int shift = 0;
    while ((larger >> shift) > UINT64_MAX)
        ++shift;
    const uint64_t cross = static_cast<uint64_t>(p.cross >> shift);
    const uint64_t power = static_cast<uint64_t>(p.power >> shift);
    if (cross == 0)
        return kLogFloor;
    return LogRatio(cross, power);
}

} // namespace

int NoiseStateBytes(int bins) {
    return NoiseBytes(bins);
}

int SuppressionScratchBytes(int bins) {
    return std::max({EchoSuppressorScratchBytes(bins), bins * static_cast<int>(sizeof(int32_t)),
                     ComfortNoiseScratchBytes(bins)});
}

void ResetSuppression(aec_Instance& instance) {
    const int bins = instance.params.capacity.row.fftSize / 2;
    std::fill_n(static_cast<unsigned char*>(instance.noiseState), NoiseStateBytes(bins), 0);
    instance.stages.comfortNoiseSeed = 0;
}

void SuppressNoiseAndEcho(aec_Instance& instance, Frame& frame) {
    const int bins = Bins(instance);
    FrameBuffers& b = frame.buf;
    StageStates& st = instance.stages;
    const NoisePlanes noise = Noise(instance);
    const NoiseRow& noiseRow = GetNoiseRow(OptionValue(instance, kNoiseSupp));
    const int echoSupp = OptionValue(instance, kEchoSupp);

    RemoveNoise(noise, b.micMagnitude, bins, noiseRow.factorA, b.workMagnitude);
    frame.nearActive = UpdateActivity(st.afterNoiseRemoval, Level(b.workMagnitude, bins));

    if (echoSupp != 0)
        SuppressEcho(GetEchoRow(echoSupp), b.binGains, b.echoEstimate, bins, b.shared, b.workMagnitude);
    frame.echoSuppressedActive = UpdateActivity(st.afterEchoSuppression, Level(b.workMagnitude, bins));

    Scale(b.workMagnitude, bins, frame.hdGain);
    frame.residualActive = TestActivity(st.attenuation.activity, Level(b.workMagnitude, bins));

    UpdateNoiseEstimate(noise, b.micMagnitude, bins,
                        {OptionValue(instance, kNcSpeed) != 0, !frame.nearActive && !frame.farPresent});
    MarkSpectralPeaks(b.micMagnitude, bins, frame.nearActive, b.binFlags);
    if (echoSupp != 0)
        HoldEchoFloor(GetEchoRow(echoSupp), frame.nearActive, b.echoEstimate, b.micMagnitude, bins,
                      b.workMagnitude);
    ApplyNoiseGains(noise, noiseRow, frame.nearActive, b.binFlags, bins, b.workMagnitude);
}

void ApplyNlp(aec_Instance& instance, Frame& frame) {
    const int bins = Bins(instance);
    FrameBuffers& b = frame.buf;
    const int profile = OptionValue(instance, kNlpProfile);
    if (profile == 0) {
        frame.nlpGain = frame.hdGain;
    } else {
        const int64_t logGain = ProductRatio(SumProducts(b.workMagnitude, b.micMagnitude, bins)) +
                                int64_t{MagToLog(frame.hdGain)};
        const int64_t weighted = (logGain * kNlpWeights[profile]) >> kNlpWeightShift;
        frame.nlpGain = Sat16(LogToMag(static_cast<int32_t>(std::max<int64_t>(weighted, kLogFloor))));
    }
    // The working spectrum under the NLP gain, in the shared scratch, gives the activity that the
    // attenuation state machine takes; the working spectrum itself is scaled once the state machine has
    // limited the gain.
    auto* scaled = reinterpret_cast<int32_t*>(b.shared);
    std::copy_n(b.workMagnitude, bins, scaled);
    Scale(scaled, bins, frame.nlpGain);
    frame.outActive = UpdateActivity(instance.stages.afterNlp, Level(scaled, bins));
}

void AddComfortNoise(aec_Instance& instance, Frame& frame) {
    const aec_Working& w = instance.params.working;
    const int n = w.row.fftSize;
    FrameBuffers& b = frame.buf;
    const ComfortNoiseSettings settings{OptionValue(instance, kCngLevel), OptionValue(instance, kCngType),
                                        OptionValue(instance, kCngShaping), w.rateConst1, w.rateConst2};
    // The reference spectrum and the echo estimate are no longer needed: they hold the noise spectrum and
    // the shaped noise magnitudes.
    int exp = MakeComfortNoise(settings, Noise(instance).estimate, kNoiseFraction, n,
                               instance.stages.comfortNoiseSeed, b.echoEstimate, b.shared, b.rinSpectrum);
    exp = InverseBlockFft(n, b.rinSpectrum, exp, b.work, b.shared);
    SynthesiseInto(b.work, exp, w.window, w.synthesisGain, n, w.soutFormat, instance.outAccumulator);
}

} // namespace aec
