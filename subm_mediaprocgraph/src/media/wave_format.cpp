/*
 * Builds device formats and checks their bounds.
 */
#include "media/wave_format.h"

namespace Media {

bool WaveFormat::IsValid() const {
    // A zero rate or period is caught by PeriodFrames: 40 Hz for 20 ms gives 800 / 1000 = 0 frames
    // and is refused, while 50 Hz gives one frame and passes.
    return sampleRate <= kMaxWaveSampleRate && channels != 0 && channels <= kMaxWaveChannels &&
           periodMs <= kMaxWavePeriodMs && periods != 0 && periods <= kMaxWavePeriods && PeriodFrames() != 0;
}

WaveFormat MakeFloat32Format(uint32_t sampleRate, uint32_t channels) {
    WaveFormat format;
    format.sampleRate = sampleRate;
    format.channels = channels;
    format.sampleFormat = WaveSampleFormat::Float32;
    return format;
}

WaveFormat MakePcm16Format(uint32_t sampleRate, uint32_t channels) {
    WaveFormat format = MakeFloat32Format(sampleRate, channels);
    format.sampleFormat = WaveSampleFormat::Int16;
    return format;
}

} // namespace Media
