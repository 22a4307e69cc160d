/*
 * Converts whole texts between wide characters and UTF-8, giving an empty result when any part
 * cannot be converted. EncodeText serves both the lenient and the strict direction to UTF-8, and
 * FromUtf8 copies ASCII itself and leaves longer sequences to DecodeUtf8. Each wchar_t counts as
 * one code point, so surrogate pairs are not joined.
 */
#include "text/utf8.h"

#include <cstdint>

namespace cmn {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Bytes of the encoding of c; 0 when c is not a Unicode scalar value.
size_t EncodedLength(char32_t c) {
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    // Surrogates fall inside the three-byte range and have to be excluded explicitly.
    if (c < 0x10000)
        return IsSurrogate(c) ? 0 : 3;
    return c <= kMaxCodePoint ? 4 : 0;
}

// Expects the nonzero length that EncodedLength gave for c and returns the position after the last
// byte. U+20AC with length 3 becomes E2 82 AC.
char* Encode(char* out, char32_t c, size_t length) {
    switch (length) {
    case 1:
        *out++ = static_cast<char>(c);
        break;
    case 2:
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
        break;
    case 3:
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
        break;
    default:
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The code point written for w: a surrogate becomes U+FFFD, or stays (and so cannot be encoded) when strict.
char32_t CodePointOf(wchar_t w, bool strict) {
    const auto c = static_cast<char32_t>(w);
    return IsSurrogate(c) && !strict ? kReplacementCharacter : c;
}

std::string EncodeText(std::wstring_view text, bool strict) {
    // One pass measures and validates, the second writes into storage of exactly that size.
    size_t bytes = 0;
    for (wchar_t w : text) {
        const size_t n = EncodedLength(CodePointOf(w, strict));
        if (n == 0)
            return {};
        bytes += n;
    }
    std::string out(bytes, '\0');
    char* p = out.data();
    // Must map characters exactly as the measuring pass did, or the writes would not match the
    // allocated size.
    for (wchar_t w : text) {
        const char32_t c = CodePointOf(w, strict);
        p = c < 0x80 ? (*p = static_cast<char>(c), p + 1) : Encode(p, c, EncodedLength(c));
    }
    return out;
}

} // namespace

std::string ToUtf8(std::wstring_view text) {
    return EncodeText(text, false);
}

std::string ToUtf8Strict(std::wstring_view text) {
    return EncodeText(text, true);
}

std::string ToUtf8(const wchar_t* text) {
    return text ? ToUtf8(std::wstring_view(text)) : std::string();
}

bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& c) {
    const auto lead = static_cast<uint8_t>(text[pos++]);
    if (lead < 0x80) {
        c = lead;
        return true;
    }
    size_t extra;
    // The smallest code point that needs this many bytes; anything lower is an overlong form, such
    // as C0 80 for zero.
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, min = 0x80, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, min = 0x800, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, min = 0x10000, c = lead & 0x07;
    } else {
        // A continuation byte or a value from 0xF8 up cannot start a sequence.
        return false;
    }
    // pos is already past the lead byte and at most the size, so the subtraction cannot wrap.
    if (text.size() - pos < extra)
        return false;
    for (size_t i = 0; i < extra; ++i) {
        const auto b = static_cast<uint8_t>(text[pos++]);
        if ((b & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (b & 0x3F);
    }
    // The upper limit matters for four-byte forms, whose bits can reach 0x1FFFFF.
    return c >= min && c <= kMaxCodePoint && !IsSurrogate(c);
}

std::wstring FromUtf8(std::string_view text) {
    // Each character takes at least one byte, so the byte count is enough room; the excess is cut
    // off at the end.
    std::wstring out(text.size(), L'\0');
    wchar_t* p = out.data();
    size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            *p++ = static_cast<wchar_t>(b);
            ++pos;
            continue;
        }
        char32_t c;
        if (!DecodeUtf8(text, pos, c))
            return {};
        *p++ = static_cast<wchar_t>(c);
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

std::wstring FromUtf8(const char* text) {
    return text ? FromUtf8(std::string_view(text)) : std::wstring();
}

} // namespace cmn
