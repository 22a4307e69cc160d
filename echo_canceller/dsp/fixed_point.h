#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

// Saturation and normalisation helpers of the fixed-point stages.
namespace aec {

constexpr int16_t Sat16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}
constexpr int32_t Sat32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Saturates in float first, so the conversion is always defined; NaN gives 0.
// Written without branches, so that loops over it vectorise.
inline int16_t FloatToSat16(float v) {
    const float c = v == v ? std::clamp(v, -32768.0f, 32767.0f) : 0.0f;
    return static_cast<int16_t>(static_cast<int32_t>(c < 0 ? c - 0.5f : c + 0.5f));
}

// The largest magnitude of count floats; NaN and infinity give infinity. Compares the bit patterns of
// the magnitudes, which order as the values do, so that the loop vectorises.
inline float PeakMagnitude(const float* values, int count) {
    uint32_t peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::bit_cast<uint32_t>(values[i]) & 0x7FFFFFFFu);
    return std::bit_cast<float>(std::min(peak, 0x7F800000u));
}

// Free leading bits of a signed value: how far it can be shifted left without overflow (15 or 31 for 0).
constexpr int Norm32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v < 0 ? ~v : v);
    return u == 0 ? 31 : std::countl_zero(u) - 1;
}
constexpr int Norm16(int16_t v) {
    return Norm32(v) - 16;
}

// Arithmetic shift of a 64-bit value by s (right when s > 0, left when s < 0), rounding to nearest.
constexpr int64_t ShiftRound(int64_t v, int s) {
    if (s <= 0) {
        if (v == 0)
            return 0;
        const int64_t limit = s < -62 ? 0 : INT64_MAX >> -s;
        if (v > limit)
            return INT64_MAX;
        if (v < -limit)
            return INT64_MIN;
        return v * (int64_t{1} << -s);
    }
    if (s > 62)
        return 0;
    return ((v >> (s - 1)) + 1) >> 1;
}

// Integer square root (floor) of a 32-bit value.
constexpr uint32_t Sqrt32(uint32_t v) {
    uint32_t root = 0;
    for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
        if (v >= root + bit) {
            v -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

// log2 of a positive 64-bit value in Q16, by normalisation and a fourth-order polynomial. Inline, as the
// per-bin log conversions call it.
inline int32_t Log2Q16(uint64_t v) {
    if (v == 0)
        return INT32_MIN;
    const int top = 63 - std::countl_zero(v);
    // Mantissa f in [0, 1) as Q30: v = 2^top * (1 + f).
    const uint64_t norm = top >= 30 ? v >> (top - 30) : v << (30 - top);
    const int64_t f = static_cast<int64_t>(norm) - (int64_t{1} << 30);
    // log2(1 + f) ~ c1 f + c2 f^2 + c3 f^3 + c4 f^4, exact at both ends (Q30, error below 1.5e-4).
    constexpr int64_t c1 = 1544119390;
    constexpr int64_t c2 = -724525187;
    constexpr int64_t c3 = 340376932;
    constexpr int64_t c4 = -86229311;
    int64_t acc = c4;
    acc = c3 + ((acc * f) >> 30);
    acc = c2 + ((acc * f) >> 30);
    acc = c1 + ((acc * f) >> 30);
    acc = (acc * f) >> 30;
    return static_cast<int32_t>((int64_t{top} << 16) + (acc >> 14));
}

} // namespace aec
