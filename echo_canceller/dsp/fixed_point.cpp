#include "dsp/fixed_point.h"

namespace aec {

int32_t Log2Q16(uint64_t v) {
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
