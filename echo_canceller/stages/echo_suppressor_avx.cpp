#include "stages/echo_suppressor.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/double_ops_avx.h"
#include "stages/echo_floor_simd.h"

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
namespace aec {

int EchoFloorAvx(const EchoFloorBins& b, int bins) {
    return VectorEchoFloor<AvxOps>(b, bins);
}

} // namespace aec

#endif
