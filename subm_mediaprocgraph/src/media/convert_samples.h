#pragma once

#include <cstddef>

namespace Media {

// Converts frames × channels interleaved samples from src into dst (which must not overlap it), sample by
// sample. Formats: integer 8 (unsigned, 128 is zero), 16, 24 (packed) and 32 (signed, little-endian) and
// float 32 and 64. Integers scale by 2^7, 2^15, 2^23 and 2^31; floats go to integers truncated toward zero
// and clamped to the range, NaN giving zero. False, with nothing written, when either format is not one
// of the six.
bool ConvertSamples(void* dst, int dstBits, bool dstFloat, const void* src, int srcBits, bool srcFloat,
                    size_t frames, int channels);

} // namespace Media
