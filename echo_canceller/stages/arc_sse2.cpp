/*
 * Builds the shared vector scaling body with SSE2 operations; bins beyond the last whole vector
 * stay untouched.
 */
#include "stages/arc.h"

#if defined(__x86_64__) || defined(__i386__)

#include "dsp/double_ops_sse2.h"
#include "stages/arc_simd.h"

namespace aec {

int ArcScaleSse2(const int16_t* gain, int32_t* echo, int bins) {
    return VectorArcScale<Sse2Ops>(gain, echo, bins);
}

} // namespace aec

#endif
