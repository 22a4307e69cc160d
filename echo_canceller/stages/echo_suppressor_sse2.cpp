/*
 * Binds the shared echo-floor loop to the SSE2 operations; the caller finishes leftover bins.
 */
#include "stages/echo_suppressor.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/double_ops_sse2.h"
#include "stages/echo_floor_simd.h"

namespace aec {

int EchoFloorSse2(const EchoFloorBins& b, int bins) {
    return VectorEchoFloor<Sse2Ops>(b, bins);
}

} // namespace aec

#endif
