#pragma once

// DCHECK(condition): in Debug and sanitizer builds, a false condition prints where and what and aborts;
// in release builds the condition is not evaluated and costs nothing.
#if defined(BREVANT_DCHECK)
#define DCHECK(condition)                                                                                    \
    ((condition) ? static_cast<void>(0) : ::cmn::DcheckFailed(#condition, __FILE__, __LINE__))
#else
#define DCHECK(condition) static_cast<void>(sizeof(!(condition)))
#endif

namespace cmn {

// Writes "DCHECK failed: <condition> at <file>:<line>" to standard error and aborts.
[[noreturn]] void DcheckFailed(const char* condition, const char* file, int line);

} // namespace cmn
