#include "stages/noise_suppressor.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/double_ops_avx.h"
#include "stages/noise_gains_simd.h"

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
namespace aec {

int RemoveNoiseAvx(const NoiseRemovalBins& b, int bins) {
    return VectorRemoveNoise<AvxOps>(b, bins);
}

int UpdateNoiseAvx(const NoiseUpdateBins& b, int bins) {
    return VectorUpdateNoise<AvxOps>(b, bins);
}

int NoiseGainsAvx(const NoiseGainBins& b, int bins) {
    return VectorNoiseGains<AvxOps>(b, bins);
}

} // namespace aec

#endif
