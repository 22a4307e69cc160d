#pragma once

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
// after b.
int CompareUtf16Keys(std::wstring_view a, std::wstring_view b) noexcept;

} // namespace JSON
