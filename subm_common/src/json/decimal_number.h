#pragma once

#include <cstdint>

namespace JSON {

// A number as the parser reads it: integer part, fraction digits as one integer with their count
// (leading zeros counted), and the exponent's magnitude and sign.
struct DecimalNumber {
    uint64_t integer = 0;
    uint64_t fraction = 0;
    uint64_t exponent = 0;
    uint32_t fractionDigits = 0;
    uint32_t exponentDigits = 0;
    bool negative = false;
    bool exponentNegative = false;
};

// The largest magnitude a part of a number may reach, and a tenth of it.
constexpr uint64_t kMaxMagnitude = 9223372036854775807ull;
constexpr uint64_t kMaxMagnitudeTenth = kMaxMagnitude / 10;

// m = m * 10 + d unless that passes the largest magnitude (plus extra); false on overflow.
inline bool AccumulateDigit(uint64_t& m, uint32_t d, uint64_t extra) {
    if (m > kMaxMagnitudeTenth || kMaxMagnitude - m * 10 + extra < d)
        return false;
    m = m * 10 + d;
    return true;
}

// The double nearest to the number (round half to even). A result too small for a double gives 0 or a
// subnormal; one too large for a double gives false. Allocates nothing.
bool DecimalToDouble(const DecimalNumber& number, double& result);

} // namespace JSON
