/*
 * Processes one frame by windowed overlap-add. Both inputs enter their histories and become
 * spectra and magnitudes, the stages reshape the working magnitude, and the result returns as
 * gains on the microphone spectrum. The frame's values travel in a Frame over the scratch block,
 * while histories, levels and stage states persist in the instance. The order is fixed, since
 * later steps read what earlier ones left in the shared buffers.
 */
#include "core/instance.h"
#include "core/memory_layout.h"
#include "dsp/block_fft.h"
#include "dsp/sample_io.h"
#include "dsp/spectrum.h"
#include "dsp/windowing.h"
#include "options/option_word.h"
#include "stages/echo_estimation.h"
#include "stages/level_control.h"
#include "stages/suppression.h"

#include <cstring>

namespace {

using namespace aec;

// Steps before the stages: histories, the reference and microphone spectra and the microphone level.
void Analyse(aec_Instance& instance, const void* sin, const void* rin, Frame& frame) {
    const aec_Working& w = instance.params.working;
    const int n = w.row.fftSize;
    FrameBuffers& b = frame.buf;
    // This history is delaySamples longer than the microphone's, while the window below still
    // takes n samples from its start. The reference is thus that much older: 1920 samples for 40
    // ms at 48000 Hz.
    PushHistory(instance.rinHistory, n + w.delaySamples, rin, w.row.frame, w.rinFormat);
    PushHistory(instance.sinHistory, n, sin, w.row.frame, w.sinFormat);

    int exp = WindowFrame(instance.rinHistory, w.rinFormat, w.window, n, b.work);
    frame.rinExp = ForwardBlockFft(n, b.work, exp, b.rinSpectrum, b.shared);
    MagnitudeSpectrum(b.rinSpectrum, frame.rinExp, n, w.row.log2Size, b.refMagnitude);

    // The work buffer is free again because the reference spectrum has its own; the exponent
    // travels with each block and must be kept beside it.
    exp = WindowFrame(instance.sinHistory, w.sinFormat, w.window, n, b.work);
    frame.sinExp = ForwardBlockFft(n, b.work, exp, b.sinSpectrum, b.shared);
    // The gain was settled by an earlier frame. Applied before the magnitudes are taken, it counts
    // in the level and also reaches the output.
    if (instance.micGainDb != 0)
        frame.sinExp = ApplyGain(b.sinSpectrum, frame.sinExp, n, DbToGain(instance.micGainDb));
    MagnitudeSpectrum(b.sinSpectrum, frame.sinExp, n, w.row.log2Size, b.micMagnitude);
    const bool hpf = GetField(instance.params.config.options, kHpf) != 0;
    // Bin 0, the constant part, is cleared even with the high-pass off; with it on, the first
    // highPassWidth bins are. The complex spectrum is not changed here.
    for (int k = 0; k < (hpf ? w.highPassWidth : 1); ++k)
        b.micMagnitude[k] = 0;

    frame.micLevel = SpectrumLevel(b.micMagnitude, n / 2);
    instance.status.micLevel = frame.micLevel;
    instance.micLevel = static_cast<int16_t>(frame.micLevel);
}

// The estimation, suppression and level stages, in their fixed order.
void RunStages(aec_Instance& instance, Frame& frame) {
    const int bins = instance.params.working.row.fftSize / 2;
    UpdateReferenceDetector(instance, frame);
    if (GetField(instance.params.config.options, kEchoSupp) != 0) {
        EstimateEcho(instance, frame);
        ApplyArc(instance, frame);
    } else {
        // Scratch contents do not carry a meaning from frame to frame, so with echo suppression
        // off the estimate and gains must be zeroed for the stages that follow.
        std::memset(frame.buf.echoEstimate, 0, static_cast<size_t>(bins) * sizeof(int32_t));
        std::memset(frame.buf.binGains, 0, static_cast<size_t>(bins) * sizeof(int16_t));
    }
    SuppressNoiseAndEcho(instance, frame);
    ApplyNlp(instance, frame);
    AttenuateNlp(instance, frame);
    // The output level is taken after the NLP steps and before comfort noise, so the added noise
    // does not count in it.
    frame.outLevel = SpectrumLevel(frame.buf.workMagnitude, bins);
    instance.outLevel = static_cast<int16_t>(frame.outLevel);
    UpdateCompanding(instance, frame);
    UpdateArc(instance, frame);
    LevelMicrophone(instance, frame);
    AddComfortNoise(instance, frame);
}

// The microphone spectrum under the per-bin gains, back to time and into the accumulator.
void Synthesise(aec_Instance& instance, Frame& frame) {
    const aec_Working& w = instance.params.working;
    const int n = w.row.fftSize;
    FrameBuffers& b = frame.buf;
    // The stages worked on magnitudes alone. Comparing the processed with the microphone magnitude
    // gives a gain per bin, and applying it to the complex spectrum keeps the microphone's phase.
    // The gains overwrite the echo gains in the same buffer.
    BinGains(b.workMagnitude, b.micMagnitude, n / 2, b.binGains);
    int exp = ApplyBinGains(b.sinSpectrum, frame.sinExp, b.binGains, frame.compGain, n);
    exp = InverseBlockFft(n, b.sinSpectrum, exp, b.work, b.shared);
    SynthesiseInto(b.work, exp, w.window, w.synthesisGain, n, w.soutFormat, instance.outAccumulator);
}

} // namespace

int aec_Process(aec_Instance* instance, const void* sin, const void* rin, void* sout) {
    if (!aec_IsInstance(instance) || sin == nullptr || rin == nullptr || sout == nullptr)
        return 0;
    Frame frame;
    // The pointers are worked out for each frame, so a changed configuration needs no separate
    // layout step.
    frame.buf = LayoutScratch(instance->scratchBase, instance->params);
    Analyse(*instance, sin, rin, frame);
    RunStages(*instance, frame);
    Synthesise(*instance, frame);
    const aec_Working& w = instance->params.working;
    // The frame can be taken only after this frame's window has been added, as its samples still
    // lacked that last share.
    PopOutput(instance->outAccumulator, w.row.fftSize, w.row.frame, w.soutFormat, sout);
    return 1;
}
