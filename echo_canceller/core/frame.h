#pragma once

#include <cstdint>

// What one call of aec_Process hands from stage to stage: the scratch buffers of the frame and the
// frame-wide values. Spectra are 16-bit blocks with an exponent (see dsp/block_fft.h); magnitudes are
// 32-bit Q15 over N/2 bins (see dsp/spectrum.h).
namespace aec {

struct FrameBuffers {
    int16_t* rinSpectrum;   // N + 2
    int16_t* sinSpectrum;   // N + 2
    int16_t* work;          // N + 2: windowed frames, noise and output spectra
    int32_t* refMagnitude;  // N / 2
    int32_t* micMagnitude;  // N / 2
    int32_t* workMagnitude; // N / 2: the processed magnitude
    int32_t* echoEstimate;  // N / 2
    int16_t* binGains;      // N / 2: the filter's echo gains, then the per-bin output gains
    uint8_t* binFlags;      // N / 2: activity and presence flags
    unsigned char* shared;  // FFT and stage scratch
    int32_t sharedBytes;
};

struct Frame {
    FrameBuffers buf;
    int rinExp = 0;
    int sinExp = 0;
    int32_t micLevel = 0; // hundredths of a dB
    int32_t outLevel = 0;
    int16_t hdGain = 0x7FFF;           // Q15, half-duplex gain
    int16_t nlpGain = 0x7FFF;          // Q15
    int16_t compGain = 8192;           // Q13, companding gain
    bool farPresent = false;           // the reference detector's hangover runs
    bool nearActive = false;           // the working spectrum after noise removal is active
    bool echoSuppressedActive = false; // ... and after echo suppression
    bool residualActive = false;       // ... after the half-duplex gain, against the output trackers
    bool outActive = false;            // the spectrum after the NLP gain is active
};

} // namespace aec
