#pragma once

#include "json/code_units.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace JSON {

// The leading run of string bytes that stand for themselves (printable ASCII other than quotation mark
// and backslash) in [begin, end), widened into out, which has room for end - begin units (units past
// the run may be written too). Returns the run's length. The plain form and the SSE2 form give the same
// result; WidenPlainRun is the faster one the machine has.
size_t WidenPlainRunPlain(const char* begin, const char* end, wchar_t* out);
// Where the build has no SSE2 form, WidenPlainRunSse2 gives the plain form's result.
size_t WidenPlainRunSse2(const char* begin, const char* end, wchar_t* out);

// SSE2 belongs to every x86-64 machine: the choice is made when building.
inline size_t WidenPlainRun(const char* begin, const char* end, wchar_t* out) {
#if defined(__SSE2__)
    return WidenPlainRunSse2(begin, end, out);
#else
    return WidenPlainRunPlain(begin, end, out);
#endif
}

// Bytes looked at for a short plain string.
constexpr size_t kShortTextBytes = 16;

// A string of fewer than kShortTextBytes plain bytes and its closing quotation mark, found in one step.
struct ShortPlainText {
    uint64_t words[2] = {0, 0};      // the string's bytes, padded with zeros
    size_t length = kShortTextBytes; // kShortTextBytes when the bytes looked at hold no such string
};

namespace plain_run_detail {

// n bytes of ones, then zeros, at kOnes + kShortTextBytes - n.
inline constexpr unsigned char kOnes[2 * kShortTextBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

#if defined(__SSE2__)
// One bit per byte, set for the plain ones.
inline int PlainMask(__m128i bytes) {
    // Signed bytes above 0x1F are exactly the printable ASCII ones.
    const __m128i special =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    return _mm_movemask_epi8(_mm_andnot_si128(special, _mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F))));
}

// Sixteen bytes widened into sixteen units at out.
inline void Widen16(__m128i bytes, wchar_t* out) {
    static_assert(sizeof(wchar_t) == 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    auto* at = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(at, _mm_unpacklo_epi16(low, zero));
    _mm_storeu_si128(at + 1, _mm_unpackhi_epi16(low, zero));
    _mm_storeu_si128(at + 2, _mm_unpacklo_epi16(high, zero));
    _mm_storeu_si128(at + 3, _mm_unpackhi_epi16(high, zero));
}
#endif

} // namespace plain_run_detail

// Reads the short plain string that starts at p, whose kShortTextBytes bytes must be readable, and
// widens all of those bytes into out. The two forms give the same result.
inline ShortPlainText ReadShortPlainTextPlain(const char* p, wchar_t* out) {
    size_t count = 0;
    while (count < kShortTextBytes && IsPlainByte(static_cast<unsigned char>(p[count])))
        ++count;
    for (size_t i = 0; i < kShortTextBytes; ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(p[i]));
    ShortPlainText text;
    if (count == kShortTextBytes || p[count] != '"')
        return text;
    uint64_t mask[2];
    std::memcpy(text.words, p, sizeof text.words);
    std::memcpy(mask, plain_run_detail::kOnes + kShortTextBytes - count, sizeof mask);
    text.words[0] &= mask[0];
    text.words[1] &= mask[1];
    text.length = count;
    return text;
}

#if defined(__SSE2__)
inline ShortPlainText ReadShortPlainTextSse2(const char* p, wchar_t* out) {
    static_assert(kShortTextBytes == sizeof(__m128i));
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int plain = plain_run_detail::PlainMask(bytes);
    const auto count = static_cast<unsigned>(__builtin_ctz(~static_cast<unsigned>(plain)));
    plain_run_detail::Widen16(bytes, out);
    ShortPlainText text;
    if (count == kShortTextBytes || p[count] != '"')
        return text;
    const __m128i mask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(plain_run_detail::kOnes + kShortTextBytes - count));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text.words), _mm_and_si128(bytes, mask));
    text.length = count;
    return text;
}
#else
inline ShortPlainText ReadShortPlainTextSse2(const char* p, wchar_t* out) {
    return ReadShortPlainTextPlain(p, out);
}
#endif

inline ShortPlainText ReadShortPlainText(const char* p, wchar_t* out) {
#if defined(__SSE2__)
    return ReadShortPlainTextSse2(p, out);
#else
    return ReadShortPlainTextPlain(p, out);
#endif
}

} // namespace JSON
