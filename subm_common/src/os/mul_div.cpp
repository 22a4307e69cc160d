/*
 * Multiplies before dividing, in a type wider than the operands or in double, so that the
 * intermediate product cannot wrap. Each function handles a zero divisor first and clamps last.
 */
#include "os/mul_div.h"

#include <cmath>
#include <limits>

namespace os {
namespace {

using Int128 = __int128;
using UInt128 = unsigned __int128;

} // namespace

int64_t MulDiv64(int64_t a, uint32_t b, uint32_t c) {
    if (c == 0)
        return 0;
    // The product stays below 2^95 in size, so it always fits. For example, -7 × 3 / 2 is -21 / 2,
    // which gives -10.
    const Int128 q = Int128{a} * b / c; // built-in division truncates toward zero
    if (q > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (q < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(q);
}

uint64_t MulDivU64(uint64_t a, uint64_t b, uint64_t c) {
    if (c == 0)
        return 0;
    const UInt128 q = UInt128{a} * b / c;
    return q > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                    : static_cast<uint64_t>(q);
}

int64_t MulDivDouble(int64_t a, int64_t b, int64_t c) {
    if (c == 0)
        return 0;
    // Operands above 2^53 may be rounded: 9007199254740993 × 1 / 1 gives 9007199254740992.
    const double q = static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c);
    if (std::isnan(q))
        return 0;
    // 2^63 is exact in double; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Converting an out-of-range double to an integer is undefined, so both limits are tested
    // before the cast.
    if (q >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (q <= -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(q);
}

} // namespace os
