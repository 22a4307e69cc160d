#pragma once

#include <cstdint>

namespace cmn {

// Number writers for fixed caller storage; they allocate nothing.

// Longest decimal text of a 64-bit value with its NUL.
constexpr int kUIntDecTextSize = 21;
constexpr int kHex8TextSize = 9;

// Writes the decimal digits of value without leading zeros and without a terminator (1 to 20
// characters); returns the position after the last digit.
wchar_t* UIntToDec(uint64_t value, wchar_t* out);

// Writes the decimal digits of value and a NUL (out needs kUIntDecTextSize characters at most).
void UIntToDecStr(uint64_t value, wchar_t* out);

// Writes exactly 8 uppercase hexadecimal digits and a NUL into out (kHex8TextSize characters); returns out.
wchar_t* UIntToHex8(uint32_t value, wchar_t* out);

// Writes the low width decimal digits of value, zero-padded, without a terminator; returns the position
// after them.
wchar_t* UIntToDecFixed(uint32_t value, int width, wchar_t* out);

} // namespace cmn
