#pragma once

#include <cstdint>

namespace JSON {

// Helpers on the code units of JSON text shared by the per-unit parser and the whole-text reader.

constexpr bool IsHighSurrogate(uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr uint32_t JoinSurrogates(uint32_t high, uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// A byte or unit that stands for itself in a string: printable ASCII other than quotation mark and
// backslash.
constexpr bool IsPlainByte(uint32_t c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The value of a hexadecimal digit, or -1 for any other unit.
constexpr int HexValue(uint32_t unit) {
    if (unit >= '0' && unit <= '9')
        return static_cast<int>(unit - '0');
    if (unit >= 'a' && unit <= 'f')
        return static_cast<int>(unit - 'a' + 10);
    if (unit >= 'A' && unit <= 'F')
        return static_cast<int>(unit - 'A' + 10);
    return -1;
}

// The unit of a two-character escape (backslash and letter), or 0 when the letter makes none.
constexpr uint32_t ShortEscapeUnit(uint32_t letter) {
    switch (letter) {
    case '"':
    case '/':
    case '\\':
        return letter;
    case 'b':
        return 0x08;
    case 'f':
        return 0x0C;
    case 'n':
        return 0x0A;
    case 'r':
        return 0x0D;
    case 't':
        return 0x09;
    default:
        return 0;
    }
}

} // namespace JSON
