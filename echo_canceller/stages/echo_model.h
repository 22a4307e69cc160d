#pragma once

#include "dsp/log_domain.h"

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

inline constexpr int64_t kEchoMeanRate = 326; // of 2^kEchoMeanShift, per frame
inline constexpr int kEchoMeanShift = 15;
inline constexpr int32_t kEchoHoldGap = 900; // the first level decays slowly while within 9 dB of the second

// One frame: moves the state by the reference magnitudes and writes the model's echo estimate. The plain
// call runs the AVX2 form where the processor has it; both forms give the same values for any 32-bit
// magnitudes and means and any levels.
void UpdateEchoModel(const EchoModelPlanes& planes, const int32_t* ref, int bins, EchoDecay decay,
                     int32_t* estimate);
void UpdateEchoModel(bool avx2, const EchoModelPlanes& planes, const int32_t* ref, int bins, EchoDecay decay,
                     int32_t* estimate);

// The update over bins from .. to - 1, and an AVX2 form that does whole vectors of bins from bin 0 and
// returns how many it did (x86 only; run it only where the processor has AVX2).
void EchoModelScalar(const EchoModelPlanes& planes, const int32_t* ref, EchoDecay decay, int32_t* estimate,
                     int from, int to);
int EchoModelAvx2(const EchoModelPlanes& planes, const int32_t* ref, int bins, EchoDecay decay,
                  const LogTables& tables, int32_t* estimate);

} // namespace aec
