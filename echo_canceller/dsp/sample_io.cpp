/*
 * Shifts sample buffers by one frame, at the input end and the output end, working in bytes so
 * that one routine serves every format; only float input is altered on the way in. Both shifts
 * need frameLen <= length, or the unsigned byte counts wrap.
 */
#include "dsp/sample_io.h"

#include "options/option_word.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace aec {
namespace {

constexpr float kMaxFloatSample = 2.0f;

} // namespace

float SanitiseSample(float v) {
    // Tested before the clamp, which would let NaN through and turn an infinity into 2.
    if (!std::isfinite(v))
        return 0.0f;
    return std::clamp(v, -kMaxFloatSample, kMaxFloatSample);
}

void PushHistory(void* history, int length, const void* frame, int frameLen, uint32_t format) {
    const size_t bytes = static_cast<size_t>(SampleBytes(format));
    unsigned char* h = static_cast<unsigned char*>(history);
    const size_t keep = static_cast<size_t>(length - frameLen) * bytes;
    // Source and destination overlap when frameLen is under half of length: 8 16-bit samples and a
    // frame of 2 move 12 bytes down by 4.
    std::memmove(h, h + static_cast<size_t>(frameLen) * bytes, keep);
    if (format != kFormatFloat) {
        std::memcpy(h + keep, frame, static_cast<size_t>(frameLen) * bytes);
        return;
    }
    float* dst = reinterpret_cast<float*>(h + keep);
    const float* src = static_cast<const float*>(frame);
    for (int i = 0; i < frameLen; ++i)
        dst[i] = SanitiseSample(src[i]);
}

void PopOutput(void* accumulator, int length, int frameLen, uint32_t format, void* out) {
    const size_t bytes = static_cast<size_t>(SampleBytes(format));
    unsigned char* a = static_cast<unsigned char*>(accumulator);
    const size_t head = static_cast<size_t>(frameLen) * bytes;
    const size_t rest = static_cast<size_t>(length - frameLen) * bytes;
    // Must come before the move, which overwrites the head.
    std::memcpy(out, a, head);
    std::memmove(a, a + head, rest);
    std::memset(a + rest, 0, head);
}

} // namespace aec
