#include "json/decimal_number.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace JSON {
namespace {

constexpr uint64_t kMaxExactMantissa = uint64_t{1} << 53;
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr uint32_t kMaxU64Power = 19;
// Digits past the 768th only decide rounding by being non-zero, so zeros between the integer part and
// the fraction's digits are capped a little above that.
constexpr uint32_t kMaxInnerZeros = 800;
// An exponent this far out is over- or underflow whatever the digits.
constexpr int64_t kExponentClamp = 1'000'000'000'000;

char* WriteDigits(char* out, uint64_t v) {
    return std::to_chars(out, out + 20, v).ptr;
}

int DigitCount(uint64_t v) {
    int n = 1;
    while (v >= 10)
        v /= 10, ++n;
    return n;
}

int64_t SignedExponent(const DecimalNumber& n) {
    const auto e = static_cast<int64_t>(std::min<uint64_t>(n.exponent, kExponentClamp));
    return n.exponentNegative ? -e : e;
}

// Exact when the digits fit in 53 bits and the power of ten is exact (one rounding only).
bool TryExact(const DecimalNumber& n, double& result) {
    if (n.fractionDigits > kMaxU64Power)
        return false;
    uint64_t mantissa;
    if (__builtin_mul_overflow(n.integer, static_cast<uint64_t>(kExactPowers[n.fractionDigits]), &mantissa) ||
        __builtin_add_overflow(mantissa, n.fraction, &mantissa) || mantissa > kMaxExactMantissa)
        return false;
    const int64_t e = SignedExponent(n) - n.fractionDigits;
    if (e < -kMaxExactPower || e > kMaxExactPower)
        return false;
    const auto x = static_cast<double>(mantissa);
    result = e < 0 ? x / kExactPowers[-e] : x * kExactPowers[e];
    if (n.negative)
        result = -result;
    return true;
}

} // namespace

bool DecimalToDouble(const DecimalNumber& n, double& result) {
    if (TryExact(n, result))
        return true;
    // Canonical text: sign, significant digits, "e", exponent.
    char buf[1 + 20 + kMaxInnerZeros + 20 + 1 + 24];
    char* p = buf;
    if (n.negative)
        *p++ = '-';
    const char* digitsBegin = p;
    int64_t e = SignedExponent(n);
    if (n.fraction == 0) {
        p = WriteDigits(p, n.integer);
    } else {
        if (n.integer != 0) {
            p = WriteDigits(p, n.integer);
            const uint32_t zeros =
                std::min<uint32_t>(n.fractionDigits - DigitCount(n.fraction), kMaxInnerZeros);
            p = std::fill_n(p, zeros, '0');
            e -= zeros;
        } else {
            e -= n.fractionDigits - DigitCount(n.fraction);
        }
        p = WriteDigits(p, n.fraction);
        e -= DigitCount(n.fraction);
    }
    const int64_t leadingPower = (p - digitsBegin - 1) + e;
    *p++ = 'e';
    p = std::to_chars(p, p + 24, e).ptr;
    const auto res = std::from_chars(buf, p, result);
    if (res.ec == std::errc::result_out_of_range) {
        if (leadingPower > 0)
            return false;
        result = n.negative ? -0.0 : 0.0;
    }
    return true;
}

} // namespace JSON
