#pragma once

#include <memory>
#include <string>

// The echo cancellers the quality harness compares: each takes 20 ms frames of float samples (full
// scale +-1.0) of the microphone and the loudspeaker reference and gives the processed microphone.
class EchoPeer {
public:
    virtual ~EchoPeer() = default;
    // Samples by which the output lags the microphone input.
    virtual int OutputDelay() const = 0;
    virtual void Process(const float* mic, const float* far, float* out) = 0;
};

// Our engine with option words; kernelFeatures replaces the processor features the filter may use
// (bit 0 SSE2, bit 1 AVX), -1 keeps what the processor reports.
std::unique_ptr<EchoPeer> MakeOurEngine(int rate, const std::string& words, int kernelFeatures);
// None when the library was not found at build time.
std::unique_ptr<EchoPeer> MakeSpeexPeer(int rate, int tailMs);
std::unique_ptr<EchoPeer> MakeWebRtcPeer(int rate, int delayMs);
