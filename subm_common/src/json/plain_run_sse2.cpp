/*
 * Widens a run of plain bytes sixteen at a time where SSE2 is built in, and leaves a tail of under
 * sixteen bytes, or the whole run without SSE2, to the plain loop.
 */
#include "json/plain_run.h"

#if defined(__SSE2__)

namespace JSON {
namespace {

constexpr ptrdiff_t kLanes = 16;
constexpr int kAllLanes = 0xFFFF;

} // namespace

size_t WidenPlainRunSse2(const char* begin, const char* end, wchar_t* out) {
    static_assert(sizeof(wchar_t) == 4);
    const char* p = begin;
    for (; end - p >= kLanes; p += kLanes, out += kLanes) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        plain_run_detail::Widen16(bytes, out);
        const int mask = plain_run_detail::PlainMask(bytes);
        // The lowest clear bit is the first byte not plain: ab" gives bits 011, so 2 is added.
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
