#include "json/plain_run.h"

#if defined(__SSE2__)

namespace JSON {
namespace {

constexpr ptrdiff_t kLanes = 16;
constexpr int kAllLanes = 0xFFFF;

} // namespace

size_t WidenPlainRunSse2(const char* begin, const char* end, wchar_t* out) {
    static_assert(sizeof(wchar_t) == 4);
    // Signed bytes above 0x1F are exactly the printable ASCII ones.
    const __m128i control = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const char* p = begin;
    for (; end - p >= kLanes; p += kLanes, out += kLanes) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
        const __m128i plain = _mm_andnot_si128(special, _mm_cmpgt_epi8(bytes, control));
        plain_run_detail::Widen16(bytes, out);
        const int mask = _mm_movemask_epi8(plain);
        if (mask != kAllLanes)
            return static_cast<size_t>(p - begin) + static_cast<size_t>(__builtin_ctz(~mask));
    }
    return static_cast<size_t>(p - begin) + WidenPlainRunPlain(p, end, out);
}

} // namespace JSON

#else

namespace JSON {

size_t WidenPlainRunSse2(const char* begin, const char* end, wchar_t* out) {
    return WidenPlainRunPlain(begin, end, out);
}

} // namespace JSON

#endif
