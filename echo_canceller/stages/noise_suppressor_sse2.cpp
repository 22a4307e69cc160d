/*
 * Supplies the SSE2 forms of the three noise passes from the shared templates; each returns how
 * many bins it did, and the caller finishes the rest.
 */
#include "stages/noise_suppressor.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/double_ops_sse2.h"
#include "stages/noise_gains_simd.h"

namespace aec {

int RemoveNoiseSse2(const NoiseRemovalBins& b, int bins) {
    return VectorRemoveNoise<Sse2Ops>(b, bins);
}

int UpdateNoiseSse2(const NoiseUpdateBins& b, int bins) {
    return VectorUpdateNoise<Sse2Ops>(b, bins);
}

int NoiseGainsSse2(const NoiseGainBins& b, int bins) {
    return VectorNoiseGains<Sse2Ops>(b, bins);
}

} // namespace aec

#endif
