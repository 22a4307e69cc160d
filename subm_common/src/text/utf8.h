#pragma once

#include <string>
#include <string_view>

namespace cmn {

// Strict UTF-8 conversion of whole texts. Every code point up to U+10FFFF converts; a text holding
// an invalid or cut-off sequence, an overlong form, a surrogate or a value above U+10FFFF converts
// to the empty text. No byte-order mark is added or removed.
std::string ToUtf8(std::wstring_view text);
std::string ToUtf8(const wchar_t* text);
std::wstring FromUtf8(std::string_view text);
std::wstring FromUtf8(const char* text);

} // namespace cmn
