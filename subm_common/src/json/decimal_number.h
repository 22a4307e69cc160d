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

// The double nearest to the number (round half to even). A result too small for a double gives 0 or a
// subnormal; one too large for a double gives false. Allocates nothing.
bool DecimalToDouble(const DecimalNumber& number, double& result);

} // namespace JSON
