#pragma once

#include <cstdint>

namespace aec {

// Bytes of one sample in a format (0 16-bit, 1 32-bit integer, 2 float).
constexpr int SampleBytes(uint32_t format) {
    return format == 0 ? 2 : 4;
}

// A float input sample as the engine keeps it: NaN and infinities become 0, and the value is held
// within +-2 (twice full scale), so that no later conversion to an integer can overflow.
float SanitiseSample(float v);

// Moves a history of length samples left by frame samples and appends the new frame in the input's own
// format (float samples sanitised).
void PushHistory(void* history, int length, const void* frame, int frameLen, uint32_t format);

// Copies the first frameLen samples of an accumulator of length samples to out, then moves it left by
// frameLen and zeroes its end.
void PopOutput(void* accumulator, int length, int frameLen, uint32_t format, void* out);

} // namespace aec
