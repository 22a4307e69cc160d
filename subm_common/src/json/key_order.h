#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace JSON {

// Orders keys by their UTF-16 code units compared as unsigned numbers, a shorter key before a longer
// key that begins with it. Wide text holds one code point per character; a character above U+FFFF
// compares as its surrogate pair would. Transparent, so lookups take views without copying.
struct Utf16KeyLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const noexcept;
};

// The same order as a three-way comparison: negative, zero or positive as a is before, equal to or
// after b. CompareUtf16KeysInFull takes every unit into account; CompareUtf16Keys first settles the
// usual case of keys whose first characters differ, below U+10000 where a character is its own unit.
int CompareUtf16KeysInFull(std::wstring_view a, std::wstring_view b) noexcept;

inline int CompareUtf16Keys(std::wstring_view a, std::wstring_view b) noexcept {
    constexpr uint32_t kFirstAboveBmp = 0x10000;
    if (!a.empty() && !b.empty()) {
        const auto x = static_cast<uint32_t>(a[0]), y = static_cast<uint32_t>(b[0]);
        if (x != y && x < kFirstAboveBmp && y < kFirstAboveBmp)
            return x < y ? -1 : 1;
    }
    return CompareUtf16KeysInFull(a, b);
}

inline bool Utf16KeyLess::operator()(std::wstring_view a, std::wstring_view b) const noexcept {
    return CompareUtf16Keys(a, b) < 0;
}

// The length of the common prefix of the first n units of a and b. Keys of one object often begin
// alike, and texts compared here are short: found a word of units at a time, without a library call.
inline size_t CommonPrefix(const wchar_t* a, const wchar_t* b, size_t n) noexcept {
    constexpr size_t kWordUnits = sizeof(uint64_t) / sizeof(wchar_t);
    size_t i = 0;
    for (; i + kWordUnits <= n; i += kWordUnits) {
        uint64_t x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// The same units in both texts.
inline bool SameUnits(std::wstring_view a, std::wstring_view b) noexcept {
    return a.size() == b.size() && CommonPrefix(a.data(), b.data(), a.size()) == a.size();
}

} // namespace JSON
