#include "text/utf8.h"

#include <cstdint>

namespace cmn {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Appends the encoding of c; false when c is not a Unicode scalar value.
bool AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        if (IsSurrogate(c))
            return false;
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= kMaxCodePoint) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        return false;
    }
    return true;
}

// Decodes one character at text[pos], advancing pos; false on any invalid or cut-off sequence.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& c) {
    const auto lead = static_cast<uint8_t>(text[pos++]);
    if (lead < 0x80) {
        c = lead;
        return true;
    }
    size_t extra;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, min = 0x80, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, min = 0x800, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, min = 0x10000, c = lead & 0x07;
    } else {
        return false;
    }
    if (text.size() - pos < extra)
        return false;
    for (size_t i = 0; i < extra; ++i) {
        const auto b = static_cast<uint8_t>(text[pos++]);
        if ((b & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (b & 0x3F);
    }
    return c >= min && c <= kMaxCodePoint && !IsSurrogate(c);
}

} // namespace

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        if (!AppendUtf8(out, static_cast<char32_t>(w)))
            return {};
    }
    return out;
}

std::string ToUtf8(const wchar_t* text) { return text ? ToUtf8(std::wstring_view(text)) : std::string(); }

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c;
        if (!DecodeUtf8(text, pos, c))
            return {};
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::wstring FromUtf8(const char* text) { return text ? FromUtf8(std::string_view(text)) : std::wstring(); }

} // namespace cmn
