#pragma once

#include <cstdint>

namespace Network {

// The sample encodings of the voice payload: 16-bit little-endian with the scale 32767 (−1.0 gives
// −32767), 24-bit big-endian with the scale 8388607 (−1.0 gives −8388608). Encoding truncates toward
// zero, clamps beyond ±1.0 and maps NaN to 0. Decoding applies no clamp.
int16_t RtpEncodeSample16(float v);
int32_t RtpEncodeSample24(float v);
float RtpDecodeSample16(int16_t s);
float RtpDecodeSample24(int32_t s);

// Writes or reads one sample of the given width (2 or 3 bytes) at bytes.
void RtpWriteSample(uint8_t* bytes, unsigned width, float v);
float RtpReadSample(const uint8_t* bytes, unsigned width);

} // namespace Network
