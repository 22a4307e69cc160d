#pragma once

#include <cstddef>
#include <cstdint>

namespace Media {

// Devices move audio in periods of this length, this many at a time.
inline constexpr uint32_t kWavePeriodMs = 20;
inline constexpr uint32_t kWavePeriods = 4;
// Bounds of a format that a device may be asked for.
inline constexpr uint32_t kMaxWaveSampleRate = 384000;
inline constexpr uint32_t kMaxWaveChannels = 32;
inline constexpr uint32_t kMaxWavePeriodMs = 1000;
inline constexpr uint32_t kMaxWavePeriods = 16;

enum class WaveDirection { Capture, Playback };
enum class WaveSampleFormat { Float32, Int16 };

// The format a device is opened with: interleaved samples, little-endian.
struct WaveFormat {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    WaveSampleFormat sampleFormat = WaveSampleFormat::Float32;
    uint32_t periodMs = kWavePeriodMs;
    uint32_t periods = kWavePeriods;

    uint32_t BitsPerSample() const { return sampleFormat == WaveSampleFormat::Float32 ? 32 : 16; }
    bool IsFloat() const { return sampleFormat == WaveSampleFormat::Float32; }
    // Bytes of one sample of every channel.
    uint32_t BlockAlign() const { return channels * BitsPerSample() / 8; }
    uint32_t PeriodFrames() const { return static_cast<uint32_t>(uint64_t{sampleRate} * periodMs / 1000); }
    size_t PeriodBytes() const { return size_t{PeriodFrames()} * BlockAlign(); }
    // Every field set within its bound and a period of at least one frame.
    bool IsValid() const;

    friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

WaveFormat MakeFloat32Format(uint32_t sampleRate, uint32_t channels);
WaveFormat MakePcm16Format(uint32_t sampleRate, uint32_t channels);

} // namespace Media
