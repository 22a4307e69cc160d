#pragma once

#include <cstddef>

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

} // namespace JSON
