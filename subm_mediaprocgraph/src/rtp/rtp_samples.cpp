/*
 * Converts between floats and the two integer sample layouts of the payload. Writing limits and
 * scales the value in Encode and then splits it into bytes; reading joins the bytes, restores the
 * sign and multiplies by the reciprocal of the scale. The two widths differ in byte order as well
 * as in size, so reader and writer have to use the same one.
 */
#include "rtp/rtp_samples.h"

#include "cmn/dcheck.h"

#include <cmath>

namespace Network {
namespace {

constexpr int32_t kMax16 = 32767;
constexpr int32_t kMax24 = 8388607;
constexpr int32_t kMin24 = -8388608;
constexpr float kDecodeScale16 = 1.0f / 32767.0f;
constexpr float kDecodeScale24 = 1.0f / 8388607.0f;
constexpr unsigned kWidth16 = 2;
constexpr unsigned kWidth24 = 3;
constexpr uint32_t kSign24 = 0x800000;

// Full scale at ±1.0 and beyond, NaN as silence, else v × scale truncated toward zero.
int32_t Encode(float sample, int32_t scale, int32_t lowest) {
    // The product with either scale is exact in double, so nothing is rounded before the
    // truncation.
    const double v = sample;
    // NaN has to be caught first: it fails both comparisons below, and converting it to an integer
    // is undefined.
    if (std::isnan(v))
        return 0;
    if (v >= 1.0)
        return scale;
    if (v <= -1.0)
        return lowest;
    // 0.5 gives 16383 in 16 bits (16383.5 truncated), and −0.5 gives −16383.
    return static_cast<int32_t>(v * scale);
}

} // namespace

int16_t RtpEncodeSample16(float v) {
    return static_cast<int16_t>(Encode(v, kMax16, -kMax16));
}

int32_t RtpEncodeSample24(float v) {
    return Encode(v, kMax24, kMin24);
}

float RtpDecodeSample16(int16_t s) {
    return static_cast<float>(s) * kDecodeScale16;
}

float RtpDecodeSample24(int32_t s) {
    return static_cast<float>(s) * kDecodeScale24;
}

void RtpWriteSample(uint8_t* bytes, unsigned width, float v) {
    DCHECK(width == kWidth16 || width == kWidth24);
    if (width == kWidth16) {
        const auto s = static_cast<uint16_t>(RtpEncodeSample16(v));
        // −1.0 becomes −32767, or 0x8001, and is stored as 01 80.
        bytes[0] = static_cast<uint8_t>(s);
        bytes[1] = static_cast<uint8_t>(s >> 8);
    } else {
        const auto s = static_cast<uint32_t>(RtpEncodeSample24(v));
        bytes[0] = static_cast<uint8_t>(s >> 16);
        bytes[1] = static_cast<uint8_t>(s >> 8);
        bytes[2] = static_cast<uint8_t>(s);
    }
}

float RtpReadSample(const uint8_t* bytes, unsigned width) {
    DCHECK(width == kWidth16 || width == kWidth24);
    if (width == kWidth16)
        return RtpDecodeSample16(static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8))));
    // FF FF FF gives 0xFFFFFF; flipping the sign bit leaves 0x7FFFFF, and subtracting 0x800000
    // gives −1.
    const uint32_t u = (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
    // Sign from the top bit of the first byte.
    const int32_t s = static_cast<int32_t>(u ^ kSign24) - static_cast<int32_t>(kSign24);
    return RtpDecodeSample24(s);
}

} // namespace Network
