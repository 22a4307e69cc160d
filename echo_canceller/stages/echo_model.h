#pragma once

#include <cstdint>

// The echo model: per bin, a peak hold of the reference's transient magnitude (the part above twice its
// long-term mean) that decays at a rate set by the tail length. Its state lies in block 0 as three
// planes strided by the capacity's bins: the means (32-bit), the first and the second hold level
// (16-bit, hundredths of a dB).
namespace aec {

struct EchoModelPlanes {
    int32_t* mean;
    int16_t* level1;
    int16_t* level2;
};

int EchoModelBytes(int capBins);
EchoModelPlanes GetEchoModelPlanes(void* state, int capBins);
void ResetEchoModel(const EchoModelPlanes& planes, int capBins);

// Decay per frame of the two hold levels for a tail length; echoSupp 5 or more uses the slow rate for both.
struct EchoDecay {
    int16_t fast;
    int16_t slow;
};
EchoDecay GetEchoDecay(int tailMs, int echoSupp);

// One frame: moves the state by the reference magnitudes and writes the model's echo estimate.
void UpdateEchoModel(const EchoModelPlanes& planes, const int32_t* ref, int bins, EchoDecay decay,
                     int32_t* estimate);

} // namespace aec
