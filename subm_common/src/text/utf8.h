#pragma once

#include <string>
#include <string_view>

namespace cmn {

// UTF-8 conversion of whole texts; no byte-order mark is added or removed.
// ToUtf8 writes every code point up to U+10FFFF and a surrogate (never a character of its own in a
// wide text) as U+FFFD; a value above U+10FFFF makes the whole result empty.
std::string ToUtf8(std::wstring_view text);
std::string ToUtf8(const wchar_t* text);
// As ToUtf8, but a surrogate also makes the result empty: for names that must reach the system
// exactly (paths), where a replaced character would name another file.
std::string ToUtf8Strict(std::wstring_view text);
// A text holding an invalid or cut-off sequence, an overlong form, a surrogate or a value above
// U+10FFFF converts to the empty text.
std::wstring FromUtf8(std::string_view text);
std::wstring FromUtf8(const char* text);
// Decodes the character at text[pos] (pos below the size) as FromUtf8 does and advances pos past it;
// false on a sequence that FromUtf8 refuses.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& c);

} // namespace cmn
