#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

// The input read as little-endian code units of unitBytes bytes each (a trailing part unit is dropped).
inline std::wstring WideFrom(const uint8_t* data, size_t size, size_t unitBytes) {
    std::wstring text;
    for (size_t i = 0; i + unitBytes <= size; i += unitBytes) {
        uint32_t unit = 0;
        for (size_t b = 0; b < unitBytes; ++b)
            unit |= uint32_t{data[i + b]} << (8 * b);
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

// A broken property ends the run, so the fuzzer keeps the input.
inline void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace fuzz
