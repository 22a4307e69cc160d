/*
 * Writes unsigned numbers as wide text into the caller's buffer, taking digits from the low end by
 * division or shifting.
 */
#include "cmn/uint_to_text.h"

namespace cmn {

wchar_t* UIntToDec(uint64_t value, wchar_t* out) {
    wchar_t digits[kUIntDecTextSize];
    int n = 0;
    // The body runs before the test so that 0 still gives one digit; 407 is collected as 7, 0, 4
    // and then written backwards.
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

void UIntToDecStr(uint64_t value, wchar_t* out) {
    *UIntToDec(value, out) = L'\0';
}

wchar_t* UIntToHex8(uint32_t value, wchar_t* out) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) {
        out[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    out[8] = L'\0';
    return out;
}

wchar_t* UIntToDecFixed(uint32_t value, int width, wchar_t* out) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    }
    // A width of zero or less writes nothing and returns out unchanged.
    return out + (width > 0 ? width : 0);
}

} // namespace cmn
