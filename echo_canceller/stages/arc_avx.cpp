#include "stages/arc.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/double_ops_avx.h"
#include "stages/arc_simd.h"

// This unit is compiled for AVX; it is run only when the processor and the system allow it.
namespace aec {

int ArcScaleAvx(const int16_t* gain, int32_t* echo, int bins) {
    return VectorArcScale<AvxOps>(gain, echo, bins);
}

} // namespace aec

#endif
