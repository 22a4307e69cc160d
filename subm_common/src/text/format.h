#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace cmn {

// One argument of Format, captured with its type so that a conversion can check what it was given.
struct FormatArg {
    enum class Kind { Signed, Unsigned, Text };
    Kind kind;
    uint64_t bits = 0; // integer value, two's complement for signed kinds
    std::wstring_view text;
    bool nullText = false;

    template <std::integral T>
    requires(!std::same_as<T, bool>) FormatArg(T v)
        : kind(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned),
          bits(static_cast<uint64_t>(
              static_cast<std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>>(v))) {}
    template <typename E>
    requires std::is_enum_v<E> FormatArg(E v) : FormatArg(static_cast<std::underlying_type_t<E>>(v)) {}
    FormatArg(const std::wstring& s) : kind(Kind::Text), text(s) {}
    FormatArg(std::wstring_view s) : kind(Kind::Text), text(s) {}
    FormatArg(const wchar_t* s)
        : kind(Kind::Text), text(s ? std::wstring_view(s) : std::wstring_view()), nullText(!s) {}
};

// Formats the captured arguments; the whole text, or the empty text when the format is rejected or an
// argument does not fit its conversion.
std::wstring FormatArgs(std::wstring_view format, std::span<const FormatArg> args);

} // namespace cmn

// printf-style wide formatting with typed arguments: "%ls" takes a wide text, "%d" a signed 32-bit value,
// "%u", "%lu" and "%X" unsigned 32-bit values (the l modifier does not widen), "%lld" and "%llu" 64-bit
// values. Flags, width and precision work as in printf. The result is the whole text or the empty text.
template <typename... Args> std::wstring Format(std::wstring_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return cmn::FormatArgs(format, {});
    } else {
        const cmn::FormatArg captured[] = {cmn::FormatArg(args)...};
        return cmn::FormatArgs(format, captured);
    }
}
