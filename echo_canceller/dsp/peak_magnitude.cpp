/*
 * Finds a block's peak by merging the vector form's bit pattern with the scalar peak of the
 * remaining values as unsigned integers.
 */
#include "dsp/peak_magnitude.h"

#include "dsp/fixed_point.h"
#include "stages/kernel_family.h"

#include <algorithm>
#include <bit>

namespace aec {
namespace {

constexpr uint32_t kInfinityBits = 0x7F800000u;

} // namespace

float BlockPeakMagnitude(const float* values, int count) {
    return BlockPeakMagnitude(BestHasAvx2(), values, count);
}

float BlockPeakMagnitude(bool avx2, const float* values, int count) {
    uint32_t bits = 0;
    int done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
        done = PeakBitsAvx2(values, count, &bits);
#else
    (void)avx2;
#endif
    bits = std::max(bits, std::bit_cast<uint32_t>(PeakMagnitude(values + done, count - done)));
    // A NaN pattern such as 0x7FC00000 lies above kInfinityBits, so the minimum turns it into
    // infinity.
    return std::bit_cast<float>(std::min(bits, kInfinityBits));
}

} // namespace aec
