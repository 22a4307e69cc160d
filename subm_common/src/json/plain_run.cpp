/*
 * Widens plain bytes one at a time, stopping before the first byte that is not plain, or at end.
 */
#include "json/plain_run.h"

#include "json/code_units.h"

namespace JSON {

size_t WidenPlainRunPlain(const char* begin, const char* end, wchar_t* out) {
    const char* p = begin;
    for (; p != end && IsPlainByte(static_cast<unsigned char>(*p)); ++p)
        *out++ = static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return static_cast<size_t>(p - begin);
}

} // namespace JSON
